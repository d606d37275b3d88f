/*
 * Keeps a list of transcoding tasks and runs them either one after another on the calling thread
 * or several at once on their own threads. TranscoderList owns the tasks under its own mutex and
 * hands out indexes and raw pointers. ConvertEngine sets tasks up through AddTask, AddInput and
 * SetOutputFile, keeping only the last task touched (built_) with its files held open, and refuses
 * these calls while a run is on. StartTask begins a run, and each task's end comes back through
 * DoTerminate, which counts it and then starts the next task or ends the run with a final report
 * of index -1. The run's counters are shared under terminateMutex_, and threaded end reports are
 * delivered on their own threads, which take turns in report order.
 */
#include "engine/service/ConvertEngine.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include "engine/base/EngineLogger.h"
#include "engine/base/ErrorText.h"
#include "engine/base/FFmpegException.h"
#include "engine/base/FFmpegLoader.h"
#include "engine/base/FileNames.h"
#include "engine/base/LibraryLock.h"
#include "engine/base/MainThread.h"
#include "engine/probe/MediaProbe.h"
#include "engine/transcoder/TranscoderHelpers.h"

namespace kavel {

namespace {

// Floor of the progress interval; SetProgressInterval raises anything at or below it to it.
constexpr int MinProgressInterval = 100;  // milliseconds

}  // namespace

// ---- TranscoderList ----

int TranscoderList::Add(std::unique_ptr<TranscoderTask> task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    return static_cast<int>(tasks_.size()) - 1;
}

// Hands ownership to the caller and moves every later task down one index. A bad index throws
// std::out_of_range with the index in its text.
std::unique_ptr<TranscoderTask> TranscoderList::Extract(int index) {
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= static_cast<int>(tasks_.size())) {
        throw std::out_of_range(FormatText("List index out of bounds (%d)", index));
    }
    std::unique_ptr<TranscoderTask> task = std::move(tasks_[static_cast<size_t>(index)]);
    tasks_.erase(tasks_.begin() + index);
    return task;
}

std::vector<std::unique_ptr<TranscoderTask>> TranscoderList::ExtractAll() {
    std::lock_guard lock(mutex_);
    // Leaves the list empty and returns its tasks, so the caller destroys them after the lock is
    // released.
    return std::exchange(tasks_, {});
}

// The lock covers only the lookup. The reference stays usable as long as the task is not
// extracted.
TranscoderTask& TranscoderList::Get(int index) const {
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= static_cast<int>(tasks_.size())) {
        throw std::out_of_range(FormatText("List index out of bounds (%d)", index));
    }
    return *tasks_[static_cast<size_t>(index)];
}

// A linear search by address, giving -1 for a task no longer listed. Indexes shift after Extract,
// so each callback looks its task up anew.
int TranscoderList::IndexOf(const TranscoderTask* task) const {
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < tasks_.size(); ++i) {
        if (tasks_[i].get() == task) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int TranscoderList::Count() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(tasks_.size());
}

std::vector<TranscoderTask*> TranscoderList::Snapshot() const {
    std::lock_guard lock(mutex_);
    std::vector<TranscoderTask*> tasks;
    tasks.reserve(tasks_.size());
    for (const auto& task : tasks_) {
        tasks.push_back(task.get());
    }
    return tasks;
}

// The list changes only on the main thread, which is also the one calling these, so the
// snapshot stays valid while the tasks are acted on without the list's lock.
void TranscoderList::Pause() {
    for (TranscoderTask* task : Snapshot()) {
        task->Pause();
    }
}

void TranscoderList::Resume() {
    for (TranscoderTask* task : Snapshot()) {
        task->Resume();
    }
}

void TranscoderList::Stop(bool wait) {
    for (TranscoderTask* task : Snapshot()) {
        task->Stop(wait);
    }
}

// Sets or clears one bit and keeps the others, under PreviewLock. For example, flags 01 with flag
// 10 turned on give 11, and turned off give 01.
void TranscoderList::SetPreviewFlag(uint8_t flag, bool on) {
    PreviewLock lock;
    for (TranscoderTask* task : Snapshot()) {
        const uint8_t flags = task->PreviewFlags();
        task->SetPreviewFlags(static_cast<uint8_t>(on ? flags | flag : flags & ~flag));
    }
}

// ---- ConvertEngine ----

