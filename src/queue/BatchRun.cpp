#include "queue/BatchRun.h"

#include "common/Prompter.h"
#include "common/Settings.h"
#include "common/TimeText.h"
#include "editing/ConversionOverlay.h"
#include "editing/Overlay.h"
#include "engine/base/EngineLogger.h"
#include "engine/base/MainThread.h"
#include "engine/probe/MediaProbe.h"
#include "profiles/JobBuilder.h"
#include "profiles/ProfileCatalog.h"
#include "profiles/ProfileSeed.h"
#include "profiles/StreamJob.h"
#include "queue/ConversionList.h"
#include "queue/OutputNaming.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <malloc.h>
#include <QSet>

#include <algorithm>
#include <cstdlib>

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
    engine_.OnOutputName = [this](ConvertEngine&, const OutputNameInfo& info) {
        // The task's worker waits for the name; the reserved names and the list are the main
        // thread's.
        std::string next;
        RunInMainThread([&] { next = NextOutputName(info.TaskIndex, info.Taken); });
        return next;
    };
}

BatchRun::~BatchRun() {
    if (running_)
        Cancel();
    engine_.OnProgress = nullptr;
    engine_.OnTerminate = nullptr;
    engine_.OnDrawFrame = nullptr;
    engine_.OnOutputName = nullptr;
}

bool BatchRun::Start(int jobs) {
    ThreadPriority priority;
    if (PriorityFromSetting(settings_.Priority(), &priority))
        engine_.SetThreadPriority(priority);
    if (list_.CheckedCount() == 0) {
        prompter_.ShowMessage(tr("Warning"), tr("Please select a file by clicking the check box!"));
        return false;
    }

    taskItemIndex_.clear();
    dueActions_ = {};
    workload_ = {};
    shownDuration_.clear();
    expectedLength_.clear();
    trackNotes_.clear();
    taskParts_.clear();
    engine_.ClearTasks();
    const int code = settings_.ProfileCode();
    SeedProfileDefaults(settings_.Ini(), catalog_, code);
    reservedNames_.clear();
    namePlans_.clear();
    RemoveLeftoverOutputs(settings_.OutPutDir());
    std::vector<int> checked;
    refused_.clear();
    for (int row = 0; row < list_.Count(); ++row) {
        if (list_.Row(row).Checked)
            checked.push_back(row);
    }
    try {
        if (JoinRows && !checked.empty())
            BuildTask(checked[0], code, std::vector<int>(checked.begin() + 1, checked.end()));
        else
            for (const int row : checked) BuildTask(row, code);
    } catch (...) {
        // The tasks built before the error are freed unstarted, which leaves no file of theirs,
        // and their names are free again, so the next Start converts under the same names.
        engine_.MediaProbe().Close();
        engine_.ClearTasks();
        reservedNames_.clear();
        taskItemIndex_.clear();
        shownDuration_.clear();
        expectedLength_.clear();
        trackNotes_.clear();
        taskParts_.clear();
        throw;
    }
    // One message names every refused row, before anything converts, rather than one box each.
    if (!refused_.empty())
        prompter_.ShowMessage(tr("Warning"), RefusedText());
    if (taskItemIndex_.empty())
        return false;

    std::vector<FilesRecord> records;
    for (int row = 0; row < list_.Count(); ++row) records.push_back(list_.Row(row).Record);
    overlay_ = std::make_unique<ConversionOverlay>(taskItemIndex_, std::move(records));
    engine_.OnDrawFrame = [this](ConvertEngine&, DrawFrameInfo* info) {
        overlay_->Draw(info->TaskIndex, *info->Painter);
    };

    filesAtOnceReason_.clear();
    if (jobs == Automatic) {
        const FilesAtOnceFacts facts = files_at_once::Gather(workload_, int(taskItemIndex_.size()));
        jobs = files_at_once::Choose(facts);
        filesAtOnceReason_ = files_at_once::Explain(facts, workload_);
        LogText(llInfo, "Automatic chose " + filesAtOnceReason_);
    }
    filesAtOnce_ = std::clamp(jobs, 1, std::max(int(taskItemIndex_.size()), 1));
    running_ = true;
    checkOutputs_ = true;
    lastTaskFinished_ = runEnded_ = actionsDone_ = false;
    engine_.StartTask(filesAtOnce_);
    return true;
}

