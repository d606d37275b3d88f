#include "engine/service/TranscoderTask.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <filesystem>

#include "engine/base/EngineLogger.h"
#include "engine/base/ErrorText.h"
#include "engine/base/FFmpegException.h"
#include "engine/base/FFmpegLoader.h"
#include "engine/base/FileNames.h"
#include "engine/base/LibraryLock.h"
#include "engine/base/MainThread.h"
#include "engine/base/TemporaryOutput.h"
#include "engine/options/OptionParser.h"
#include "engine/probe/MediaProbe.h"
#include "engine/transcoder/TranscoderHelpers.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

namespace kavel {

namespace {

// Step of the waits for a worker: short enough to notice the end at once, long enough not to spin.
constexpr auto StopWaitStep = std::chrono::milliseconds(20);

constexpr uint8_t AllPreviewFlags = Transcoder::PreviewWindowFlag | Transcoder::PreviewBitmapFlag;

int64_t SteadyMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void JoinOrDetach(std::thread& thread) {
    if (!thread.joinable()) {
        return;
    }
    if (thread.get_id() == std::this_thread::get_id()) {
        thread.detach();
    } else {
        thread.join();
    }
}

}  // namespace

TranscoderTask::TranscoderTask() {
    transcoder_.SetCheckpoint([this] { return Checkpoint(); });
    transcoder_.SetOnPreview([this](const PreviewPoint& point) { return OnPreviewPoint(point); });
    transcoder_.SetOnProgress([this](const ProgressReport& report) {
        if (callbacks_.Progress) {
            callbacks_.Progress(*this, runsFirstPass_ ? ShareOfTwoPasses(report, 2) : report);
        }
    });
}

// Two passes share the progress of the task: the first goes to half way, the second from there
// to the end, so that the progress never goes back.
ProgressReport TranscoderTask::ShareOfTwoPasses(ProgressReport report, int pass) {
    if (report.TotalDuration > 0) {
        const int64_t done = std::clamp<int64_t>(report.CurrentDuration, 0, report.TotalDuration);
        report.CurrentDuration = (pass == 2 ? report.TotalDuration / 2 : 0) + done / 2;
    }
    if (pass == 1) {
        // The first pass writes nothing, and its end is not the task's.
        report.TotalSize = 0;
        report.BitRate = 0;
        report.Final = false;
        if (report.FileIndex < 0) {
            report.FileIndex = 0;
        }
    }
    return report;
}

TranscoderTask::~TranscoderTask() {
    bool ran = true;
    {
        std::lock_guard lock(mutex_);
        ran = phase_ != Phase::Created;
        if (phase_ == Phase::Running) {
            stopRequested_ = true;
            transcoder_.RequestStop();
            paused_ = false;
            pauseRequested_ = false;
            wake_.notify_all();
        }
    }
    std::thread worker;
    std::thread reporter;
    {
        std::lock_guard lock(mutex_);
        worker = std::move(worker_);
        reporter = std::move(terminateReporter_);
    }
    const std::thread::id self = std::this_thread::get_id();
    if (worker.get_id() != self && reporter.get_id() != self) {
        WaitPumping([this] { return runDone_.load() && terminateDone_.load(); }, StopWaitStep);
    }
    JoinOrDetach(worker);
    JoinOrDetach(reporter);
    CloseProbes();
    RemovePassLogFolder();
    if (!ran) {
        // Freed before it ever ran: it created no file, only what checking it opened.
        transcoder_.Release();
    }
}

bool TranscoderTask::JoinEndedThreads() {
    std::thread worker;
    std::thread reporter;
    const std::thread::id self = std::this_thread::get_id();
    {
        std::lock_guard lock(mutex_);
        if (runDone_ && worker_.joinable() && worker_.get_id() != self) {
            worker = std::move(worker_);
        }
        if (terminateDone_ && terminateReporter_.joinable() &&
            terminateReporter_.get_id() != self) {
            reporter = std::move(terminateReporter_);
        }
    }
    // Both have made their last touch of the task; they are leaving or gone.
    if (worker.joinable()) {
        worker.join();
    }
    if (reporter.joinable()) {
        reporter.join();
    }
    std::lock_guard lock(mutex_);
    return !worker_.joinable() && !terminateReporter_.joinable();
}

void TranscoderTask::SetCallbacks(TaskCallbacks callbacks) {
    callbacks_ = std::move(callbacks);
}

void TranscoderTask::BindHook() {
    transcoder_.SetOnHook([this](const HookPoint& point) { return OnHookPoint(point); });
}

void TranscoderTask::AddInput(const std::string& fileName, InputOptions* record) {
    if (record != nullptr && record->FileName.empty()) {
        record->FileName = fileName;
    }
    InputOptions copy;
    if (record != nullptr) {
        copy = *record;
    } else {
        copy.FileName = fileName;
    }
    OpenFiles(OutputCreation::CheckOnly);
    // Described in the log once, when it is added, however often it is opened again; so are
    // the warnings of its options.
    transcoder_.SetDescribeInputs(true);
    std::vector<std::string> warnings;
    ApplyInput(copy, record != nullptr, fileName, &warnings);
    transcoder_.SetDescribeInputs(false);
    KeepOptionWarnings(warnings);
    inputRecords_.push_back(std::move(copy));
    inputFiles_.push_back({fileName, record != nullptr});
}

void TranscoderTask::ApplyInput(const InputOptions& record, bool recorded,
                                const std::string& fileName, std::vector<std::string>* warnings) {
    InputOptions copy = record;
    OptionParser parser(transcoder_.State(), transcoder_);
    ApplyInputRecord(parser, recorded ? &copy : nullptr, fileName);
    if (warnings)
        *warnings = parser.Warnings();
    // Converting from a start position writes only the rest of the file: progress is measured
    // against that rest, so it reaches 100 % at the end.
    const int64_t total = transcoder_.TotalDuration();
    if (copy.StartTime != NoTime && copy.StartTime > 0 && total > copy.StartTime)
        transcoder_.SetTotalDuration(total - copy.StartTime);
}

bool TranscoderTask::AddOutput(const std::string& fileName, OutputOptions* record,
                               std::string& errorText) {
    if (OutputCount() >= MaxOutputFiles) {
        errorText = FormatText("max output files %d reached", MaxOutputFiles);
        return false;
    }
    if (record != nullptr && record->FileName.empty()) {
        record->FileName = fileName;
    }
    OutputOptions copy;
    if (record != nullptr) {
        copy = *record;
    } else {
        copy.FileName = fileName;
    }
    std::vector<std::string> warnings;
    try {
        OpenFiles(OutputCreation::CheckOnly);
        ApplyOutput(copy, record != nullptr, fileName, &warnings);
    } catch (...) {
        errorText = CurrentErrorText();
        return false;
    }
    KeepOptionWarnings(warnings);
    outputRecords_.push_back(std::move(copy));
    outputFiles_.push_back({fileName, record != nullptr});
    std::lock_guard lock(filesMutex_);
    outputNames_.push_back(fileName);
    return true;
}

void TranscoderTask::ApplyOutput(const OutputOptions& record, bool recorded,
                                 const std::string& fileName, std::vector<std::string>* warnings) {
    OutputOptions copy = record;
    OptionParser parser(transcoder_.State(), transcoder_);
    ApplyOutputRecord(parser, recorded ? &copy : nullptr, fileName);
    if (warnings)
        *warnings = parser.Warnings();
    // A recording length is what the task will write, so it is the progress total.
    if (copy.Duration != NoTime && copy.Duration > 0)
        transcoder_.SetTotalDuration(copy.Duration);
    if (copy.CustomHook) {
        BindHook();
    }
}

void TranscoderTask::OpenFiles(OutputCreation mode) {
    if (filesOpen_) {
        return;
    }
    // Back to the state of a new task, with what the component set for it.
    transcoder_.Release();
    TranscoderState& state = transcoder_.State();
    if (LibrariesLoaded(EngineLibraries)) {
        state.Generic.Create();
    }
    state.Verbose = verbosity_;
    transcoder_.SetTotalDuration(-1);
    transcoder_.SetOutputCreation(mode);
    transcoder_.SetDescribeInputs(false);
    try {
        for (size_t i = 0; i < inputFiles_.size(); ++i) {
            ApplyInput(inputRecords_[i], inputFiles_[i].Recorded, inputFiles_[i].Name);
        }
        for (size_t i = 0; i < outputFiles_.size(); ++i) {
            std::string name = OutputFileName(static_cast<int>(i));
            if (mode == OutputCreation::Temporary) {
                // Reserved when the task was built; another program may have taken it since.
                struct stat info {};
                for (int attempt = 1; lstat(SystemFileName(name).c_str(), &info) == 0; ++attempt) {
                    const std::string next = NextOutputName(static_cast<int>(i), name, attempt);
                    if (next.empty()) {
                        throw FFmpegException(ErrorText(name, AVERROR(EEXIST)));
                    }
                    name = next;
                }
                std::lock_guard lock(filesMutex_);
                outputNames_[i] = name;
            }
            ApplyOutput(outputRecords_[i], outputFiles_[i].Recorded, name);
        }
    } catch (...) {
        RememberCreatedFiles();
        transcoder_.Release();
        throw;
    }
    filesOpen_ = true;
}

void TranscoderTask::KeepOptionWarnings(const std::vector<std::string>& warnings) {
    for (const std::string& warning : warnings) {
        LogText(llWarning, warning);
    }
    std::lock_guard lock(mutex_);
    optionWarnings_.insert(optionWarnings_.end(), warnings.begin(), warnings.end());
}

std::vector<JoinSegment> TranscoderTask::JoinSegments() const {
    std::lock_guard lock(mutex_);
    return joinSegments_;
}

std::vector<std::string> TranscoderTask::OptionWarnings() const {
    std::lock_guard lock(mutex_);
    return optionWarnings_;
}

std::string TranscoderTask::NextOutputName(int output, const std::string& taken, int attempt) {
    if (!callbacks_.OutputName) {
        return {};
    }
    return callbacks_.OutputName(*this, output, taken, attempt);
}

void TranscoderTask::ReleaseFiles() {
    std::lock_guard lock(mutex_);
    if (phase_ != Phase::Created || !filesOpen_) {
        return;
    }
    CloseProbes();
    for (auto& probe : probes_) {
        probe.reset();
    }
    transcoder_.Release();
    filesOpen_ = false;
}

bool TranscoderTask::FilesOpen() const {
    return filesOpen_;
}

std::string TranscoderTask::OutputFileName(int index) const {
    std::lock_guard lock(filesMutex_);
    return index >= 0 && static_cast<size_t>(index) < outputNames_.size()
               ? outputNames_[static_cast<size_t>(index)]
               : std::string();
}

void TranscoderTask::RememberCreatedFiles() {
    const auto& files = transcoder_.State().OutputFiles;
    std::lock_guard lock(filesMutex_);
    for (size_t i = 0; i < files.size(); ++i) {
        if (files[i].TemporaryName.empty()) {
            continue;  // a muxer that writes files of its own, or only checked
        }
        CreatedFile file;
        file.Temporary = files[i].TemporaryName;
        file.Output = static_cast<int>(i);
        struct stat info {};
        if (lstat(file.Temporary.c_str(), &info) != 0) {
            continue;
        }
        file.Device = info.st_dev;
        file.Inode = info.st_ino;
        createdFiles_.push_back(std::move(file));
    }
}

void TranscoderTask::SettleOutputFiles() {
    std::vector<CreatedFile> files;
    {
        std::lock_guard lock(filesMutex_);
        files.swap(createdFiles_);
    }
    for (const CreatedFile& file : files) {
        const std::string finalName = OutputFileName(file.Output);
        struct stat info {};
        // Only the file this run made is named or removed, never what replaced it.
        if (lstat(file.Temporary.c_str(), &info) != 0 || info.st_dev != file.Device ||
            info.st_ino != file.Inode) {
            if (!exception_) {
                RecordError("the output file " + finalName +
                            " is gone (removed while it was written)");
            }
            continue;
        }
        // A failed output is partial or empty; a stopped one is finished, unless it never got
        // anything.
        if (exception_ || (!finished_ && info.st_size == 0)) {
            if (unlink(file.Temporary.c_str()) != 0) {
                Log(llWarning, "Cannot remove %s: %s", file.Temporary.c_str(),
                    std::strerror(errno));
            }
            continue;
        }
        NameOutputFile(file.Temporary, file.Output);
    }
}

void TranscoderTask::NameOutputFile(const std::string& temporary, int output) {
    std::string name = OutputFileName(output);
    for (int attempt = 1;; ++attempt) {
        const int error = NameFinishedOutput(temporary, SystemFileName(name));
        if (error == 0) {
            std::lock_guard lock(filesMutex_);
            outputNames_[static_cast<size_t>(output)] = name;
            return;
        }
        std::string next;
        if (error == EEXIST) {
            next = NextOutputName(output, name, attempt);
        }
        if (next.empty()) {
            RecordError(FormatText("Cannot give the output its name %s: %s", name.c_str(),
                                   std::strerror(error)));
            unlink(temporary.c_str());
            return;
        }
        name = next;
    }
}

int TranscoderTask::InputCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(inputRecords_.size());
}