ConvertEngine::ConvertEngine() : mediaProbe_(std::make_unique<kavel::MediaProbe>()) {}

// Stops the tasks and waits for them, frees them, then joins every delivery thread, unfinished
// ones included, since those threads call back into this object.
ConvertEngine::~ConvertEngine() {
    Stop(true);
    tasks_.ExtractAll().clear();
    ReapDeliveries(true);
}

// The path is not used. On failure the loader's error text becomes LastErrMsg.
bool ConvertEngine::LoadLibraries(const std::string& /*path*/) {
    if (!kavel::LoadLibraries(EngineLibraries)) {
        SetLastErrMsg(LastLoadError());
        return false;
    }
    return true;
}

void ConvertEngine::RefuseWhileWorking(const char* method) const {
    if (working_) {
        throw FFmpegException(FormatText("Cannot %s while working.", method));
    }
}

void ConvertEngine::SetLastErrMsg(const std::string& text) {
    std::lock_guard lock(errorMutex_);
    lastErrMsg_ = text;
}

std::string ConvertEngine::LastErrMsg() const {
    std::lock_guard lock(errorMutex_);
    return lastErrMsg_;
}

// Each callback captures this, so the engine must outlive every task it binds. In a threaded run
// the tasks call these from their own threads.
void ConvertEngine::BindCallbacks(TranscoderTask& task) {
    TaskCallbacks callbacks;
    callbacks.Hook = [this](TranscoderTask& from, TaskHookCall& call) { DoCustomHook(from, call); };
    callbacks.Preview = [this](TranscoderTask& from, const kavel::Bitmap& picture, int frameNumber,
                               int64_t pts) { DoPreviewBitmap(from, picture, frameNumber, pts); };
    callbacks.Progress = [this](TranscoderTask& from, const ProgressReport& report) {
        DoProgress(from, report);
    };
    callbacks.Terminate = [this](TranscoderTask& from) { DoTerminate(from); };
    callbacks.OutputName = [this](TranscoderTask& from, int output, const std::string& taken,
                                  int attempt) {
        return DoOutputName(from, output, taken, attempt);
    };
    task.SetCallbacks(std::move(callbacks));
}

int ConvertEngine::AddTask(const std::string& fileName, InputOptions* record) {
    RefuseWhileWorking("AddTask");
    ReleaseBuilt();
    // The lines of the input's opening carry the index the task is going to get.
    LogContext context(TaskLogPrefix(tasks_.Count()));
    auto task = std::make_unique<TranscoderTask>();
    // Any exception while setting up or probing the first input frees the task and returns -1 with
    // its text. On success the task becomes the built one and is appended, so its index matches
    // the log prefix.
    try {
        task->SetVerbosity(Verbosity);
        uint8_t flags = 0;
        if (preview_) {
            flags |= Transcoder::PreviewWindowFlag;
        }
        if (previewBitmap_) {
            flags |= Transcoder::PreviewBitmapFlag;
        }
        task->SetPreviewFlags(flags);
        task->SetCodecThreads(codecThreads_);
        BindCallbacks(*task);
        task->AddInput(fileName, record);
        task->InputProbe(0);
    } catch (...) {
        SetLastErrMsg(CurrentErrorText());
        return -1;
    }
    built_ = task.get();
    return tasks_.Add(std::move(task));
}

// Keeps at most one task holding its files open: touching another task releases the previous one's
// files. A bad index throws std::out_of_range out of the calling method, outside its try.
TranscoderTask& ConvertEngine::Build(int taskIndex) {
    TranscoderTask& task = tasks_.Get(taskIndex);
    if (built_ != &task) {
        ReleaseBuilt();
        built_ = &task;
    }
    return task;
}

void ConvertEngine::ReleaseBuilt() {
    if (built_ != nullptr) {
        built_->ReleaseFiles();
        built_ = nullptr;
    }
}

bool ConvertEngine::AddInput(int taskIndex, const std::string& fileName, InputOptions* record) {
    RefuseWhileWorking("AddInput");
    LogContext context(TaskLogPrefix(taskIndex));
    TranscoderTask& task = Build(taskIndex);
    try {
        task.AddInput(fileName, record);
    } catch (...) {
        SetLastErrMsg(CurrentErrorText());
        return false;
    }
    return true;
}

