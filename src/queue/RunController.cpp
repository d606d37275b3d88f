#include "queue/RunController.h"

#include "common/Prompter.h"
#include "engine/service/ConvertEngine.h"
#include "queue/ConversionList.h"

#include <algorithm>

namespace kavel {

RunController::RunController(BatchRun& run, ConversionList& list, Prompter& prompter)
    : run_(run), list_(list), prompter_(prompter) {
    connect(&run_, &BatchRun::Progress, this, [this](const ProgressView& view) {
        model_.Update(view, Now());
        shownTask_ = model_.ShownTask();
        emit Changed();
    });
    connect(&run_, &BatchRun::TaskEnded, this,
            [this](int task, int row, const TerminateInfo& info) {
                const ListRow& item = list_.Row(row);
                if (info.Exception)
                    failures_.push_back({item.Caption, item.FailReason});
                else if (!info.Finished && !item.FailReason.isEmpty())
                    partials_.push_back({item.Record.DestFile, item.FailReason});
                model_.TaskEnded(task, info.Finished && !info.Exception, Now());
                shownTask_ = model_.ShownTask();
                emit Changed();
            });
    connect(&run_, &BatchRun::RowSkipped, this, [this](int row) {
        ++skipped_;
        failures_.push_back({list_.Row(row).Caption, list_.Row(row).FailReason});
    });
    connect(&run_, &BatchRun::RunEnded, this, &RunController::RunEnded);
    // The run's outcome in numbers, for the notice at its end.
    connect(&run_, &BatchRun::TaskEnded, this, [this](int, int, const TerminateInfo& info) {
        if (info.Finished && !info.Exception)
            ++converted_;
    });

    // The picture is copied where the engine offers it and read by the window on its timer.
    ConvertEngine& engine = run_.Engine();
    engine.SetPreviewBitmap(true);
    engine.OnPreviewBitmap = [this](ConvertEngine&, const PreviewInfo& info) {
        // Several files at once: only the one on show, so that its picture does not flicker
        // between files.
        const int shown = shownTask_;
        if (info.Bitmap && (shown < 0 || info.TaskIndex == shown))
            picture_.Store(*info.Bitmap);
    };
}

RunController::~RunController() {
    run_.Engine().OnPreviewBitmap = nullptr;
}

bool RunController::Start(int filesAtOnce) {
    failures_.clear();
    partials_.clear();
    skipped_ = 0;
    converted_ = 0;
    // A picture of the previous run must not show before this run's first one.
    picture_.Clear();
    if (!run_.Start(filesAtOnce))
        return false;
    std::vector<int64_t> lengths;
    QStringList names;
    for (const int row : run_.TaskItemIndex()) {
        lengths.push_back(ExpectedLength(row));
        names << list_.Row(row).Caption;
    }
    model_.Begin(std::move(lengths), Now(), run_.FilesAtOnce(), std::move(names));
    shownTask_ = model_.ShownTask();
    emit Started();
    return true;
}

void RunController::Pick(int task) {
    // The picture on show stays until the picked file's next one, a tenth of a second later.
    model_.Pick(task);
    shownTask_ = model_.ShownTask();
    emit Changed();
}

// What a row converts: its trimmed part, else the file from its start to its end.
int64_t RunController::ExpectedLength(int row) const {
    const FilesRecord& record = list_.Row(row).Record;
    if (record.TrimLength > 0)
        return record.TrimLength;
    if (record.DurationSeconds <= 0)
        return -1;
    return std::max<int64_t>(
        int64_t(record.DurationSeconds) * 1000000 - std::max<int64_t>(record.TrimStart, 0), 0);
}

void RunController::Pause() {
    run_.Pause();
    model_.SetPaused(true, Now());
    emit Paused();
    emit Changed();
}

void RunController::Resume() {
    run_.Resume();
    model_.SetPaused(false, Now());
    shownTask_ = model_.ShownTask();
    emit Resumed();
    emit Changed();
}

void RunController::Cancel() {
    run_.Cancel();
}

AfterActions RunController::Finish() {
    run_.Finish();
    model_.SetPaused(false, Now());
    emit Finished();
    return run_.DueActions();
}

void RunController::ReportFailures() {
    if (!failures_.empty() || !partials_.empty())
        prompter_.ShowMessage(tr("Warning"), FailureSummary());
    failures_.clear();
    partials_.clear();
}

int RunController::Stopped() const {
    // Every task converted, failed or was stopped; the failures also count refused rows.
    const int failedTasks = int(failures_.size()) - int(skipped_);
    return std::max(int(run_.TaskItemIndex().size()) - converted_ - failedTasks, 0);
}

QString RunController::FailureSummary() const {
    QString text = FailedText();
    if (partials_.empty())
        return text;
    if (!text.isEmpty())
        text += QStringLiteral("\n\n");
    text += tr("Cancelled; the partial output kept holds less than its source:\n");
    for (const FailedFile& kept : partials_)
        text += QStringLiteral("\n") + kept.File + QStringLiteral("\n    ") + kept.Reason;
    return text;
}

QString RunController::FailedText() const {
    if (failures_.empty())
        return {};
    // Rows refused before they became tasks count among the files of the run.
    const size_t total = run_.TaskItemIndex().size() + skipped_;
    QString text =
        failures_.size() == 1
            ? tr("1 of %1 files could not be converted:\n").arg(total)
            : tr("%1 of %2 files could not be converted:\n").arg(failures_.size()).arg(total);
    for (const FailedFile& failed : failures_)
        text += QStringLiteral("\n") + failed.File + QStringLiteral("\n    ") + failed.Reason;
    return text;
}

}  // namespace kavel