int TranscoderTask::OutputCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(outputRecords_.size());
}

kavel::MediaProbe* TranscoderTask::InputProbe(int inputIndex) {
    if (inputIndex < 0 || inputIndex >= MaxInputFiles) {
        return nullptr;
    }
    std::lock_guard lock(mutex_);
    auto& probe = probes_[static_cast<size_t>(inputIndex)];
    // Only a task that has not started yet has its inputs open on this thread's side.
    if (!probe && phase_ == Phase::Created && inputIndex < static_cast<int>(inputRecords_.size())) {
        try {
            OpenFiles(OutputCreation::CheckOnly);
        } catch (...) {
            LogText(llError, CurrentErrorText());
            return nullptr;
        }
        auto created = std::make_unique<kavel::MediaProbe>();
        created->Attach(
            transcoder_.State().InputFiles[static_cast<size_t>(inputIndex)].Context.get());
        probe = std::move(created);
    }
    return probe.get();
}

void TranscoderTask::CloseProbes() {
    // The probes only borrow the inputs' contexts, which the run is about to free.
    for (auto& probe : probes_) {
        if (probe) {
            probe->Close();
        }
    }
}

void TranscoderTask::SetPreviewFlags(uint8_t flags) {
    PreviewLock lock;
    transcoder_.SetPreviewFlags(flags);
}

