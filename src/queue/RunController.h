#pragma once

#include "engine/picture/LatestPicture.h"
#include "queue/BatchRun.h"
#include "queue/ProgressModel.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <vector>

namespace kavel {

class ConversionList;
class Prompter;

// A file the run could not convert, and the engine's reason.
struct FailedFile {
    QString File;
    QString Reason;
};

// The batch run as the window application drives it: the progress window's model fed from the
// run's reports, the latest converted picture, pause, resume and cancel, the files that failed,
// and the after-conversion actions. The run decides the actions when its last task finishes;
// Finish hands them to the window, which carries them out once the progress window has closed.
// Windows follow the run through the signals below and read Model() and Picture() on their own
// timer. Main thread only, except that the engine stores pictures from its workers.
//
// States: Idle -> Start (true, Started) -> Running -> the run's end (RunEnded) -> Finish
// (Finished) -> Idle.
class RunController : public QObject {
    Q_OBJECT

public:
    using Clock = ProgressModel::Clock;

    // Keeps every preview picture of the run's engine in Picture() while it lives.
    RunController(BatchRun& run, ConversionList& list, Prompter& prompter);
    ~RunController() override;

    // The clock of the speed and time-left estimates.
    std::function<Clock::time_point()> Now = [] { return Clock::now(); };

    // Starts the run with filesAtOnce files converting at the same time, or BatchRun::Automatic
    // (the warning for no checked row and the messages of skipped rows come from the run); false
    // when nothing was started. Errors of the job builder propagate.
    bool Start(int filesAtOnce = 1);
    bool Running() const { return run_.Running(); }
    void Pause();
    void Resume();
    // Stops the run, waiting for the current file to end; the run then ends as usual.
    void Cancel();
    // After the run ended: clears the engine's tasks and returns the actions the run decided
    // on, for the window to carry out (the folder first, then the power-off).
    AfterActions Finish();
    // Names every file that failed, with its reason, and every partial output a cancel kept, in
    // one message (after which they are forgotten; the rows keep their reasons). Nothing
    // without either.
    void ReportFailures();

    // Whether the actions run after the last file; read when the last file finishes.
    void SetOpenFolderAfter(bool value) { run_.OpenFolderAfter = value; }
    void SetShutDownAfter(bool value) { run_.ShutDownAfter = value; }

    // The progress window's texts, as of the last report.
    const ProgressModel& Model() const { return model_; }
    // The newest picture of the file on show (Model().ShownTask()); empty before the first of
    // this run.
    const LatestPicture& Picture() const { return picture_; }
    // Shows this running file's picture and texts (-1: the file that started last).
    void Pick(int task);
    // The run's files at once, as Start chose them.
    int FilesAtOnce() const { return run_.FilesAtOnce(); }
    // Why, when Start was asked for Automatic; empty otherwise.
    const std::string& FilesAtOnceReason() const { return run_.FilesAtOnceReason(); }
    // The files that failed in this run so far.
    const std::vector<FailedFile>& Failures() const { return failures_; }
    // "1 of 3 files could not be converted:" and each file with its reason, then each partial
    // output a cancelled file kept with the length it holds; empty without either.
    QString FailureSummary() const;
    // Files of this run converted to their end, and those a cancel stopped or never started
    // (until ReportFailures).
    int Converted() const { return converted_; }
    int Stopped() const;

signals:
    // The run started converting.
    void Started();
    // The model's texts changed (a progress report, a task's end, pause or resume).
    void Changed();
    void Paused();
    void Resumed();
    // The whole run ended; the progress window closes.
    void RunEnded();
    // Finish cleared the engine's tasks: the run is over and a new one may start.
    void Finished();

private:
    int64_t ExpectedLength(int row) const;
    QString FailedText() const;

    BatchRun& run_;
    ConversionList& list_;
    Prompter& prompter_;
    ProgressModel model_;
    std::vector<FailedFile> failures_;
    // Outputs of cancelled files that were kept, with "partial output, 3 s of 10 s".
    std::vector<FailedFile> partials_;
    size_t skipped_ = 0;  // checked rows of this run that became no task
    int converted_ = 0;
    LatestPicture picture_;
    // The model's file on show, for the engine's preview event (which may come on a worker);
    // -1 before the first run, when any picture shows.
    std::atomic<int> shownTask_{-1};
};

}  // namespace kavel
