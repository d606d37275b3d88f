#pragma once

// One conversion task of the engine component: a transcoder with the copies of its option
// records, the probes of its inputs, and the task model around the transcode (start, run on a
// worker thread or in the caller's, pause, stop, termination report).
//
// Task states: Created (inputs and outputs being added) -> Running (Start) -> Terminated (the
// termination was reported). A task is started once; Start on a Running or Terminated task does
// nothing. A task that is stopped before it ever ran is reported from a short-lived thread of
// its own.
//
// Files: a task holds open files only while it is built and while it runs, so that a list of
// a thousand tasks waits without a descriptor or a decoder of its own. AddInput opens the input
// (to read what it holds, which AddOutput checks the outputs against); AddOutput creates no
// file, it refuses a name that already holds a directory entry. ReleaseFiles lets a task that
// waits close what it opened; it opens everything again from its records when it is built on,
// asked for an input's probe, or run.
//
// Output files: the run creates each output file exclusively under a temporary name beside its
// destination (TemporaryOutputName, which says what it is and which process writes it) and
// gives it its name once written (NameFinishedOutput): when the task converted to its end, or
// was stopped after writing something (the valid shorter output of a cancel). Nothing that
// holds the name is replaced: a name another program took since the task was built, found when
// the run starts or when it names the file, is exchanged for the one the OutputName callback
// gives (by default the next numbered name). A failed task, or a stopped one that wrote
// nothing, removes its temporary files. All this happens before the termination is reported.
//
// Two passes: a task whose options ask for pass 2 without naming a pass log ("passlogfile"), or
// that asks for both passes ("passes=2"), runs the first pass itself, into a null output, before
// its own; with "pass=2" and a named log it reads what a first pass of the client's left there.
// A task that asks for a pass without naming a log keeps it in a folder of its own
// (PassLogFolderTemplate). That folder is removed when the task ends, however it ends, so tasks
// running side by side never share a log; a process killed meanwhile leaves it to the next
// clean-up (RemoveAbandonedPassLogFolders). The task's progress goes to half way during the
// first pass and on to the end during the second.
//
// Threads: AddInput, AddOutput, Start, Pause, Resume and Stop are called by the component on the
// main thread (Start also from a worker ending its own task, which starts the next one). The
// callbacks are called on the thread that runs the task, the terminate callback on the thread
// that ended it.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/ThreadPriority.h"
#include "engine/options/OptionRecords.h"
#include "engine/picture/Bitmap.h"
#include "engine/picture/FrameConverter.h"
#include "engine/service/PreviewWindow.h"
#include "engine/transcoder/Transcoder.h"

namespace kavel {

class MediaProbe;
class TranscoderTask;

// What the hook callback gets and gives back for one decoded video frame.
struct TaskHookCall {
    // The frame, drawn into through a PictureDrawing or as a whole 24-bit picture.
    FramePainter* Painter = nullptr;
    int FrameNumber = 0;
    int64_t PTS = 0;        // microseconds
    bool StopHook = false;  // in/out: stop calling the hook for the rest of the task
};

// The client callbacks of a task, bound by the component that owns it. Each may be empty.
struct TaskCallbacks {
    std::function<void(TranscoderTask& task, TaskHookCall& call)> Hook;
    std::function<void(TranscoderTask& task, const Bitmap& picture, int frameNumber, int64_t pts)>
        Preview;
    std::function<void(TranscoderTask& task, const ProgressReport& report)> Progress;
    std::function<void(TranscoderTask& task)> Terminate;
    // The name to try for output `output` after `taken` was found taken (attempt 1, 2, ...);
    // empty to give up, which fails the task. Without it a taken name fails the task.
    std::function<std::string(TranscoderTask& task, int output, const std::string& taken,
                              int attempt)>
        OutputName;
};

class TranscoderTask {
public:
    TranscoderTask();
    // Stops a running task and waits for it, and waits for a termination report in flight.
    // A task that never ran is not reported.
    ~TranscoderTask();
    TranscoderTask(const TranscoderTask&) = delete;
    TranscoderTask& operator=(const TranscoderTask&) = delete;

    Transcoder& Engine() { return transcoder_; }

    // Binds the hook, preview, progress and terminate callbacks. The hook is only offered frames
    // once BindHook has been called (an output asked for it).
    void SetCallbacks(TaskCallbacks callbacks);
    void BindHook();