void TranscoderTask::ClearPreviewFlag(uint8_t flag) {
    PreviewLock lock;
    transcoder_.SetPreviewFlags(static_cast<uint8_t>(transcoder_.PreviewFlags() & ~flag));
}

bool TranscoderTask::Start(bool threaded, ThreadPriority priority) {
    LogContext context(logPrefix_);
    std::unique_lock lock(mutex_);
    if (phase_ != Phase::Created) {
        return false;
    }
    const char* missing = nullptr;
    if (outputRecords_.empty()) {
        missing = "At least one output file must be specified";
    } else if (inputRecords_.empty()) {
        missing = "At least one input file must be specified";
    }
    if (missing != nullptr) {
        phase_ = Phase::Reporting;
        lock.unlock();
        CloseProbes();
        transcoder_.Release();
        filesOpen_ = false;
        RecordError(missing);  // logged at the always-shown level
        ReportTermination();
        return false;
    }
    phase_ = Phase::Running;
    threaded_ = threaded;
    stopRequested_ = false;
    finished_ = false;
    if (threaded) {
        runDone_ = false;
        worker_ = std::thread([this, priority] { RunOnWorker(priority); });
        return true;
    }
    lock.unlock();
    Run();
    return true;
}

void TranscoderTask::RunOnWorker(ThreadPriority priority) {
    LogContext context(logPrefix_);
    if (!ApplyThreadPriority(priority)) {
        Log(llDebug, "Thread priority %d not fully applied", static_cast<int>(priority));
    }
    Run();
    // Last touch of the task: whoever waits for the worker may free it from here on.
    runDone_ = true;
}

