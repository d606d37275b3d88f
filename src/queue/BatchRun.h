#pragma once

#include "engine/service/ConvertEngine.h"
#include "queue/FilesAtOnce.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <vector>

namespace kavel {

class AppSettings;
class ConversionList;
class ConversionOverlay;
class MediaProbe;
struct ListRow;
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

// The after-conversion actions that a run decided on once its last file converted to its end;
// the front end carries them out after Finish, the folder first.
struct AfterActions {
    bool OpenFolder = false;
    QString Folder;
    bool PowerOff = false;
};

// The batch run: turns every checked row of the list into one engine task with the current
// profile, starts the engine, follows its progress and termination events, and decides the
// after-conversion actions. A task holds no file until it runs (see ConvertEngine); the run
// reserves each output's name, so that no two rows get the same one and the row's
// "Destination File" shows it from the start, and follows the engine when another program has
// taken a name meanwhile (the row then shows the next free name). Before the tasks are built,
// the temporary files that a program of ours killed while writing left in the output folder
// are removed. It knows no window: a front end commits what its windows hold
// (a typed frame size) and stops its preview before Start, and follows the run through its
// signals. Each row's "Progress" column and failure reason are set on the list, which announces
// the change. Main thread, except that termination events may be handed to HandleTerminate from
// any thread (they are carried over to the main thread).
//
// States: Idle -> Start -> Running -> (the engine's end-of-run event) -> Idle. The front end
// waits while Running() delivering main-thread calls, then calls Finish().
class BatchRun : public QObject {
    Q_OBJECT

public:
    BatchRun(ConvertEngine& engine, ConversionList& list, AppSettings& settings,
             const ProfileCatalog& catalog, Prompter& prompter);
    ~BatchRun();

    // Builds and starts the tasks; false when nothing was started (no checked row, or no row
    // could be opened). Rows whose file cannot be opened are skipped, all named in one message
    // before the run starts. Errors of
    // the job builder and of the settings file propagate; the tasks built so far are then freed
    // with the output files they had made, so the engine holds no task and the folder no file. jobs
    // is the number of files converted at the same time, or Automatic (see FilesAtOnce.h),
    // which chooses once the tasks are built.
    static constexpr int Automatic = files_at_once::Automatic;
    bool Start(int jobs = 1);
    // How many files this run converts at once (from Start on), and why when Automatic chose.
    int FilesAtOnce() const { return filesAtOnce_; }
    const std::string& FilesAtOnceReason() const { return filesAtOnceReason_; }
    // The video work of the run's largest pictures, which Automatic goes by.
    const FileWorkload& Workload() const { return workload_; }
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
    // The rows whose files went into task k, in order: the task's own row, then for a join
    // the rows joined after it.
    std::vector<int> TaskRows(int task) const;

    ConvertEngine& Engine() { return engine_; }

    // A zoom for every row of this run in place of the profile's "parazoom" (empty: none).
    QString ZoomOverride;
    // An HDR choice for every row of this run in place of the profile's "paraHdr" ("keep" or
    // "convert to SDR"; empty: none).
    QString HdrOverride;
    // Extended options text added after the job builder's to every task's output and input
    // records (one option a line: name=value), so that any engine option can be given.
    std::string ExtraOutputOptions;
    std::string ExtraInputOptions;
    // Every checked row becomes an input of one task, written one after another into a single
    // output named after the first row; that task is the first row's.
    bool JoinRows = false;

    // The after-conversion actions asked for; read when the last task converts to its end.
    bool OpenFolderAfter = false;
    bool ShutDownAfter = false;
    // What this run decided to do after its last file (nothing until then, and after a run
    // whose last file did not convert to its end).
    const AfterActions& DueActions() const { return dueActions_; }

    // The texts of a progress report (exposed for tests).
    static ProgressView MakeView(const ProgressInfo& info, int taskCount, const QString& caption);