namespace {

void AppendOptions(std::string& text, const std::string& more) {
    if (more.empty())
        return;
    if (!text.empty())
        text += '\n';
    text += more;
}

}  // namespace

void BatchRun::BuildTask(int row, int code, const std::vector<int>& joined) {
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
        // The library's reason may begin with the file's name, which the row and the message
        // name already.
        QString why = QString::fromStdString(reason);
        const QString named = item.Caption + QStringLiteral(": ");
        if (why.startsWith(named))
            why.remove(0, named.size());
        // The row says so too, so that a run's end can name it with the files that failed.
        item.Progress = QStringLiteral("Failed");
        item.FailReason = why;
        list_.MarkRowChanged(row);
        emit RowSkipped(row);
        refused_.push_back({QLatin1String(what), item.Caption, why});
    };
    if (!probe.LoadFile(source)) {
        skip(QT_TRANSLATE_NOOP("kavel::BatchRun", "open"), probe.LastErrMsg());
        return;
    }
    // The zoom first: it decides the size of the pictures, which the encoder may refuse.
    if (!ZoomOverride.isEmpty())
        item.Record.Zoom = ZoomOverride;
    else if (!item.Record.ZoomChosen)
        item.Record.Zoom = settings_.Ini().ReadString(ProfileSection(code), profile::paraZoom,
                                                      profile::ZoomLetterBox);
    // Before any output file exists: a file that cannot give what the profile makes is named
    // with the reason, and leaves nothing behind.
    const QString obstacle =
        ConversionObstacle({settings_.Ini(), catalog_, prompter_}, item.Record, code, probe);
    if (!obstacle.isEmpty()) {
        probe.Close();
        skip(QT_TRANSLATE_NOOP("kavel::BatchRun", "convert"), obstacle.toStdString());
        return;
    }
    // A watermark picture that cannot be read would leave the output without it while the
    // run reports success.
    if (!item.Record.WatermarkImage.isEmpty()) {
        Bitmap picture;
        if (!LoadBitmapFile(item.Record.WatermarkImage, &picture)) {
            probe.Close();
            skip(QT_TRANSLATE_NOOP("kavel::BatchRun", "convert"),
                 "the watermark picture \"" + item.Record.WatermarkImage.toStdString() +
                     "\" cannot be read as a picture");
            return;
        }
    }
    if (item.Record.TrimStart >= 0)
        input.StartTime = item.Record.TrimStart;
    FileStreamInfo stated;
    int64_t expected = -1;
    // A join takes each file from its trim start to its end.
    if (item.Record.TrimLength > 0 && joined.empty())
        expected = item.Record.TrimLength;
    else if (probe.GetFileStreamInfo(stated) && stated.Duration > 0)
        expected =
            std::max<int64_t>(stated.Duration - std::max<int64_t>(item.Record.TrimStart, 0), 0);
    const QString suffix = QStringLiteral(".") + catalog_.FileExt(code);
    const QString sourceName = QString::fromStdString(probe.FileName());
    const QString chosen =
        OutputFileName(settings_, prompter_, sourceName, suffix, &reservedNames_);
    OutputOptions output;
    output.FileName = chosen.toStdString();
    BuildConversionJob({settings_.Ini(), catalog_, prompter_, HdrOverride}, item.Record, code,
                       output, probe, input);
    if (item.Record.TrimLength > 0 && joined.empty())
        output.Duration = item.Record.TrimLength;
    // A join writes the streams every file has, as the engine chooses them.
    QStringList trackNotes;
    std::vector<std::string> sideCars;  // subtitle files beside the source, read as inputs
    if (joined.empty())
        trackNotes = ApplyStreamChoices({settings_.Ini(), catalog_, prompter_}, item.Record, code,
                                        probe, output, &sideCars);
    ApplyConstantQuality({settings_.Ini(), catalog_, prompter_}, item.Record, code, output);
    for (const QString& note : trackNotes) LogText(llWarning, note.toStdString());
    NoteWorkload(output, probe);
    probe.Close();
    AppendOptions(output.ExtOptions, ExtraOutputOptions);
    AppendOptions(input.ExtOptions, ExtraInputOptions);

    const int task = engine_.AddTask(source, &input);
    if (task < 0) {
        skip(QT_TRANSLATE_NOOP("kavel::BatchRun", "open"), engine_.LastErrMsg());
        return;
    }
    for (const std::string& file : sideCars) {
        InputOptions more;
        // From the same moment as the source, so that the events keep their place.
        if (item.Record.TrimStart >= 0)
            more.StartTime = item.Record.TrimStart;
        if (!engine_.AddInput(task, file, &more)) {
            skip(QT_TRANSLATE_NOOP("kavel::BatchRun", "open"), engine_.LastErrMsg());
            engine_.RemoveTask(task);
            return;
        }
    }
    std::vector<TaskPart> parts = {{row, expected}};
    for (const int other : joined) {
        ListRow& next = list_.Row(other);
        InputOptions more;
        more.FileName = next.Caption.toStdString();
        if (next.Record.TrimStart >= 0)
            more.StartTime = next.Record.TrimStart;
        more.ExtOptions = ExtraInputOptions;
        // What each part should give, so that one cut short is told apart at the end.
        TaskPart part{other, -1};
        FileStreamInfo partInfo;
        if (probe.LoadFile(more.FileName) && probe.GetFileStreamInfo(partInfo) &&
            partInfo.Duration > 0)
            part.Expected = std::max<int64_t>(
                partInfo.Duration - std::max<int64_t>(next.Record.TrimStart, 0), 0);
        probe.Close();
        parts.push_back(part);
        if (!engine_.AddInput(task, more.FileName, &more)) {
            skip(QT_TRANSLATE_NOOP("kavel::BatchRun", "join"), engine_.LastErrMsg());
            engine_.RemoveTask(task);
            return;
        }
    }
    // The join's parts are checked one by one (SettleJoinedParts), not against one length.
    if (!joined.empty())
        expected = -1;
    output.Join = !joined.empty();
    output.CustomHook = item.Record.NeedsFrameHook();
    // The engine refuses a name that holds an entry: one taken by another program (or another
    // run) since it was chosen. The next free name is tried instead.
    QString destination = chosen;
    for (int attempt = 1; !engine_.SetOutputFile(task, destination.toStdString(), &output);
         ++attempt) {
        if (!EntryExists(destination) || attempt >= MaxNameAttempts) {
            skip(QT_TRANSLATE_NOOP("kavel::BatchRun", "convert"), engine_.LastErrMsg());
            engine_.RemoveTask(task);
            return;
        }
        destination = OutputFileName(settings_, prompter_, sourceName, suffix, &reservedNames_);
        output.FileName = destination.toStdString();
    }
    for (const std::string& warning : engine_.Task(task).OptionWarnings())
        emit OptionWarning(row, QString::fromStdString(warning));
    item.Record.DestFile = destination;
    // The column shows the file the run writes, not the name foreseen when the row was added.
    item.Destination = QFileInfo(destination).fileName();
    list_.MarkRowChanged(row);
    namePlans_.push_back({QFileInfo(destination).path() + QLatin1Char('/'), sourceName, suffix});
    shownDuration_.push_back(0);
    expectedLength_.push_back(expected);
    taskParts_.push_back(std::move(parts));
    taskItemIndex_.push_back(row);
    trackNotes_.push_back(trackNotes.join(QStringLiteral("; ")));
}