void TranscoderTask::Run() {
    finished_ = false;
    runStart_ = SteadyMicroseconds();
    // Each step runs even when the one before failed; the last error's text is the one kept.
    try {
        // A task paused or stopped before it began opens nothing until it goes on.
        if (!Checkpoint()) {
            OpenForRun();
        }
        PreparePassLogs();
        if (runsFirstPass_) {
            RunFirstPass();
        }
        if (!stopRequested_ && filesOpen_) {
            transcoder_.Transcode();
        }
    } catch (...) {
        RecordError(CurrentErrorText());
    }
    RemovePassLogFolder();
    finished_ = transcoder_.Finished();
    runTime_ = SteadyMicroseconds() - runStart_;
    {
        std::lock_guard lock(mutex_);
        joinSegments_ = transcoder_.JoinSegments();
    }
    try {
        CloseProbes();
    } catch (...) {
        RecordError(CurrentErrorText());
    }
    try {
        // Codecs still open after a failed transcode first, then files and option state.
        transcoder_.Release();
        filesOpen_ = false;
    } catch (...) {
        RecordError(CurrentErrorText());
    }
    try {
        SettleOutputFiles();
    } catch (...) {
        RecordError(CurrentErrorText());
    }
    try {
        ReportTermination();
    } catch (...) {
        RecordError(CurrentErrorText());
    }
}

