#pragma once

#include "engine/service/ConvertEngine.h"

#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace kavel {

class AppSettings;
class ConversionList;
class ConversionOverlay;
class ProfileCatalog;
class Prompter;

// What the progress window (or the terminal) shows for one progress report.
struct ProgressView {
    int TaskIndex = 0;
    int Row = -1;
    int Percent = -1;      // -1 while the engine knows no total
    QString CurrentTime;   // "12 Second"
    QString Length;        // "90 Second"; empty while the engine knows no total
    QString FileSize;      // "1234 kb"
    QString Progress;      // "[1/3]"
    QString File;          // the row caption, shortened to fit
    ProgressInfo Figures;  // the engine's own numbers
};

// The batch run: turns every checked row of the list into one engine task with the current
// profile, starts the engine, follows its progress and termination events, and runs the
// after-conversion actions. Main thread, except that termination events may be handed to
// HandleTerminate from any thread (they are carried over to the main thread).
//
// States: Idle -> Start -> Running -> (the engine's end-of-run event) -> Idle. The front end
// waits while Running() delivering main-thread calls, then calls Finish().
class BatchRun {
public:
    BatchRun(ConvertEngine& engine, ConversionList& list, AppSettings& settings,
             const ProfileCatalog& catalog, Prompter& prompter);
    ~BatchRun();

    // Builds and starts the tasks; false when nothing was started (no checked row, or no row
    // could be opened). Rows whose file cannot be opened are skipped with a message. Errors of
    // the job builder and of the settings file propagate; the tasks built so far are then not
    // started. jobs is the number of files converted at the same time.
    bool Start(int jobs = 1);
    bool Running() const { return running_; }
    // Stops the engine, waiting for the current task to end; the run then ends as usual.
    void Cancel();
    void Pause();
    void Resume();
    // After the run was stopped or ended: waits for the end of the run to be handled, then
    // clears the engine's tasks.
    void Finish();

    // Element k is the list position of the row that became task k.
    const std::vector<int>& TaskItemIndex() const { return taskItemIndex_; }

    // A zoom for every row of this run in place of the profile's "parazoom" (empty: none).
    QString ZoomOverride;
    // Extended options text added after the job builder's to every task's output and input
    // records (one option a line: name=value), so that any engine option can be given.
    std::string ExtraOutputOptions;
    std::string ExtraInputOptions;
    // Every checked row becomes an input of one task, written one after another into a single
    // output named after the first row; that task is the first row's.
    bool JoinRows = false;
    // Called before the tasks are built, to commit a frame size typed into the editor.
    std::function<void()> CommitFrameSize;
    // Called once a start is certain to build tasks (a row is checked), before it does.
    std::function<void()> StopPreview;
    // Every progress report, after the row's "Progress" column was updated.
    std::function<void(const ProgressView&)> OnProgressView;
    // A task ended (row position, whether it converted to its end, the error text if any). The
    // row's "Progress" already says "100%", "Failed" (with the reason in FailReason) or
    // "Cancelled".
    std::function<void(int task, int row, const TerminateInfo&)> OnTaskEnded;
    // A checked row became no task (it cannot be opened, or has nothing the profile makes). Its
    // "Progress" already says "Failed" with the reason in FailReason.
    std::function<void(int row)> OnRowSkipped;
    // The whole run ended; the toolbar is enabled again.
    std::function<void()> OnRunEnded;

    // The after-conversion actions, run once the last task converted to its end.
    bool OpenFolderAfter = false;
    bool ShutDownAfter = false;
    std::function<void(const QString& folder)> OpenFolder;
    // Powers the machine off; injected so that nothing but the real program ever calls it.
    std::function<void()> PowerOff;

    // The texts of a progress report (exposed for tests).
    static ProgressView MakeView(const ProgressInfo& info, int taskCount, const QString& caption);

    // Main thread: the handling of one termination event (task -1: the end of the run), which
    // gives the same result whichever of the last task's event and the end arrives first.
    void HandleTerminate(const TerminateInfo& info);
    // For tests of the termination handling: a run of these rows that the engine never saw.
    void SimulateRun(std::vector<int> taskItemIndex);

private:
    // joined: further rows whose files become inputs of the same task (JoinRows).
    void BuildTask(int row, int code, QSet<QString>& takenNames,
                   const std::vector<int>& joined = {});
    void HandleProgress(const ProgressInfo& report);
    void RunAfterActionsWhenDue();

    ConvertEngine& engine_;
    ConversionList& list_;
    AppSettings& settings_;
    const ProfileCatalog& catalog_;
    Prompter& prompter_;
    std::vector<int> taskItemIndex_;
    // Per task: the most output time reported so far, so that the progress never goes back.
    std::vector<int64_t> shownDuration_;
    std::unique_ptr<ConversionOverlay> overlay_;
    bool running_ = false;
    bool lastTaskFinished_ = false;
    bool runEnded_ = false;
    bool actionsDone_ = false;
};

// The "priority" setting (0 idle, 1 normal, 2 lower, 3 lowest) as the engine's thread priority;
// false for any other value, which leaves the engine's priority as it was.
bool PriorityFromSetting(int value, ThreadPriority* priority);

}  // namespace kavel
