#include "queue/RunController.h"

#include "app/Prompter.h"
#include "engine/picture/Bitmap.h"
#include "engine/service/ConvertEngine.h"
#include "queue/ConversionList.h"

#include <algorithm>

namespace kavel {

RunController::RunController(BatchRun& run, ConversionList& list, Prompter& prompter)
    : run_(run), list_(list), prompter_(prompter) {
    // The run decides when the actions are due; they are carried out once the window closed.
    run_.OpenFolder = [this](const QString& folder) {
        pendingFolder_ = folder;
        pendingOpen_ = true;
    };
    run_.PowerOff = [this] { pendingPowerOff_ = true; };
    run_.OnProgressView = [this](const ProgressView& view) {
        model_.Update(view, Now());
        if (OnRowChanged && view.Row >= 0)
            OnRowChanged(view.Row);
        if (OnChanged)
            OnChanged();
    };
    run_.OnTaskEnded = [this](int task, int row, const TerminateInfo& info) {
        if (info.Exception)
            failures_.push_back({list_.Row(row).Caption, list_.Row(row).FailReason});
        model_.TaskEnded(task, info.Finished && !info.Exception, Now());
        if (OnRowChanged)
            OnRowChanged(row);
        if (OnChanged)
            OnChanged();
    };
    run_.OnRowSkipped = [this](int row) {
        ++skipped_;
        failures_.push_back({list_.Row(row).Caption, list_.Row(row).FailReason});
        if (OnRowChanged)
            OnRowChanged(row);
    };
    run_.OnRunEnded = [this] {
        if (OnRunEnded)
            OnRunEnded();
    };
}

bool RunController::Start() {
    failures_.clear();
    skipped_ = 0;
    pendingOpen_ = pendingPowerOff_ = false;
    if (!run_.Start())
        return false;
    std::vector<int64_t> lengths;
    for (const int row : run_.TaskItemIndex()) lengths.push_back(ExpectedLength(row));
    model_.Begin(std::move(lengths), Now());
    return true;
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
    if (OnChanged)
        OnChanged();
}

void RunController::Resume() {
    run_.Resume();
    model_.SetPaused(false, Now());
    if (OnChanged)
        OnChanged();
}

void RunController::Cancel() {
    run_.Cancel();
}

void RunController::Finish() {
    run_.Finish();
    model_.SetPaused(false, Now());
    if (OnTasksCleared)
        OnTasksCleared();
    if (pendingOpen_ && OpenFolder)
        OpenFolder(pendingFolder_);
    if (pendingPowerOff_ && PowerOff)
        PowerOff();
    pendingOpen_ = pendingPowerOff_ = false;
    if (!failures_.empty())
        prompter_.ShowMessage(QStringLiteral("Warning"), FailureSummary());
    failures_.clear();
}

QString RunController::FailureSummary() const {
    if (failures_.empty())
        return {};
    // Rows refused before they became tasks count among the files of the run.
    const size_t total = run_.TaskItemIndex().size() + skipped_;
    QString text = failures_.size() == 1
                       ? QStringLiteral("1 of %1 files could not be converted:\n").arg(total)
                       : QStringLiteral("%1 of %2 files could not be converted:\n")
                             .arg(failures_.size())
                             .arg(total);
    for (const FailedFile& failed : failures_)
        text += QStringLiteral("\n") + failed.File + QStringLiteral("\n    ") + failed.Reason;
    return text;
}

void RunController::KeepLatestFrame(ConvertEngine& engine, std::function<Bitmap*()> latest) {
    engine.SetPreviewBitmap(true);
    engine.OnPreviewBitmap = [latest = std::move(latest)](ConvertEngine&, const PreviewInfo& info) {
        Bitmap* target = latest();
        if (info.Bitmap && target)
            *target = *info.Bitmap;
    };
}

}  // namespace kavel