void TranscoderTask::OpenForRun() {
    // What checking the task opened on the main thread is opened again with the files made.
    CloseProbes();
    transcoder_.Release();
    filesOpen_ = false;
    OpenFiles(OutputCreation::Temporary);
    RememberCreatedFiles();
}

void TranscoderTask::PreparePassLogs() {
    TranscoderState& state = transcoder_.State();
    // One pass, or no pictures to encode (passes are for the video encoders).
    if (state.Pass == 0 || transcoder_.VideoEncoderName().empty()) {
        return;
    }
    // A log the client named: the second pass reads what a first pass of the client's left
    // there, unless the task was asked to run both passes, the first into that log.
    if (!state.PassLogFilePrefix.empty()) {
        runsFirstPass_ = state.Pass == 2 && state.BothPasses;
        return;
    }
    std::string pattern = PassLogFolderTemplate(PassLogParentFolder());
    if (!mkdtemp(pattern.data())) {
        throw FFmpegException("Cannot create a folder for the pass logs: " +
                              std::string(std::strerror(errno)));
    }
    {
        std::lock_guard lock(mutex_);
        passFolder_ = pattern;
    }
    state.PassLogFilePrefix = pattern + "/pass";
    runsFirstPass_ = state.Pass == 2;
}

void TranscoderTask::RunFirstPass() {
    Transcoder first;
    TranscoderState& state = first.State();
    state.Generic.Create();
    state.Verbose = transcoder_.State().Verbose;
    first.SetThreadCount(transcoder_.ThreadCount());
    first.SetCheckpoint([this] { return Checkpoint(); });
    first.SetProgressInterval(transcoder_.ProgressInterval());
    first.SetOnProgress([this](const ProgressReport& report) {
        if (callbacks_.Progress) {
            callbacks_.Progress(*this, ShareOfTwoPasses(report, 1));
        }
    });
    OptionParser parser(state, first);
    for (InputOptions record : inputRecords_) {
        ApplyInputRecord(parser, &record, record.FileName);
    }
    // The null outputs create no file; their names only say what they are in the log.
    const std::string folder = PassLogFolder();
    const std::string nullName =
        folder.empty() ? transcoder_.State().PassLogFilePrefix + "-pass1-" : folder + "/pass1-";
    for (size_t i = 0; i < outputRecords_.size(); ++i) {
        OutputOptions record = outputRecords_[i];
        // Only the pictures' statistics matter, so nothing is written and no sound is made.
        record.FileFormat = "null";
        record.DisableAudio = true;
        record.DisableSubtitle = true;
        record.CustomHook = false;
        if (record.VideoCodec.empty() && i == 0) {
            record.VideoCodec = transcoder_.VideoEncoderName();
        }
        // The null output takes pictures at any rate; the encoder must see the very pictures
        // of the second pass (a fixed-rate output repeats or drops some), or the second finds
        // more pictures than its log holds.
        const AVFormatContext* second = transcoder_.State().OutputFiles[i].Get();
        if (record.VideoSyncMethod == -1 && second) {
            record.VideoSyncMethod = (second->oformat->flags & AVFMT_VARIABLE_FPS) ? 2 : 1;
        }
        record.ExtOptions += "<CRLF>pass=1<CRLF>vstats_file=";
        ApplyOutputRecord(parser, &record, nullName + std::to_string(i) + ".null");
    }
    state.PassLogFilePrefix = transcoder_.State().PassLogFilePrefix;
    LogText(llVerbose, "First pass");
    first.Transcode();
    first.Release();
    LogText(llVerbose, "Second pass");
}

