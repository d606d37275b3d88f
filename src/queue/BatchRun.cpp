#include "queue/BatchRun.h"

#include "app/Prompter.h"
#include "app/Settings.h"
#include "editing/ConversionOverlay.h"
#include "engine/base/EngineLogger.h"
#include "engine/base/MainThread.h"
#include "probe/MediaProbe.h"
#include "profiles/JobBuilder.h"
#include "profiles/ProfileCatalog.h"
#include "profiles/ProfileSeed.h"
#include "queue/ConversionList.h"
#include "queue/OutputNaming.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace kavel {

namespace {

// Names tried for one row when other programs keep taking the chosen one.
constexpr int MaxNameAttempts = 100;

}  // namespace

bool PriorityFromSetting(int value, ThreadPriority* priority) {
    static const ThreadPriority map[] = {tpIdle, tpNormal, tpLower, tpLowest};
    if (value < 0 || value > 3)
        return false;
    *priority = map[value];
    return true;
}

BatchRun::BatchRun(ConvertEngine& engine, ConversionList& list, AppSettings& settings,
                   const ProfileCatalog& catalog, Prompter& prompter)
    : engine_(engine), list_(list), settings_(settings), catalog_(catalog), prompter_(prompter) {
    engine_.OnProgress = [this](ConvertEngine&, ProgressInfo* info) { HandleProgress(*info); };
    engine_.OnTerminate = [this](ConvertEngine&, const TerminateInfo& info) {
        // Arrives on a thread of its own: the list and the front end belong to the main thread.
        const TerminateInfo copy = info;
        RunInMainThread([this, copy] { HandleTerminate(copy); });
    };
}

BatchRun::~BatchRun() {
    if (running_)
        Cancel();
    engine_.OnProgress = nullptr;
    engine_.OnTerminate = nullptr;
    engine_.OnDrawFrame = nullptr;
}

bool BatchRun::Start(int jobs) {
    if (CommitFrameSize)
        CommitFrameSize();
    ThreadPriority priority;
    if (PriorityFromSetting(settings_.Priority(), &priority))
        engine_.SetThreadPriority(priority);
    if (list_.CheckedCount() == 0) {
        prompter_.ShowMessage(QStringLiteral("Warning"),
                              QStringLiteral("Please select a file by clicking the check box!"));
        return false;
    }

    if (StopPreview)
        StopPreview();
    taskItemIndex_.clear();
    shownDuration_.clear();
    engine_.ClearTasks();
    const int code = settings_.ProfileCode();
    SeedProfileDefaults(settings_.Ini(), catalog_, code);
    QSet<QString> takenNames;
    for (int row = 0; row < list_.Count(); ++row) {
        if (list_.Row(row).Checked)
            BuildTask(row, code, takenNames);
    }
    if (taskItemIndex_.empty())
        return false;

    std::vector<FilesRecord> records;
    for (int row = 0; row < list_.Count(); ++row) records.push_back(list_.Row(row).Record);
    overlay_ = std::make_unique<ConversionOverlay>(taskItemIndex_, std::move(records));
    engine_.OnDrawFrame = [this](ConvertEngine&, DrawFrameInfo* info) {
        overlay_->Draw(info->TaskIndex, *info->Painter);
    };

    running_ = true;
    lastTaskFinished_ = runEnded_ = actionsDone_ = false;
    engine_.StartTask(jobs < 1 ? 1 : jobs);
    return true;
}