bool ConvertEngine::SetOutputFile(int taskIndex, const std::string& fileName,
                                  OutputOptions* record) {
    RefuseWhileWorking("SetOutputFile");
    LogContext context(TaskLogPrefix(taskIndex));
    TranscoderTask& task = Build(taskIndex);
    std::string errorText;
    if (!task.AddOutput(fileName, record, errorText)) {
        SetLastErrMsg(errorText);
        return false;
    }
    return true;
}

void ConvertEngine::RemoveTask(int taskIndex) {
    RefuseWhileWorking("RemoveTask");
    // Freed outside the list's lock: a task in the middle of a report looks itself up.
    std::unique_ptr<TranscoderTask> task = tasks_.Extract(taskIndex);
    // The removed task must not stay built, or a later ReleaseBuilt would reach it after it is
    // freed. Later tasks' indexes drop by one.
    if (built_ == task.get()) {
        built_ = nullptr;
    }
    task.reset();
}

void ConvertEngine::ClearTasks() {
    // Allowed during a run once that run has ended (allDone_). Only the delivery threads that have
    // finished are joined here.
    if (working_ && !allDone_) {
        throw FFmpegException("Cannot ClearTasks while working.");
    }
    built_ = nullptr;
    tasks_.ExtractAll().clear();
    ReapDeliveries(false);
    SetLastErrMsg(std::string());
    ScopedProcessLock lock(terminateMutex_);
    ended_.clear();
    finishedCount_ = 0;
    nextIndex_ = -1;
    remaining_ = 0;
    // The peak stays for whoever reads it after the run.
    const int peak = peakRunningCount_;
    ResetRunningCount();
    peakRunningCount_ = peak;
    allDone_ = false;
    threaded_ = false;
    working_ = false;
}

void ConvertEngine::ResetRunningCount() {
    paused_ = false;
    heldStarts_ = 0;
    started_.clear();
    runningCount_ = 0;
    peakRunningCount_ = 0;
}

void ConvertEngine::StartTask(int threadCount) {
    RefuseWhileWorking("StartTask");
    ReleaseBuilt();
    ReapDeliveries(false);
    // A threadCount of zero or less runs the tasks one by one on the calling thread.
    const bool threaded = threadCount > 0;
    {
        // Held while the first tasks start, so a task that ends at once finds the run set up.
        ScopedProcessLock lock(terminateMutex_);
        finishedCount_ = 0;
        nextIndex_ = 0;
        remaining_ = tasks_.Count();
        ResetRunningCount();
        allDone_ = false;
        threaded_ = threaded;
        working_ = true;
        if (remaining_ == 0) {
            // Nothing to run: the run ends at once rather than never.
            EndRun();
            return;
        }
        if (threaded) {
            // Starts at most threadCount tasks. With 3 and five tasks, three start, and each end
            // starts one more until remaining_ reaches 0; with 3 and two tasks, only two start.
            for (int count = threadCount; count > 0 && remaining_ > 0; --count) {
                StartNext();
            }
            return;
        }
    }
    // Remaining is read again on each pass because a stop from a handler sets it to 0, which ends
    // the loop after the current task.
    while (Remaining() > 0) {
        StartNext();
    }
}

int ConvertEngine::Remaining() {
    ScopedProcessLock lock(terminateMutex_);
    return remaining_;
}

void ConvertEngine::StartNext() {
    TranscoderTask* task = nullptr;
    {
        ScopedProcessLock lock(terminateMutex_);
        if (remaining_ <= 0) {
            return;
        }
        --remaining_;
        task = &tasks_.Get(nextIndex_++);
        task->SetLogPrefix(TaskLogPrefix(nextIndex_ - 1));
        // The interval is multiplied by 1000, so the floor of 100 is passed as 100000. It and the
        // codec thread count are read at each start, so changes reach tasks that have not yet
        // started.
        task->SetProgressInterval(static_cast<int64_t>(progressInterval_) * 1000);
        task->SetCodecThreads(codecThreads_);
        if (threaded_) {
            // Threaded: the start belongs to the termination handling that asked for it.
            StartOrReport(*task, true);
            return;
        }
    }
    // Synchronous: the task runs here, without the terminate lock, so that a stop from one of
    // its handlers can still report the tasks that never ran.
    StartOrReport(*task, false);
}