    // Applies the input record (a copy is kept; record->FileName is filled from fileName when
    // empty) and opens the input, first opening again what ReleaseFiles closed. Throws
    // FFmpegException with the reason; on failure the task must be discarded.
    void AddInput(const std::string& fileName, InputOptions* record);
    // Applies the output record and sets the output up against the inputs, without creating
    // its file: a name that holds a directory entry is refused ("<name>: File exists").
    // Returns false with the reason in errorText; the task then stays as it was, without the
    // new output. "max output files %d reached" once the task holds 20 outputs.
    bool AddOutput(const std::string& fileName, OutputOptions* record, std::string& errorText);
    // While the task waits to run: closes its files and frees what opening them made (probes
    // handed out before become invalid). Nothing once the task started.
    void ReleaseFiles();
    bool FilesOpen() const;
    // The option state's "Verbose" of the task, kept when its files are opened again.
    void SetVerbosity(int verbosity) { verbosity_ = verbosity; }
    // The name of output `index`: as it was added, or as the run named the file. Any thread.
    std::string OutputFileName(int index) const;
    // Joins the worker, or the thread that reported a task that never ran, once it has ended
    // (not from that thread itself), so that an ended task keeps no thread's stack. True when
    // no thread of the task is left to join.
    bool JoinEndedThreads();

    // The warnings of the options of its inputs and outputs, found when they were added (they
    // are in the log too): options of a text that a record's own setting replaced. Any thread.
    std::vector<std::string> OptionWarnings() const;

    int InputCount() const;
    int OutputCount() const;
    const std::vector<InputOptions>& InputRecords() const { return inputRecords_; }
    const std::vector<OutputOptions>& OutputRecords() const { return outputRecords_; }

    // The probe of an input, created on first use (opening the task's files again when they
    // were released); nullptr for an index outside the inputs or when they cannot be opened.
    // It describes the input until the task's files are released (ReleaseFiles, or its run),
    // and is empty after that.
    kavel::MediaProbe* InputProbe(int inputIndex);

    void SetPreviewFlags(uint8_t flags);
    uint8_t PreviewFlags() const { return transcoder_.PreviewFlags(); }
    void SetProgressInterval(int64_t microseconds) {
        transcoder_.SetProgressInterval(microseconds);
    }
    void SetCodecThreads(int count) { transcoder_.SetThreadCount(count); }
    // What the task's log lines start with (see LogContext), from Start to its end; set it
    // before Start.
    void SetLogPrefix(std::string prefix) { logPrefix_ = std::move(prefix); }

    // Starts the task. Threaded: on a new worker thread at priority, returning at once.
    // Otherwise: runs it to its end in the calling thread. Returns false (and does nothing) when
    // the task was already started or reported. A task without an input or an output is not run:
    // it is reported at once with Exception set.
    bool Start(bool threaded, ThreadPriority priority);
    // Threaded runs only: the worker parks at its next check point until Resume or Stop; a task
    // not started yet parks at its first one.
    void Pause();
    void Resume();
    // Running: asks the loop to stop (a parked worker wakes up); with wait, returns once the
    // worker has finished, delivering main-thread calls meanwhile when called on the main
    // thread. Never started: reports the task from a thread of its own; with wait, returns once
    // it was reported. Already reported: nothing.
    void Stop(bool wait);

    bool Running() const;
    bool Terminated() const;
    bool StopRequested() const { return stopRequested_; }
    // Valid once the task was reported.
    bool Finished() const { return finished_; }
    // Microseconds the task has been running (its transcode, wall clock): so far while it
    // runs, its whole run time once it ended, 0 when it never ran. Any thread.
    int64_t RunTime() const;
    bool Exception() const { return exception_; }
    std::string ExceptionMsg() const;
    // The worker is parked in a pause (for the component's callers and tests).
    bool Parked() const { return parked_; }
    // A join's record of each input (see Transcoder::JoinSegments), once the task was
    // reported; empty for other tasks. Any thread.
    std::vector<JoinSegment> JoinSegments() const;
    // The task's own pass log folder while it runs (empty when it has none).
    std::string PassLogFolder() const;

private:
    enum class Phase { Created, Running, Reporting, Terminated };