void BatchRun::BuildTask(int row, int code, QSet<QString>& takenNames) {
    // What is logged while the row becomes a task (the job builder's warnings) carries the
    // index the task is going to get, as the task's own lines do.
    LogContext context(TaskLogPrefix(engine_.TaskCount()));

    ListRow& item = list_.Row(row);
    item.FailReason.clear();
    const std::string source = item.Caption.toStdString();
    InputOptions input;
    input.FileName = source;
    MediaProbe& probe = engine_.MediaProbe();
    const auto skip = [&](const char* what, const std::string& reason) {
        // The row says so too, so that a run's end can name it with the files that failed.
        item.Progress = QStringLiteral("Failed");
        item.FailReason = QString::fromStdString(reason);
        if (OnRowSkipped)
            OnRowSkipped(row);
        prompter_.ShowMessage(
            QStringLiteral("Warning"),
            QStringLiteral("Cannot %1 %2: %3. The file is skipped.")
                .arg(QLatin1String(what), item.Caption, QString::fromStdString(reason)));
    };
    if (!probe.LoadFile(source)) {
        skip("open", probe.LastErrMsg());
        return;
    }
    // Before any output file exists: a file that cannot give what the profile makes is named
    // with the reason, and leaves nothing behind.
    const QString obstacle =
        ConversionObstacle({settings_.Ini(), catalog_, prompter_}, item.Record, code, probe);
    if (!obstacle.isEmpty()) {
        probe.Close();
        skip("convert", obstacle.toStdString());
        return;
    }
    if (item.Record.TrimStart >= 0)
        input.StartTime = item.Record.TrimStart;
    const QString suffix = QStringLiteral(".") + catalog_.FileExt(code);
    const QString sourceName = QString::fromStdString(probe.FileName());
    const QString chosen = OutputFileName(settings_, prompter_, sourceName, suffix, &takenNames);
    item.Record.Zoom = !ZoomOverride.isEmpty()
                           ? ZoomOverride
                           : settings_.Ini().ReadString(ProfileSection(code), profile::paraZoom,
                                                        profile::ZoomLetterBox);
    OutputOptions output;
    output.FileName = chosen.toStdString();
    BuildConversionJob({settings_.Ini(), catalog_, prompter_}, item.Record, code, output, probe,
                       input);
    if (item.Record.TrimLength > 0)
        output.Duration = item.Record.TrimLength;
    probe.Close();

    const int task = engine_.AddTask(source, &input);
    if (task < 0) {
        skip("open", engine_.LastErrMsg());
        return;
    }
    output.CustomHook = item.Record.NeedsFrameHook();
    // The engine creates the destination exclusively and leaves nothing behind when it fails:
    // a refused name that now holds an entry was taken by another program (or another run)
    // since it was chosen, and the next free name is tried instead.
    QString destination = chosen;
    for (int attempt = 1; !engine_.SetOutputFile(task, destination.toStdString(), &output);
         ++attempt) {
        if (!EntryExists(destination) || attempt >= MaxNameAttempts) {
            skip("convert", engine_.LastErrMsg());
            engine_.RemoveTask(task);
            return;
        }
        destination = OutputFileName(settings_, prompter_, sourceName, suffix, &takenNames);
        output.FileName = destination.toStdString();
    }
    item.Record.DestFile = destination;
    // The column shows the file the run writes, not the name foreseen when the row was added.
    item.Destination = QFileInfo(destination).fileName();
    shownDuration_.push_back(0);
    taskItemIndex_.push_back(row);
}

ProgressView BatchRun::MakeView(const ProgressInfo& info, int taskCount, const QString& caption) {
    ProgressView view;
    view.TaskIndex = info.TaskIndex;
    view.Figures = info;
    if (info.TotalDuration > 0)
        view.Percent = int(std::clamp<int64_t>(
            std::max<int64_t>(info.CurrentDuration, 0) * 100 / info.TotalDuration, 0, 100));
    view.CurrentTime = QString::number(info.CurrentDuration / 1000000) + QStringLiteral(" Second");
    // A length the engine does not know is shown as none rather than as 0 or -1 seconds.
    if (info.TotalDuration > 0)
        view.Length = QString::number(info.TotalDuration / 1000000) + QStringLiteral(" Second");
    view.FileSize = QString::number(info.TotalSize / 1000) + QStringLiteral(" kb");
    view.Progress = QStringLiteral("[%1/%2]").arg(info.TaskIndex + 1).arg(taskCount);
    if (caption.size() <= 50) {
        view.File = caption;
    } else {
        const QString suffix = QFileInfo(caption).suffix();
        view.File = caption.left(44) + QStringLiteral("..") +
                    (suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix);
    }
    return view;
}