void ConvertEngine::StartOrReport(TranscoderTask& task, bool threaded) {
    // A task reported in an earlier run (stopped before it ran) is counted again with its old
    // outcome, so that this run still ends.
    if (task.Terminated()) {
        DoTerminate(task);
        return;
    }
    {
        ScopedProcessLock lock(terminateMutex_);
        started_.push_back(&task);
        // runningCount_ counts tasks started and not yet reported; the peak keeps its highest
        // value, for example 2 when two tasks ran at once.
        peakRunningCount_ = std::max<int>(peakRunningCount_, ++runningCount_);
    }
    task.Start(threaded, threadPriority_);
}

void ConvertEngine::Pause() {
    // Only a threaded run in progress can pause. paused_ makes DoTerminate hold starts back
    // instead of making them.
    if (working_ && threaded_) {
        {
            ScopedProcessLock lock(terminateMutex_);
            paused_ = true;
        }
        tasks_.Pause();
    }
}

void ConvertEngine::Resume() {
    if (!working_ || !threaded_) {
        return;
    }
    int held = 0;
    {
        ScopedProcessLock lock(terminateMutex_);
        paused_ = false;
        // The held starts are taken and cleared under the lock, so each one is made exactly once.
        held = std::exchange(heldStarts_, 0);
    }
    tasks_.Resume();
    // The places of the tasks that ended during the pause go to the next ones now.
    for (; held > 0; --held) {
        StartNext();
    }
}

void ConvertEngine::Stop(bool wait) {
    {
        ScopedProcessLock lock(terminateMutex_);
        // With remaining_ at 0, neither DoTerminate nor StartTask's loop starts more tasks, and
        // with heldStarts_ cleared a later Resume starts none.
        remaining_ = 0;
        heldStarts_ = 0;
    }
    tasks_.Stop(wait);
}

kavel::MediaProbe* ConvertEngine::InputProbe(int taskIndex, int inputIndex) {
    // During a run the built task is not switched, because Build would release another task's
    // files.
    if (working_) {
        return tasks_.Get(taskIndex).InputProbe(inputIndex);
    }
    return Build(taskIndex).InputProbe(inputIndex);
}

void ConvertEngine::SetPreview(bool value) {
    // Without a window to show them in, previews asked for would silently show nothing.
    if (value && !PreviewWindowAvailable()) {
        throw FFmpegException(
            "Preview is not available: no preview window is installed; use PreviewBitmap and "
            "OnPreviewBitmap");
    }
    preview_ = value;
    tasks_.SetPreviewFlag(Transcoder::PreviewWindowFlag, value);
}

void ConvertEngine::SetPreviewBitmap(bool value) {
    previewBitmap_ = value;
    tasks_.SetPreviewFlag(Transcoder::PreviewBitmapFlag, value);
}

void ConvertEngine::SetProgressInterval(int milliseconds) {
    // For example, 50 becomes 100 and 250 stays as it is.
    progressInterval_ = milliseconds <= MinProgressInterval ? MinProgressInterval : milliseconds;
}

void ConvertEngine::DoCustomHook(TranscoderTask& task, TaskHookCall& call) {
    // OnDrawFrame wins when both handlers are set. One info object is reused for every call, so
    // hookMutex_ serializes tasks calling from their own threads, and the handler's StopHook is
    // copied back either way.
    if (!OnDrawFrame && !OnCustomHook) {
        return;
    }
    ScopedProcessLock lock(hookMutex_);
    if (OnDrawFrame) {
        drawFrameInfo_.TaskIndex = tasks_.IndexOf(&task);
        drawFrameInfo_.Painter = call.Painter;
        drawFrameInfo_.FrameNumber = call.FrameNumber;
        drawFrameInfo_.PTS = call.PTS;
        drawFrameInfo_.StopHook = call.StopHook;
        try {
            OnDrawFrame(*this, &drawFrameInfo_);
        } catch (...) {
            // Later frames are still offered.
            LogText(llError, "Error occurs OnDrawFrame: " + CurrentErrorText());
        }
        call.StopHook = drawFrameInfo_.StopHook;
        return;
    }
    // OnCustomHook needs a picture to edit; without one the frame is not offered. Update starts as
    // true, so the picture is written back unless the handler clears it.
    kavel::Bitmap* picture = call.Painter->Picture();
    if (picture == nullptr) {
        return;
    }
    hookInfo_.TaskIndex = tasks_.IndexOf(&task);
    hookInfo_.Bitmap = picture;
    hookInfo_.FrameNumber = call.FrameNumber;
    hookInfo_.PTS = call.PTS;
    hookInfo_.Update = true;
    hookInfo_.StopHook = call.StopHook;
    try {
        OnCustomHook(*this, &hookInfo_);
        if (hookInfo_.Update) {
            call.Painter->WritePicture();
        }
    } catch (...) {
        // The frame goes on unchanged; later frames are still offered.
        LogText(llError, "Error occurs OnCustomHook: " + CurrentErrorText());
    }
    call.StopHook = hookInfo_.StopHook;
}