void TranscoderTask::RemovePassLogFolder() {
    std::string folder;
    {
        std::lock_guard lock(mutex_);
        folder.swap(passFolder_);
    }
    if (folder.empty()) {
        return;
    }
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    if (error) {
        Log(llWarning, "Cannot remove %s: %s", folder.c_str(), error.message().c_str());
    }
}

std::string TranscoderTask::PassLogFolder() const {
    std::lock_guard lock(mutex_);
    return passFolder_;
}

int64_t TranscoderTask::RunTime() const {
    const int64_t start = runStart_;
    if (start == 0) {
        return 0;
    }
    const int64_t total = runTime_;
    return total >= 0 ? total : SteadyMicroseconds() - start;
}

void TranscoderTask::RecordError(const std::string& message) {
    LogText(llQuiet, message);
    std::lock_guard lock(mutex_);
    exceptionMsg_ = message;
    exception_ = true;
}

void TranscoderTask::ReportTermination() {
    {
        std::lock_guard lock(mutex_);
        phase_ = Phase::Terminated;
        paused_ = false;
        pauseRequested_ = false;
    }
    if (callbacks_.Terminate) {
        callbacks_.Terminate(*this);
    }
}

void TranscoderTask::Pause() {
    std::lock_guard lock(mutex_);
    // A task that has not started yet is paused too: it parks at its first checkpoint, so a
    // pause that comes between two files holds the next one until Resume.
    const bool pausable = (phase_ == Phase::Running && threaded_) || phase_ == Phase::Created;
    if (pausable && !stopRequested_) {
        paused_ = true;
        pauseRequested_ = true;
    }
}

void TranscoderTask::Resume() {
    std::lock_guard lock(mutex_);
    paused_ = false;
    pauseRequested_ = false;
    wake_.notify_all();
}