// Automatic goes by the largest pictures of the run: they hold the most memory.
void BatchRun::NoteWorkload(const OutputOptions& output, MediaProbe& probe) {
    FileWorkload work;
    work.VideoCodec = output.VideoCodec;
    const size_t cross = output.FrameSize.find('x');
    if (cross != std::string::npos) {
        work.Width = std::atoi(output.FrameSize.c_str());
        work.Height = std::atoi(output.FrameSize.c_str() + cross + 1);
    }
    VideoStreamInfo video;
    if ((work.Width <= 0 || work.Height <= 0) && probe.GetVideoStreamInfo(-1, video)) {
        work.Width = video.Width;
        work.Height = video.Height;
    }
    if (int64_t(work.Width) * work.Height >= int64_t(workload_.Width) * workload_.Height)
        workload_ = work;
}

std::vector<int> BatchRun::TaskRows(int task) const {
    std::vector<int> rows;
    if (task >= 0 && size_t(task) < taskParts_.size())
        for (const TaskPart& part : taskParts_[size_t(task)]) rows.push_back(part.Row);
    else if (task >= 0 && size_t(task) < taskItemIndex_.size())
        rows.push_back(taskItemIndex_[size_t(task)]);
    return rows;
}

std::string BatchRun::NextOutputName(int task, const std::string& taken) {
    if (task < 0 || size_t(task) >= namePlans_.size())
        return {};
    const NamePlan& plan = namePlans_[size_t(task)];
    reservedNames_.insert(QString::fromStdString(taken));
    const QString next = FreeOutputName(plan.Folder, plan.Source, plan.Suffix, &reservedNames_);
    LogText(llWarning,
            taken + " was taken by another program meanwhile; the output is " + next.toStdString());
    ShowDestination(task, next);
    return next.toStdString();
}