void BatchRun::HandleProgress(const ProgressInfo& report) {
    if (report.TaskIndex < 0 || size_t(report.TaskIndex) >= taskItemIndex_.size())
        return;
    const int row = taskItemIndex_[size_t(report.TaskIndex)];
    // The engine measures what was written by its slowest stream, which can fall back for a
    // moment when a stream starts late; what the user saw done stays done.
    ProgressInfo info = report;
    if (size_t(info.TaskIndex) < shownDuration_.size()) {
        int64_t& shown = shownDuration_[size_t(info.TaskIndex)];
        shown = std::max(shown, info.CurrentDuration);
        info.CurrentDuration = shown;
    }
    ProgressView view = MakeView(info, int(taskItemIndex_.size()), list_.Row(row).Caption);
    view.Row = row;
    if (view.Percent >= 0)
        list_.Row(row).Progress = QString::number(view.Percent) + QLatin1Char('%');
    if (OnProgressView)
        OnProgressView(view);
}

void BatchRun::HandleTerminate(const TerminateInfo& info) {
    if (info.TaskIndex < 0) {
        runEnded_ = true;
        running_ = false;
        RunAfterActionsWhenDue();
        if (OnRunEnded)
            OnRunEnded();
        return;
    }
    if (size_t(info.TaskIndex) >= taskItemIndex_.size())
        return;
    const int row = taskItemIndex_[size_t(info.TaskIndex)];
    ListRow& item = list_.Row(row);
    // A failed file keeps no stale percentage: the row says what happened and why.
    if (info.Exception) {
        item.Progress = QStringLiteral("Failed");
        item.FailReason = info.ExceptionMsg.empty() ? QStringLiteral("unknown error")
                                                    : QString::fromStdString(info.ExceptionMsg);
        LogText(llError, "Cannot convert " + item.Caption.toStdString() + ": " +
                             item.FailReason.toStdString());
    } else if (!info.Finished) {
        item.Progress = QStringLiteral("Cancelled");
        item.FailReason.clear();
    } else {
        item.Progress = QStringLiteral("100%");
        item.FailReason.clear();
        if (size_t(info.TaskIndex) + 1 == taskItemIndex_.size())
            lastTaskFinished_ = true;
    }
    if (OnTaskEnded)
        OnTaskEnded(info.TaskIndex, row, info);
    RunAfterActionsWhenDue();
}

// The actions wait for both the last task's success and the end of the whole run, so they run
// once, whichever of the two events arrives first, and never while files still convert.
void BatchRun::RunAfterActionsWhenDue() {
    if (!lastTaskFinished_ || !runEnded_ || actionsDone_)
        return;
    actionsDone_ = true;
    if (OpenFolderAfter && OpenFolder)
        OpenFolder(settings_.OutPutDir());
    if (ShutDownAfter && PowerOff)
        PowerOff();
}

void BatchRun::SimulateRun(std::vector<int> taskItemIndex) {
    taskItemIndex_ = std::move(taskItemIndex);
    shownDuration_.assign(taskItemIndex_.size(), 0);
    running_ = true;
    lastTaskFinished_ = runEnded_ = actionsDone_ = false;
}

void BatchRun::Cancel() {
    if (running_)
        engine_.Stop(true);
}

void BatchRun::Pause() {
    engine_.Pause();
}
void BatchRun::Resume() {
    engine_.Resume();
}

void BatchRun::Finish() {
    // The engine marks the run done as soon as it has handed the end of the run to a thread of
    // its own; wait until that end has been handled here too, so that it can neither come after
    // the after-conversion actions were decided nor land in the next run.
    WaitPumping([this] {
        return !engine_.Working() || (engine_.AllDone() && (!running_ || !engine_.OnTerminate));
    });
    engine_.ClearTasks();
}

}  // namespace kavel