    // Main thread: the handling of one termination event (task -1: the end of the run), which
    // gives the same result whichever of the last task's event and the end arrives first.
    void HandleTerminate(const TerminateInfo& info);
    // For tests of the termination handling: a run of these rows that the engine never saw.
    void SimulateRun(std::vector<int> taskItemIndex);

signals:
    // Every progress report, after the row's "Progress" column was updated.
    void Progress(const kavel::ProgressView& view);
    // A task ended (row position, whether it converted to its end, the error text if any). The
    // row's "Progress" already says "100%" (and the row is no longer checked), "Failed" (with
    // the reason in FailReason) or "Cancelled" (with "partial output, 3 s of 10 s" in FailReason
    // when a shorter output was kept).
    void TaskEnded(int task, int row, const kavel::TerminateInfo& info);
    // A checked row became no task (it cannot be opened, or has nothing the profile makes). Its
    // "Progress" already says "Failed" with the reason in FailReason.
    void RowSkipped(int row);
    // An option the run passes on was not used as given (a profile's own setting replaced one
    // of the extended options): the row and the engine's warning. Emitted while Start builds
    // the row's task.
    void OptionWarning(int row, const QString& text);
    // The whole run ended.
    void RunEnded();

private:
    // joined: further rows whose files become inputs of the same task (JoinRows).
    void BuildTask(int row, int code, const std::vector<int>& joined = {});
    void NoteWorkload(const OutputOptions& output, MediaProbe& probe);
    // The next free name for a task's output whose name was found taken; main thread.
    std::string NextOutputName(int task, const std::string& taken);
    void ShowDestination(int task, const QString& destination);
    void HandleProgress(const ProgressInfo& report);
    void RunAfterActionsWhenDue();
    QString WhyNotWhole(int task, const ListRow& item) const;
    // A join's end: each part's row says what happened to its file (joined whole, cut short,
    // stopped part way, never started); the task's outcome names a part that was cut short.
    void SettleJoinedParts(int task, TerminateInfo& outcome);
    QString RefusedText() const;
    QString PartialText(int task, const ListRow& item) const;

    // A checked row that became no task at Start: "open" or "convert", its file and why.
    struct Refusal {
        QString What;
        QString File;
        QString Reason;
    };

    ConvertEngine& engine_;
    ConversionList& list_;
    AppSettings& settings_;
    const ProfileCatalog& catalog_;
    Prompter& prompter_;
    std::vector<int> taskItemIndex_;
    // The names this run gave or holds for its outputs, and per task where they come from.
    QSet<QString> reservedNames_;
    struct NamePlan {
        QString Folder;  // ends with "/"
        QString Source;
        QString Suffix;
    };
    std::vector<NamePlan> namePlans_;
    // Per task: the most output time reported so far, so that the progress never goes back.
    std::vector<int64_t> shownDuration_;
    // Per task: the length its output should reach (microseconds), -1 when unknown.
    std::vector<int64_t> expectedLength_;
    // Per task: the chosen tracks its job left out and why, the row's reason once it converted.
    std::vector<QString> trackNotes_;
    // Per task: the rows of its files and the length each should give (-1: unknown); one
    // entry for a task of one file.
    struct TaskPart {
        int Row = -1;
        int64_t Expected = -1;
    };
    std::vector<std::vector<TaskPart>> taskParts_;
    std::vector<Refusal> refused_;
    std::unique_ptr<ConversionOverlay> overlay_;
    bool running_ = false;
    bool lastTaskFinished_ = false;
    bool runEnded_ = false;
    bool actionsDone_ = false;
    bool checkOutputs_ = true;
    AfterActions dueActions_;
    int filesAtOnce_ = 1;
    std::string filesAtOnceReason_;
    FileWorkload workload_;
};

// The "priority" setting (0 idle, 1 normal, 2 lower, 3 lowest) as the engine's thread priority;
// false for any other value, which leaves the engine's priority as it was.
bool PriorityFromSetting(int value, ThreadPriority* priority);

}  // namespace kavel