void BatchRun::ShowDestination(int task, const QString& destination) {
    if (task < 0 || size_t(task) >= taskItemIndex_.size())
        return;
    const int row = taskItemIndex_[size_t(task)];
    ListRow& item = list_.Row(row);
    if (item.Record.DestFile == destination)
        return;
    item.Record.DestFile = destination;
    item.Destination = QFileInfo(destination).fileName();
    list_.MarkRowChanged(row);
}

QString BatchRun::RefusedText() const {
    if (refused_.size() == 1) {
        const Refusal& only = refused_.front();
        return tr("Cannot %1 %2: %3. The file is skipped.")
            .arg(tr(only.What.toUtf8().constData()), only.File, only.Reason);
    }
    QString text = tr("%1 files cannot be converted and are skipped:\n").arg(refused_.size());
    for (const Refusal& refusal : refused_)
        text += tr("\n%1\n    cannot %2: %3")
                    .arg(refusal.File, tr(refusal.What.toUtf8().constData()), refusal.Reason);
    return text;
}

ProgressView BatchRun::MakeView(const ProgressInfo& info, int taskCount, const QString& caption) {
    ProgressView view;
    view.TaskIndex = info.TaskIndex;
    view.Figures = info;
    if (info.TotalDuration > 0)
        view.Percent = int(std::clamp<int64_t>(
            std::max<int64_t>(info.CurrentDuration, 0) * 100 / info.TotalDuration, 0, 100));
    // As the time left is shown, "H:MM:SS": one time format in the progress window.
    view.CurrentTime = FormatSeconds(info.CurrentDuration / 1000000);
    // A length the engine does not know is shown as none rather than as 0 or -1 seconds.
    if (info.TotalDuration > 0)
        view.Length = FormatSeconds(info.TotalDuration / 1000000);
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
    if (view.Percent >= 0) {
        list_.Row(row).Progress = QString::number(view.Percent) + QLatin1Char('%');
        list_.MarkRowChanged(row);
    }
    emit Progress(view);
}

