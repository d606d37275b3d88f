#pragma once

#include "queue/BatchRun.h"
#include "queue/ProgressModel.h"

#include <QString>

#include <functional>
#include <vector>

namespace kavel {

class Bitmap;
class ConversionList;
class ConvertEngine;
class Prompter;

// A file the run could not convert, and the engine's reason.
struct FailedFile {
    QString File;
    QString Reason;
};

// The batch run as the window application drives it: the progress window's model fed from the
// run's reports, pause, resume and cancel, the files that failed, and the after-conversion
// actions. The actions are decided by the run when its last task finishes and carried out by
// Finish, once the progress window has closed: the output folder first, then the power-off.
// Main thread only.
//
// States: Idle -> Start (true) -> Running -> the run's end (OnRunEnded) -> Finish -> Idle.
class RunController {
public:
    using Clock = ProgressModel::Clock;

    RunController(BatchRun& run, ConversionList& list, Prompter& prompter);

    // Opens the output folder in the desktop's file browser. Injected; the window passes the
    // desktop services.
    std::function<void(const QString& folder)> OpenFolder;
    // Powers the machine off (the window: a countdown the user can cancel, then logind).
    // Injected so that no test ever powers anything off.
    std::function<void()> PowerOff;
    // The clock of the speed and time-left estimates.
    std::function<Clock::time_point()> Now = [] { return Clock::now(); };

    // The model's texts changed (a progress report, a task's end, pause or resume).
    std::function<void()> OnChanged;
    // A row's "Progress" column changed.
    std::function<void(int row)> OnRowChanged;
    // The whole run ended; the progress window closes.
    std::function<void()> OnRunEnded;
    // Finish cleared the engine's tasks, before the actions and the summary (the toolbar is
    // enabled again here).
    std::function<void()> OnTasksCleared;

    // Starts the run (the warning for no checked row and the messages of skipped rows come from
    // the run); false when nothing was started. Errors of the job builder propagate.
    bool Start();
    bool Running() const { return run_.Running(); }
    void Pause();
    void Resume();
    // Stops the run, waiting for the current file to end; the run then ends as usual.
    void Cancel();
    // After the run ended: clears the engine's tasks, opens the output folder and powers off
    // when the run decided so, and names every file that failed, with its reason, in one
    // message (after which the failures are forgotten; the rows keep their reasons).
    void Finish();

    // Whether the actions run after the last file; read when the last file finishes.
    void SetOpenFolderAfter(bool value) { run_.OpenFolderAfter = value; }
    void SetShutDownAfter(bool value) { run_.ShutDownAfter = value; }

    const ProgressModel& Model() const { return model_; }
    // The files that failed in this run so far.
    const std::vector<FailedFile>& Failures() const { return failures_; }
    // "1 of 3 files could not be converted:" and each file with its reason; empty without one.
    QString FailureSummary() const;

    // Keeps a copy of every preview picture of the engine in the bitmap latest() gives (the
    // picture the progress window draws; none while it gives null) and switches the engine's
    // preview pictures on.
    static void KeepLatestFrame(ConvertEngine& engine, std::function<Bitmap*()> latest);

private:
    int64_t ExpectedLength(int row) const;

    BatchRun& run_;
    ConversionList& list_;
    Prompter& prompter_;
    ProgressModel model_;
    std::vector<FailedFile> failures_;
    size_t skipped_ = 0;  // checked rows of this run that became no task
    QString pendingFolder_;
    bool pendingOpen_ = false;
    bool pendingPowerOff_ = false;
};

}  // namespace kavel