void ConvertEngine::DoPreviewBitmap(TranscoderTask& task, const kavel::Bitmap& picture,
                                    int frameNumber, int64_t pts) {
    if (!OnPreviewBitmap) {
        return;
    }
    ScopedProcessLock lock(previewMutex_);
    // previewInfo_ is one object shared by all tasks; the lock keeps two tasks from filling it at
    // the same time.
    previewInfo_.TaskIndex = tasks_.IndexOf(&task);
    previewInfo_.Bitmap = &picture;
    previewInfo_.FrameNumber = frameNumber;
    previewInfo_.PTS = pts;
    if (triggerEventInMainThread_) {
        RunInMainThread([this] { OnPreviewBitmap(*this, previewInfo_); });
    } else {
        OnPreviewBitmap(*this, previewInfo_);
    }
}

void ConvertEngine::DoProgress(TranscoderTask& task, const ProgressReport& report) {
    if (!OnProgress) {
        return;
    }
    ScopedProcessLock lock(progressMutex_);
    progressInfo_.TaskIndex = tasks_.IndexOf(&task);
    progressInfo_.FileIndex = report.FileIndex;
    progressInfo_.FrameNumber = report.FrameNumber;
    progressInfo_.FPS = report.FPS;
    progressInfo_.Quality = report.Quality;
    progressInfo_.BitRate = report.BitRate;
    progressInfo_.TotalSize = report.TotalSize;
    progressInfo_.CurrentDuration = report.CurrentDuration;
    progressInfo_.TotalDuration = report.TotalDuration;
    progressInfo_.RunTime = task.RunTime();
    if (triggerEventInMainThread_) {
        RunInMainThread([this] { OnProgress(*this, &progressInfo_); });
    } else {
        OnProgress(*this, &progressInfo_);
    }
}

void ConvertEngine::DoTerminate(TranscoderTask& task) {
    ScopedProcessLock lock(terminateMutex_);
    const int index = tasks_.IndexOf(&task);
    if (index < 0) {
        // Removed from the list while its report was on the way: nobody is waiting for it.
        return;
    }
    if (OnTerminate) {
        terminateInfo_.TaskIndex = index;
        terminateInfo_.Finished = task.Finished();
        terminateInfo_.Exception = task.Exception();
        terminateInfo_.ExceptionMsg = task.ExceptionMsg();
        terminateInfo_.RunTime = task.RunTime();
        DeliverTerminate(terminateInfo_);
    }
    // Tasks that ended earlier are joined before this one is added, because this task's own thread
    // is still inside this report.
    JoinEndedThreads();
    ended_.push_back(&task);
    // Only a task started through StartOrReport is in started_. A task counted again with its old
    // outcome does not lower runningCount_.
    if (std::erase(started_, &task) > 0) {
        --runningCount_;
    }
    ++finishedCount_;
    // With nothing left to start, the run ends once every listed task has been counted, and
    // allDone_ limits EndRun to one call. Otherwise a threaded run starts the next task, or holds
    // the start for Resume while paused, and a synchronous run is moved on by StartTask's loop.
    // For example, three tasks ended one by one end the run at the third report.
    if (remaining_ < 1) {
        if (finishedCount_ >= tasks_.Count() && !allDone_) {
            EndRun();
        }
    } else if (threaded_ && paused_) {
        ++heldStarts_;
    } else if (threaded_) {
        StartNext();
    }
}

void ConvertEngine::JoinEndedThreads() {
    // An ended task's thread is gone or leaving; joining it gives back its stack, which a long
    // list would otherwise keep for each task until the list is cleared.
    std::erase_if(ended_, [](TranscoderTask* task) { return task->JoinEndedThreads(); });
}