void BatchRun::HandleTerminate(const TerminateInfo& info) {
    if (info.TaskIndex < 0) {
        runEnded_ = true;
        running_ = false;
        RunAfterActionsWhenDue();
        emit RunEnded();
        return;
    }
    if (size_t(info.TaskIndex) >= taskItemIndex_.size())
        return;
    const int row = taskItemIndex_[size_t(info.TaskIndex)];
    ListRow& item = list_.Row(row);
    // The file's name as the engine gave it, which the checks below read.
    if (checkOutputs_ && info.TaskIndex < engine_.TaskCount()) {
        const std::string named = engine_.Task(info.TaskIndex).OutputFileName(0);
        if (!named.empty())
            ShowDestination(info.TaskIndex, QString::fromStdString(named));
    }
    TerminateInfo outcome = info;
    bool incomplete = false;
    // A conversion that ran to its end is a success only when its whole output is there: the
    // folder may have been removed, or the source cut short, while it ran.
    if (info.Finished && !info.Exception && checkOutputs_) {
        const QString reason = WhyNotWhole(info.TaskIndex, item);
        if (!reason.isEmpty()) {
            // A shorter output is kept (it holds what the source had); a gone one is a failure.
            incomplete = EntryExists(item.Record.DestFile);
            outcome.Finished = false;
            outcome.Exception = true;
            outcome.ExceptionMsg = reason.toStdString();
        }
    }
    // A failed file keeps no stale percentage: the row says what happened and why.
    if (incomplete) {
        item.Progress = QStringLiteral("Incomplete");
        item.FailReason = QString::fromStdString(outcome.ExceptionMsg);
        LogText(llWarning,
                "Incomplete " + item.Caption.toStdString() + ": " + item.FailReason.toStdString());
    } else if (outcome.Exception) {
        item.Progress = QStringLiteral("Failed");
        item.FailReason = outcome.ExceptionMsg.empty()
                              ? QStringLiteral("unknown error")
                              : QString::fromStdString(outcome.ExceptionMsg);
        LogText(llError, "Cannot convert " + item.Caption.toStdString() + ": " +
                             item.FailReason.toStdString());
    } else if (!outcome.Finished) {
        item.Progress = QStringLiteral("Cancelled");
        // A file stopped while it converted keeps a valid shorter output under its ordinary
        // name: the row says how much it holds, so that nobody takes it for the whole file.
        item.FailReason = EntryExists(item.Record.DestFile) && checkOutputs_
                              ? PartialText(info.TaskIndex, item)
                              : QString();
    } else {
        item.Progress = QStringLiteral("100%");
        item.FailReason = size_t(info.TaskIndex) < trackNotes_.size()
                              ? trackNotes_[size_t(info.TaskIndex)]
                              : QString();
        // Done: a second Start converts what is left rather than this file again into a copy.
        item.Checked = false;
        if (size_t(info.TaskIndex) + 1 == taskItemIndex_.size())
            lastTaskFinished_ = true;
    }
    list_.MarkRowChanged(row);
    if (size_t(info.TaskIndex) < taskParts_.size() && taskParts_[size_t(info.TaskIndex)].size() > 1)
        SettleJoinedParts(info.TaskIndex, outcome);
    emit TaskEnded(info.TaskIndex, row, outcome);
    RunAfterActionsWhenDue();
}

void BatchRun::SettleJoinedParts(int task, TerminateInfo& outcome) {
    const std::vector<TaskPart>& parts = taskParts_[size_t(task)];
    const ListRow& first = list_.Row(parts.front().Row);
    std::vector<JoinSegment> segments;
    if (checkOutputs_ && task < engine_.TaskCount() && EntryExists(first.Record.DestFile))
        segments = engine_.Task(task).JoinSegments();
    // A join that failed, or never wrote anything: every part shares the first one's fate.
    if (outcome.Exception || segments.size() != parts.size()) {
        for (size_t k = 1; k < parts.size(); ++k) {
            ListRow& part = list_.Row(parts[k].Row);
            part.Progress = first.Progress;
            part.FailReason = first.FailReason;
            list_.MarkRowChanged(parts[k].Row);
        }
        return;
    }
    const auto seconds = [](int64_t microseconds) {
        return QString::number(microseconds / 1000000);
    };
    QStringList cutShort;
    bool allWhole = true;
    for (size_t k = 0; k < parts.size(); ++k) {
        ListRow& part = list_.Row(parts[k].Row);
        const JoinSegment& segment = segments[k];
        const int64_t expected = parts[k].Expected;
        const bool whole = expected <= 0 || segment.Length + 1000000 >= expected;
        if (segment.Ended && whole) {
            part.Progress = QStringLiteral("100%");
            part.FailReason.clear();
        } else if (segment.Ended) {
            // Read to the end of its data, which came before the end it states.
            part.Progress = QStringLiteral("Incomplete");
            part.FailReason =
                QStringLiteral("incomplete: %1 s of %2 s converted, the source ended early")
                    .arg(seconds(segment.Length), seconds(expected));
            cutShort << QStringLiteral("%1 ended early, %2 s of %3 s converted")
                            .arg(QFileInfo(part.Caption).fileName(), seconds(segment.Length),
                                 seconds(expected));
            LogText(llWarning, "Incomplete " + part.Caption.toStdString() +
                                   " in the join: " + part.FailReason.toStdString());
        } else if (segment.Started) {
            part.Progress = QStringLiteral("Cancelled");
            part.FailReason = QStringLiteral("partial output, %1 s").arg(seconds(segment.Length));
            if (expected > 0)
                part.FailReason += QStringLiteral(" of %1 s").arg(seconds(expected));
        } else {
            part.Progress = QStringLiteral("Cancelled");
            part.FailReason.clear();
        }
        allWhole = allWhole && segment.Ended && whole;
        list_.MarkRowChanged(parts[k].Row);
    }
    if (outcome.Finished && !cutShort.isEmpty()) {
        outcome.Finished = false;
        outcome.Exception = true;
        outcome.ExceptionMsg = "incomplete: " + cutShort.join(QStringLiteral("; ")).toStdString();
    }
    // A join converted whole is done: a second Start leaves all its files alone. Otherwise
    // they all stay checked, as they were when the run began, for the next try.
    const bool done = outcome.Finished && allWhole;
    for (const TaskPart& part : parts) list_.Row(part.Row).Checked = !done;
    if (size_t(task) + 1 == taskItemIndex_.size())
        lastTaskFinished_ = done;
}