void TranscoderTask::Stop(bool wait) {
    bool waitable = wait;
    {
        std::lock_guard lock(mutex_);
        switch (phase_) {
            case Phase::Created:
                phase_ = Phase::Reporting;
                terminateDone_ = false;
                terminateReporter_ = std::thread([this] {
                    // Never to run: it created no file; what checking it opened is let go.
                    CloseProbes();
                    transcoder_.Release();
                    filesOpen_ = false;
                    ReportTermination();
                    terminateDone_ = true;
                });
                break;
            case Phase::Running:
                stopRequested_ = true;
                transcoder_.RequestStop();
                paused_ = false;
                pauseRequested_ = false;
                wake_.notify_all();
                break;
            case Phase::Reporting:
            case Phase::Terminated:
                break;
        }
        // A worker asking to stop itself must not wait for its own end.
        const std::thread::id self = std::this_thread::get_id();
        if (worker_.get_id() == self || terminateReporter_.get_id() == self) {
            waitable = false;
        }
    }
    if (waitable) {
        // Also waits for a worker that has reported but not yet left the component's termination
        // handling, so that a run stopped with wait has ended when this returns.
        WaitPumping([this] { return runDone_.load() && terminateDone_.load(); }, StopWaitStep);
    }
}

bool TranscoderTask::Running() const {
    std::lock_guard lock(mutex_);
    return phase_ == Phase::Running;
}

bool TranscoderTask::Terminated() const {
    std::lock_guard lock(mutex_);
    return phase_ == Phase::Terminated;
}

std::string TranscoderTask::ExceptionMsg() const {
    std::lock_guard lock(mutex_);
    return exceptionMsg_;
}

bool TranscoderTask::Checkpoint() {
    if (!pauseRequested_) {
        return stopRequested_;
    }
    std::unique_lock lock(mutex_);
    parked_ = true;
    wake_.wait(lock, [this] { return !paused_ || stopRequested_; });
    parked_ = false;
    return stopRequested_;
}

bool TranscoderTask::OnHookPoint(const HookPoint& point) {
    if (!callbacks_.Hook || point.Frame == nullptr) {
        return true;
    }
    // The client converts what it draws into through the painter: the whole picture for a
    // bitmap hook, only what a drawing changes otherwise.
    FramePainter painter(*point.Frame, hookConverter_, hookPicture_);
    TaskHookCall call;
    call.Painter = &painter;
    call.FrameNumber = point.FrameNumber;
    call.PTS = point.PTS;
    callbacks_.Hook(*this, call);
    if (!painter.Failure().empty()) {
        LogText(llError, painter.Failure());
        return false;
    }
    return !call.StopHook;
}

bool TranscoderTask::OnPreviewPoint(const PreviewPoint& point) {
    const uint8_t flags = transcoder_.PreviewFlags();
    if ((flags & AllPreviewFlags) == 0 || point.Frame == nullptr) {
        return (flags & AllPreviewFlags) != 0;
    }
    if ((flags & Transcoder::PreviewBitmapFlag) != 0 && callbacks_.Preview) {
        if (previewConverter_.ToBitmap(*point.Frame, previewPicture_)) {
            callbacks_.Preview(*this, previewPicture_, point.FrameNumber, point.PTS);
        } else {
            LogText(llError, "Cannot initialize the toRGB conversion context");
            ClearPreviewFlag(Transcoder::PreviewBitmapFlag);
        }
    } else if ((flags & Transcoder::PreviewWindowFlag) != 0) {
        if (!previewWindow_) {
            previewWindow_ = CreatePreviewWindow();
        }
        // No window to show in, a picture that does not convert, or a window the user closed.
        if (!previewWindow_ || !previewConverter_.ToBitmap(*point.Frame, previewPicture_) ||
            !previewWindow_->Show(previewPicture_, point.FrameNumber, point.PTS)) {
            ClearPreviewFlag(Transcoder::PreviewWindowFlag);
        }
    }
    return (transcoder_.PreviewFlags() & AllPreviewFlags) != 0;
}

}  // namespace kavel