std::string ConvertEngine::DoOutputName(TranscoderTask& task, int output, const std::string& taken,
                                        int attempt) {
    constexpr int MaxAttempts = 100;
    // After 100 attempts an empty name is returned.
    if (attempt >= MaxAttempts) {
        return {};
    }
    if (!OnOutputName) {
        // Without a handler the planned name gets a number, with attempt 0 giving number 1. An
        // output index outside the records falls back to the taken name; a negative one wraps to a
        // large value and falls back too.
        const std::vector<OutputOptions>& records = task.OutputRecords();
        const std::string& planned =
            static_cast<size_t>(output) < records.size() ? records[output].FileName : taken;
        return NumberedFileName(planned, attempt + 1);
    }
    ScopedProcessLock lock(nameMutex_);
    OutputNameInfo info;
    info.TaskIndex = tasks_.IndexOf(&task);
    info.OutputIndex = output;
    info.Taken = taken;
    info.Attempt = attempt;
    // A handler's exception is logged and gives an empty name instead of being passed into the
    // task.
    try {
        return OnOutputName(*this, info);
    } catch (...) {
        LogText(llError, "Error occurs OnOutputName: " + CurrentErrorText());
        return {};
    }
}

// The end of the run is reported as TaskIndex -1, finished, with no exception and no run time.
// Callers hold terminateMutex_.
void ConvertEngine::EndRun() {
    if (OnTerminate) {
        terminateInfo_.TaskIndex = -1;
        terminateInfo_.Finished = true;
        terminateInfo_.Exception = false;
        terminateInfo_.ExceptionMsg.clear();
        terminateInfo_.RunTime = 0;
        DeliverTerminate(terminateInfo_);
    }
    allDone_ = true;
}

void ConvertEngine::CallOnTerminate(const TerminateInfo& info) {
    // The handler's lines belong to the task it is told about; the end of the run to none.
    LogContext context(info.TaskIndex >= 0 ? TaskLogPrefix(info.TaskIndex) : std::string());
    try {
        OnTerminate(*this, info);
    } catch (...) {
        LogText(llError, "Error occurs OnTerminate: " + CurrentErrorText());
    }
}

void ConvertEngine::DeliverTerminate(const TerminateInfo& info) {
    // Without threads the handler runs inline, inside the caller's terminate lock.
    if (!threaded_) {
        CallOnTerminate(info);
        return;
    }
    // Finished delivery threads are joined first, so the list stays short over a long run.
    ReapDeliveries(false);
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(deliveryMutex_);
    // Tickets are taken in report order under deliveryMutex_: with tickets 5, 6 and 7 queued,
    // ticket 7 waits until 5 and 6 have been served.
    const uint64_t ticket = nextTicket_++;
    // info is captured by copy, so the next report can refill terminateInfo_ while this one waits
    // its turn.
    std::thread thread([this, info, ticket, done] {
        // Each event has its own thread, but they take turns, so the events of a run arrive in
        // the order the tasks were reported and the end of the run comes last.
        {
            std::unique_lock turn(deliveryMutex_);
            deliveryTurn_.wait(turn, [&] { return servedTicket_ == ticket; });
        }
        CallOnTerminate(info);
        {
            std::lock_guard turn(deliveryMutex_);
            ++servedTicket_;
        }
        // notify_all wakes every waiting delivery, because only the one holding the next ticket
        // may go on.
        deliveryTurn_.notify_all();
        *done = true;
    });
    deliveries_.push_back({std::move(thread), std::move(done)});
}

void ConvertEngine::ReapDeliveries(bool all) {
    // Deliveries are taken out under the lock but waited for outside it, since their threads need
    // deliveryMutex_ to take their turn. With all set to false only the finished ones are taken;
    // with true, unfinished ones are waited for as well.
    std::vector<Delivery> ended;
    {
        std::lock_guard lock(deliveryMutex_);
        for (auto it = deliveries_.begin(); it != deliveries_.end();) {
            if (all || *it->Done) {
                ended.push_back(std::move(*it));
                it = deliveries_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (Delivery& delivery : ended) {
        // A handler may be handing work to the main thread; keep delivering while it finishes.
        WaitPumping([&] { return delivery.Done->load(); });
        delivery.Thread.join();
    }
}

}  // namespace kavel