// Why a conversion that ran to its end did not give the whole file; empty when it did.
QString BatchRun::WhyNotWhole(int task, const ListRow& item) const {
    const QString& output = item.Record.DestFile;
    if (!EntryExists(output))
        return QStringLiteral("the output file %1 is gone (removed while it was written)")
            .arg(output);
    const int64_t expected =
        size_t(task) < expectedLength_.size() ? expectedLength_[size_t(task)] : -1;
    if (expected <= 0)
        return {};
    MediaProbe written;
    FileStreamInfo facts;
    if (!written.LoadFile(output.toStdString()) || !written.GetFileStreamInfo(facts) ||
        facts.Duration < 0)
        return {};
    if (facts.Duration + 1000000 >= expected)
        return {};
    return QStringLiteral("incomplete: %1 s of %2 s converted, the source ended early")
        .arg(facts.Duration / 1000000)
        .arg(expected / 1000000);
}

// How much of the source a cancelled task's kept output holds.
QString BatchRun::PartialText(int task, const ListRow& item) const {
    MediaProbe written;
    FileStreamInfo facts;
    int64_t held = 0;
    if (written.LoadFile(item.Record.DestFile.toStdString()) && written.GetFileStreamInfo(facts))
        held = std::max<int64_t>(facts.Duration, 0);
    const int64_t expected =
        size_t(task) < expectedLength_.size() ? expectedLength_[size_t(task)] : -1;
    QString text = QStringLiteral("partial output, %1 s").arg(held / 1000000);
    if (expected > 0)
        text += QStringLiteral(" of %1 s").arg(expected / 1000000);
    return text;
}

// The actions wait for both the last task's success and the end of the whole run, so they are
// decided once, whichever of the two events arrives first, and never while files still convert.
void BatchRun::RunAfterActionsWhenDue() {
    if (!lastTaskFinished_ || !runEnded_ || actionsDone_)
        return;
    actionsDone_ = true;
    dueActions_.OpenFolder = OpenFolderAfter;
    dueActions_.Folder = settings_.OutPutDir();
    dueActions_.PowerOff = ShutDownAfter;
}

void BatchRun::SimulateRun(std::vector<int> taskItemIndex) {
    taskItemIndex_ = std::move(taskItemIndex);
    shownDuration_.assign(taskItemIndex_.size(), 0);
    expectedLength_.assign(taskItemIndex_.size(), -1);
    taskParts_.clear();
    // Nothing was written that could be checked.
    checkOutputs_ = false;
    running_ = true;
    lastTaskFinished_ = runEnded_ = actionsDone_ = false;
    dueActions_ = {};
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
    engine_.OnCustomHook = nullptr;
    engine_.OnDrawFrame = nullptr;
    overlay_.reset();
    // The run's codecs, buffers and pictures are freed; the allocator keeps that memory for the
    // process unless it is told to give it back, and the program may now sit idle for hours.
    malloc_trim(0);
}

}  // namespace kavel