    void Run();
    void RunOnWorker(ThreadPriority priority);
    void ReportTermination();
    void RecordError(const std::string& message);
    void CloseProbes();
    // Opens the inputs and outputs from the records, outputs made as mode says; nothing when
    // they are open. For the run (Temporary), a destination that holds an entry by now is
    // exchanged first (NextOutputName). Throws with the reason, leaving nothing open.
    void OpenFiles(OutputCreation mode);
    // warnings, when given, receives the parser's warnings.
    void ApplyInput(const InputOptions& record, bool recorded, const std::string& fileName,
                    std::vector<std::string>* warnings = nullptr);
    void ApplyOutput(const OutputOptions& record, bool recorded, const std::string& fileName,
                     std::vector<std::string>* warnings = nullptr);
    // Logs the warnings of a file just added and keeps them for OptionWarnings.
    void KeepOptionWarnings(const std::vector<std::string>& warnings);
    // The name the OutputName callback gives, or empty.
    std::string NextOutputName(int output, const std::string& taken, int attempt);
    void RememberCreatedFiles();
    // After the run: names the finished temporary files, or removes them (see the top).
    void SettleOutputFiles();
    void OpenForRun();
    void NameOutputFile(const std::string& temporary, int output);
    // Two passes: the task's own log folder when it needs one; the first pass when the task
    // runs it; the folder's removal.
    void PreparePassLogs();
    void RunFirstPass();
    void RemovePassLogFolder();
    static ProgressReport ShareOfTwoPasses(ProgressReport report, int pass);

    // Transcoder callbacks, on the thread that runs the task.
    bool OnHookPoint(const HookPoint& point);
    bool OnPreviewPoint(const PreviewPoint& point);
    bool Checkpoint();
    void ClearPreviewFlag(uint8_t flag);

    Transcoder transcoder_;
    TaskCallbacks callbacks_;
    std::string logPrefix_;
    std::vector<InputOptions> inputRecords_;
    std::vector<OutputOptions> outputRecords_;
    // Per input and output: the name it was added with and whether a record came with it, so
    // that opening it again applies it as it was first applied.
    struct AddedFile {
        std::string Name;
        bool Recorded = false;
    };
    std::vector<AddedFile> inputFiles_;
    std::vector<AddedFile> outputFiles_;
    int verbosity_ = 1;
    // The transcoder holds the opened files: main thread while Created, then the run's thread.
    std::atomic<bool> filesOpen_{false};
    std::array<std::unique_ptr<kavel::MediaProbe>, MaxInputFiles> probes_;

    mutable std::mutex mutex_;  // guards phase_, exceptionMsg_, paused_ and the threads below
    std::condition_variable wake_;
    Phase phase_ = Phase::Created;
    bool threaded_ = false;
    bool paused_ = false;
    std::atomic<bool> pauseRequested_{false};
    std::atomic<bool> parked_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> exception_{false};
    std::atomic<int64_t> runStart_{0};  // steady clock, microseconds; 0 = not started
    std::atomic<int64_t> runTime_{-1};  // -1 while running
    std::string exceptionMsg_;
    std::vector<std::string> optionWarnings_;  // guarded by mutex_
    std::vector<JoinSegment> joinSegments_;    // guarded by mutex_
    std::string passFolder_;                   // guarded by mutex_
    bool runsFirstPass_ = false;               // used on the thread that runs the task

    // The temporary files the run created, with their identity, for SettleOutputFiles.
    struct CreatedFile {
        std::string Temporary;  // as the system's file calls take it
        int Output = 0;
        uint64_t Device = 0;
        uint64_t Inode = 0;
    };
    mutable std::mutex filesMutex_;  // guards createdFiles_ and outputNames_
    std::vector<CreatedFile> createdFiles_;
    std::vector<std::string> outputNames_;  // per output, its current name

    std::thread worker_;
    std::atomic<bool> runDone_{true};
    std::thread terminateReporter_;
    std::atomic<bool> terminateDone_{true};

    // Hook and preview pictures, used on the thread that runs the task.
    Bitmap hookPicture_;
    FrameConverter hookConverter_;
    Bitmap previewPicture_;
    FrameConverter previewConverter_;
    std::unique_ptr<PreviewWindow> previewWindow_;
};

}  // namespace kavel
