/*
 * Runs one file at a time through a PlaybackContext that is shared under contextMutex_ and counted
 * by liveContexts_ until its last holder destroys it. Open starts SDL's audio, opens the context,
 * attaches the probe and raises OnFileOpen, then starts the event thread once per player and a
 * play thread for each file. The play thread hands each display event to the context under
 * playerLock_ until the context asks to quit or is gone; it then shuts SDL down, sets psStop and
 * sets playThreadIdle_. State and position reports travel through ring_ to the event thread, which
 * runs the handlers. Every wait on the main thread keeps delivering synchronised calls.
 */
#include "player/MediaPlayer.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "engine/base/FFmpegLoader.h"
#include "engine/base/MainThread.h"
#include "player/PlaybackContext.h"
#include "player/PlayerLog.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace kavel {

namespace {

// Positions closer than this to the last reported one are not reported again.
constexpr int64_t PositionStep = 10000;
// WaitForEnd counts a pass each time it takes playerLock_, after waiting up to 100 ms for the play
// thread; pass starts at 1, so the close is forced on the 20th counted pass (about two seconds),
// or the 10th while the context is still reading.
constexpr int ForcedClosePasses = 20;
constexpr int ForcedClosePassesWhileReading = 10;

// Takes the lock within wait, trying every millisecond. Not a timed lock: that waits in
// pthread_mutex_clocklock, which the thread sanitizer does not follow, so it would then take
// the unlock for one of a mutex nobody locked.
bool LockWithin(std::unique_lock<std::timed_mutex>& lock, std::chrono::milliseconds wait) {
    // Polls try_lock once a millisecond until the deadline; with a 100 ms wait that is about a
    // hundred tries before giving up with the lock not held.
    const auto until = std::chrono::steady_clock::now() + wait;
    while (!lock.try_lock()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The static local's initialiser runs once per process, however many players are built, and
// registers a query that pairs the SDL major version compiled against with the one running.
void RegisterSdlVersion() {
    static const bool registered = [] {
        SetLibraryVersionQuery(libSDL, [] {
            SDL_version running{};
            SDL_GetVersion(&running);
            return LibraryVersion{SDL_MAJOR_VERSION, running.major};
        });
        return true;
    }();
    (void)registered;
}

// Chooses the driver through SDL's hint rather than the environment: nothing is remembered about
// the device between opens (one that failed is simply tried again), and no thread writes the
// environment while others may read it. adDefault drops our override, so SDL reads
// SDL_AUDIODRIVER of the environment as it stands at this open.
void SelectAudioDriver(AudioDriver driver) {
    // Two driver values name an SDL driver through an override hint; any other value resets the
    // hint so SDL decides at init.
    const char* name = nullptr;
    if (driver == adDirectSound) {
        name = "pulseaudio";
    } else if (driver == adWaveOut) {
        name = "alsa";
    }
    if (name) {
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, name, SDL_HINT_OVERRIDE);
    } else {
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    }
}

// Waits up to timeout for event; a main thread keeps delivering synchronised calls meanwhile.
bool WaitEventPumping(const ManualResetEvent& event, std::chrono::milliseconds timeout) {
    // Off the main thread this is a plain wait. On it, each turn delivers pending calls for at
    // most 5 ms and then waits 1 ms, so the event is checked about every 6 ms and the deadline is
    // met within that.
    MainThreadSynchronizer& synchronizer = CurrentSynchronizer();
    if (!synchronizer.IsMainThread()) {
        return event.WaitFor(timeout);
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (event.IsSet()) {
            return true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        synchronizer.DeliverPending(std::min(left, std::chrono::milliseconds(5)));
        event.WaitFor(std::chrono::milliseconds(1));
    }
}

}  // namespace

MediaPlayer::MediaPlayer() {
    RegisterSdlVersion();
}

// Handlers are cleared before stopping, so the psStop that Stop produces and any queued position
// reach no handler, because Deliver looks handlers up when it runs. The event thread is stopped by
// flag and wake, and waited for while pumping, since it may be blocked in RunInMainThread for this
// thread; only then is it joined.
MediaPlayer::~MediaPlayer() {
    {
        std::lock_guard lock(handlersMutex_);
        onPosition_ = nullptr;
        onState_ = nullptr;
        onHook_ = nullptr;
    }
    Stop(true);
    if (eventThread_.joinable()) {
        eventThreadStop_ = true;
        ring_.Wake();
        WaitPumping([this] { return eventThreadDone_.load(); });
        eventThread_.join();
    }
    probe_.Close();
}

bool MediaPlayer::LibrariesLoaded() const {
    return kavel::LibrariesLoaded(PlayerLibraries);
}

bool MediaPlayer::LoadLibraries(const std::string& folder) {
    (void)folder;
    if (kavel::LoadLibraries(PlayerLibraries)) {
        return true;
    }
    SetLastErrorMessage(LastLoadError());
    return false;
}

void MediaPlayer::SetAspectRatio(float value) {
    // An unchanged value posts nothing; a change posts AspectChanged only while a file is open.
    if (value == aspectRatio_) {
        return;
    }
    aspectRatio_ = value;
    if (Current()) {
        displayEvents_.Post({DisplayEventType::AspectChanged});
    }
}

void MediaPlayer::SetAudioVolume(int value) {
    // SDL_MIX_MAXVOLUME is 128, so 200 becomes 128 and -5 becomes 0.
    audioVolume_ = std::clamp(value, 0, SDL_MIX_MAXVOLUME);
}

void MediaPlayer::SetOnFileOpen(FileOpenEvent handler) {
    std::lock_guard lock(handlersMutex_);
    onFileOpen_ = std::move(handler);
}

void MediaPlayer::SetOnHook(HookEvent handler) {
    std::lock_guard lock(handlersMutex_);
    onHook_ = std::move(handler);
}

void MediaPlayer::SetOnPosition(PositionEvent handler) {
    std::lock_guard lock(handlersMutex_);
    onPosition_ = std::move(handler);
}

void MediaPlayer::SetOnState(PlayStateEvent handler) {
    std::lock_guard lock(handlersMutex_);
    onState_ = std::move(handler);
}

std::string MediaPlayer::LastErrorMessage() const {
    std::lock_guard lock(errorMutex_);
    return lastErrorMessage_;
}

void MediaPlayer::SetLastErrorMessage(const std::string& message) {
    std::lock_guard lock(errorMutex_);
    lastErrorMessage_ = message;
}

// Logs and stores the message and returns false, so a caller can return its result directly.
bool MediaPlayer::Fail(const std::string& message) {
    PlayerLogText(*this, llError, message);
    SetLastErrorMessage(message);
    return false;
}

void MediaPlayer::CurrentScreenSize(int& width, int& height) const {
    width = screenWidth_;
    height = screenHeight_;
}

void MediaPlayer::SetScreenSize(int width, int height) {
    screenWidth_ = width;
    screenHeight_ = height;
}

std::shared_ptr<PlaybackContext> MediaPlayer::Current() const {
    std::lock_guard lock(contextMutex_);
    return context_;
}

bool MediaPlayer::StartSdl() {
    // The hint must be set before SDL_InitSubSystem, which is where SDL chooses the driver.
    SelectAudioDriver(audioDriver_);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        // No sound device (or no sound server): the pictures still play, without sound.
        PlayerLog(*this, llWarning, "Could not initialize SDL with ScreenHandle(%u): %s",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(surface_)), SDL_GetError());
        return false;
    }
    // Set only on success, so ShutdownSdl quits only a subsystem this player started.
    sdlStarted_ = true;
    const char* driver = SDL_GetCurrentAudioDriver();
    PlayerLog(*this, llDebug, "using audio driver: %s", driver ? driver : "(none)");
    return true;
}

void MediaPlayer::ShutdownSdl() {
    // exchange lets the play thread, Stop and WaitForEnd all call this; only the first caller that
    // finds it started quits the subsystem.
    if (sdlStarted_.exchange(false)) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

bool MediaPlayer::Open(const std::string& fileName, VideoSurface* surface, bool openPaused) {
    if (!LibrariesLoaded()) {
        return Fail("libav or libsdl not loaded.");
    }
    // Ends the previous file, its play thread and SDL before SDL is started again for this one.
    Stop(true);

    surface_ = surface;
    const bool sound = StartSdl();
    if (disableDisplay_) {
        disableVideo_ = true;
    }
    displayEvents_.Clear();
    ResetFileState();
    // Both events start set, so a wait made before any seek or picture returns at once.
    seekDone_.Set();
    pictureQueued_.Set();

    PlaybackSettings settings;
    settings.DisableAudio = disableAudio_ || !sound;
    settings.DisableVideo = disableVideo_;
    settings.DisableDisplay = disableDisplay_;
    settings.FrameWidth = frameWidth_;
    settings.FrameHeight = frameHeight_;
    settings.OpenPaused = openPaused;
    std::unique_ptr<PlaybackContext> opened =
        PlaybackContext::Open(*this, displayEvents_, fileName, settings);
    if (opened) {
        ++liveContexts_;
    }
    // The count drops only once the context is completely closed.
    std::shared_ptr<PlaybackContext> context(opened.release(), [this](PlaybackContext* closing) {
        if (closing) {
            delete closing;
            --liveContexts_;
        }
    });
    if (!context) {
        ResetFileState();
        ShutdownSdl();
        surface_ = nullptr;
        return false;
    }
    {
        std::lock_guard lock(contextMutex_);
        context_ = context;
    }
    fileName_ = fileName;
    // A probe that cannot attach is only logged; probeAttached_ stays false, so DetachProbe does
    // nothing for this file.
    try {
        probe_.Attach(context->Format());
        probeAttached_ = true;
    } catch (const std::exception& error) {
        PlayerLogText(*this, llError, error.what());
    }

    // The handler gets the sizes by reference and may change them; if either is still 0
    // afterwards, both are taken from the surface's client area.
    int screenWidth = screenWidth_;
    int screenHeight = screenHeight_;
    FileOpenEvent onFileOpen;
    {
        std::lock_guard lock(handlersMutex_);
        onFileOpen = onFileOpen_;
    }
    if (onFileOpen) {
        const int64_t duration = context->ImageSequence() ? 0 : context->Duration();
        const int frameWidth = context->HasVideo() ? context->VideoWidth() : -1;
        const int frameHeight = context->HasVideo() ? context->VideoHeight() : -1;
        CallHandler([&] {
            onFileOpen(*this, duration, frameWidth, frameHeight, screenWidth, screenHeight);
        });
    }
    if (surface_ && (screenWidth == 0 || screenHeight == 0)) {
        surface_->ClientSize(screenWidth, screenHeight);
    }
    screenWidth_ = screenWidth;
    screenHeight_ = screenHeight;

    // The event thread outlives the file and serves every later Open until the destructor stops
    // it.
    if (!eventThread_.joinable()) {
        eventThreadStop_ = false;
        eventThreadDone_ = false;
        eventThread_ = std::thread(&MediaPlayer::EventThread, this);
    }
    // Reset before the thread starts, so a WaitForEnd or JoinPlayThread that follows waits for
    // this thread rather than finding the last file's event set.
    playThreadIdle_.Reset();
    // Playing from here on, before the play thread runs: a Pause right after Open must not be
    // overwritten by a late psPlay.
    SetState(psPlay);
    playThread_ = std::thread(&MediaPlayer::PlayThread, this);
    return true;
}

void MediaPlayer::ResetFileState() {
    // -1 means no position has been computed for the new file yet.
    position_ = -1;
    stepped_ = false;
    std::lock_guard lock(positionMutex_);
    positionReported_ = false;
    lastReportedPosition_ = 0;
    seeking_ = false;
}

void MediaPlayer::DetachProbe() {
    // Only the first caller closes the probe; the close runs on the main thread, whichever thread
    // asks.
    if (!probeAttached_.exchange(false)) {
        return;
    }
    RunInMainThread([this] { probe_.Close(); });
}

void MediaPlayer::CloseContext() {
    std::shared_ptr<PlaybackContext> closing;
    {
        // Swapped out under the lock so Current() returns null from here on, while the context
        // itself is released outside the lock.
        std::lock_guard lock(contextMutex_);
        closing.swap(context_);
    }
    closing.reset();
    // An operation on the main thread may hold the context a moment longer and close it then;
    // SDL must not be shut down before its audio device is closed.
    WaitPumping([this] { return liveContexts_ == 0; }, std::chrono::milliseconds(1));
    ResetFileState();
}

void MediaPlayer::Stop(bool waitForEnd) {
    if (std::shared_ptr<PlaybackContext> context = Current()) {
        // Forget the demuxer here, so that closing it never needs this thread.
        DetachProbe();
        // A paused context is resumed before Quit is posted, and this thread's reference is
        // dropped, so the play thread ends up holding the last one.
        if (context->Paused()) {
            context->TogglePause();
        }
        context.reset();
        displayEvents_.Post({DisplayEventType::Quit});
    }
    if (waitForEnd) {
        WaitForEnd();
        JoinPlayThread();
        ShutdownSdl();
        surface_ = nullptr;
    }
}

// Leaves when the play thread is idle or no file is open. A pass counts only when playerLock_ is
// taken within 100 ms, so time spent inside HandleEvent does not advance the forced close. Each
// counted pass below the limit posts another Quit.
void MediaPlayer::WaitForEnd() {
    int pass = 1;
    for (;;) {
        if (WaitEventPumping(playThreadIdle_, std::chrono::milliseconds(100))) {
            return;
        }
        if (IsMainThread()) {
            CurrentSynchronizer().DeliverPending();
        }
        if (!Current()) {
            return;
        }
        std::unique_lock lock(playerLock_, std::defer_lock);
        if (!LockWithin(lock, std::chrono::milliseconds(100))) {
            continue;
        }
        ++pass;
        std::shared_ptr<PlaybackContext> context = Current();
        const bool reading = context && context->Reading();
        context.reset();
        // reading comes from the context sampled under playerLock_, so the play thread is not
        // handling an event while the file is closed here.
        if (pass > ForcedClosePasses || (pass > ForcedClosePassesWhileReading && reading)) {
            PlayerLogText(*this, llWarning,
                          "the play thread did not end in time; closing the file");
            CloseContext();
            ShutdownSdl();
            // The play thread finds nothing open and leaves its loop.
            displayEvents_.Post({DisplayEventType::Quit});
            return;
        }
        displayEvents_.Post({DisplayEventType::Quit});
    }
}

void MediaPlayer::JoinPlayThread() {
    if (!playThread_.joinable()) {
        return;
    }
    // Waits while pumping before joining, so the main thread is not stuck in join while the play
    // thread waits for a call the main thread must deliver.
    WaitPumping([this] { return playThreadIdle_.IsSet(); });
    playThread_.join();
}

void MediaPlayer::PlayThread() {
    for (;;) {
        const DisplayEvent event = displayEvents_.Wait();
        // Held for the whole event, so WaitForEnd's forced close never runs in the middle of one.
        std::lock_guard lock(playerLock_);
        std::shared_ptr<PlaybackContext> context = Current();
        if (!context) {
            break;
        }
        bool quit = false;
        try {
            quit = !context->HandleEvent(event);
        } catch (const std::exception& error) {
            PlayerLogText(*this, llFatal, std::string("PlayThread Exception: ") + error.what());
            quit = true;
        }
        if (quit) {
            // The thread's own reference is dropped first; kept, it would hold liveContexts_ above
            // zero while CloseContext waits for zero.
            context.reset();
            CloseContext();
            break;
        }
    }
    ShutdownSdl();
    SetState(psStop);
    playThreadIdle_.Set();
}

void MediaPlayer::EventThread() {
    // Drains every queued event, checking the stop flag between events, then sleeps until more
    // arrive or a second passes.
    while (!eventThreadStop_) {
        PlayerEvent event;
        while (!eventThreadStop_ && ring_.Take(event)) {
            Deliver(event);
        }
        ring_.WaitPending(std::chrono::milliseconds(1000));
    }
    eventThreadDone_ = true;
}

void MediaPlayer::CallHandler(const std::function<void()>& call) {
    try {
        // Runs on the main thread when asked and not already there; an exception from a handler is
        // logged and goes no further.
        if (triggerEventInMainThread_ && !IsMainThread()) {
            RunInMainThread(call);
        } else {
            call();
        }
    } catch (const std::exception& error) {
        PlayerLogText(*this, llError,
                      std::string("Error occurs in a player event handler: ") + error.what());
    } catch (...) {
        PlayerLogText(*this, llError, "Error occurs in a player event handler");
    }
}

void MediaPlayer::Deliver(const PlayerEvent& event) {
    // The handler is looked up where it runs, so that one cleared meanwhile (the destructor
    // clears them) is no longer called.
    switch (event.Kind) {
        case PlayerEventKind::Position:
            CallHandler([&] {
                PositionEvent handler;
                {
                    std::lock_guard lock(handlersMutex_);
                    handler = onPosition_;
                }
                if (handler) {
                    handler(*this, event.PTS);
                }
            });
            break;
        case PlayerEventKind::State:
            CallHandler([&] {
                PlayStateEvent handler;
                {
                    std::lock_guard lock(handlersMutex_);
                    handler = onState_;
                }
                if (handler) {
                    handler(*this, event.State);
                }
            });
            break;
        // Only a marker that delivery has reached the stop; it calls no handler.
        case PlayerEventKind::EndOfDelivery:
            break;
    }
}

void MediaPlayer::SetState(PlayState state) {
    // Stored before posting, so State() already shows the new state when a handler runs. With no
    // state handler, only psStop posts anything.
    state_ = state;
    bool hasHandler;
    {
        std::lock_guard lock(handlersMutex_);
        hasHandler = static_cast<bool>(onState_);
    }
    if (hasHandler) {
        ring_.Post({PlayerEventKind::State, state, 0});
    } else if (state == psStop) {
        ring_.Post({PlayerEventKind::EndOfDelivery, state, 0});
    }
}

void MediaPlayer::UpdatePosition(PlaybackContext& context) {
    // Positions are microseconds from the start. Video rounds its clock and audio truncates it; a
    // file with neither reports nothing.
    if (context.ImageSequence()) {
        return;
    }
    const int64_t start = context.StartTime();
    const int64_t duration = context.Duration();
    int64_t position;
    if (context.HasVideo()) {
        position = std::llround(context.VideoClock() * 1000000.0) - start;
    } else if (context.HasAudio()) {
        position = static_cast<int64_t>(context.AudioClock() * 1000000.0) - start;
        const int64_t audioDuration = context.AudioDuration();
        // A sound that ends before its container reports the container's end.
        if (audioDuration > 0 && position >= audioDuration && position < duration) {
            position = duration;
        }
    } else {
        return;
    }
    bool report = false;
    {
        std::lock_guard lock(positionMutex_);
        // Zeroing the last report at the end forces the end out: last 59,995,000 and end
        // 60,000,000 differ by only 5,000, which would be skipped. An end already reported is not
        // reset, so it is not posted twice.
        if (duration > 0 && position >= duration) {
            position = duration;
            if (!positionReported_ || position != lastReportedPosition_) {
                positionReported_ = true;
                lastReportedPosition_ = 0;
            }
        }
        position_ = position;
        // PositionStep is 10,000 microseconds: after 1,000,000, a position of 1,008,000 is held
        // back and 1,012,000 is reported.
        if (!positionReported_ || std::llabs(position - lastReportedPosition_) > PositionStep) {
            positionReported_ = true;
            lastReportedPosition_ = position;
            report = true;
        }
    }
    if (report) {
        bool hasHandler;
        {
            std::lock_guard lock(handlersMutex_);
            hasHandler = static_cast<bool>(onPosition_);
        }
        if (hasHandler) {
            ring_.Post({PlayerEventKind::Position, psPlay, position});
        }
    }
    // psEnd is skipped for live capture and while paused after a step. Without video it is set
    // directly; with video, ClaimEndReport lets only one caller set it.
    if (!context.LiveCapture() && context.Ended() && !context.EndReported() &&
        !(stepped_ && context.Paused())) {
        if (!context.HasVideo()) {
            SetState(psEnd);
        } else if (context.ClaimEndReport()) {
            SetState(psEnd);
        }
    }
}

void MediaPlayer::Pause() {
    std::shared_ptr<PlaybackContext> context = Current();
    // Does nothing without a file or when already paused, so no second psPause is raised.
    if (!context || context->Paused()) {
        return;
    }
    context->TogglePause();
    SetState(psPause);
}

void MediaPlayer::Resume() {
    std::shared_ptr<PlaybackContext> context = Current();
    if (!context || !context->Paused()) {
        return;
    }
    context->TogglePause();
    // Cleared so that reaching the end is announced again once playing resumes.
    stepped_ = false;
    SetState(psResume);
}

bool MediaPlayer::Step(bool forward, bool wait) {
    std::shared_ptr<PlaybackContext> context = Current();
    if (!context || !context->HasVideo() || !context->Paused()) {
        return false;
    }
    // The context numbers each step and returns 0 when it refuses; the number is then compared
    // with StepShown to see this step on show.
    const int step = context->RequestStep(forward);
    if (step == 0) {
        return false;
    }
    stepped_ = true;
    if (!wait) {
        return true;
    }
    // Decoding from a far key picture of a large file takes a while; a step that never shows
    // (the file closed meanwhile) gives up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    WaitPumping(
        [&] {
            return context->StepShown() == step || !Current() ||
                   std::chrono::steady_clock::now() > deadline;
        },
        std::chrono::milliseconds(1));
    // The position is the picture's at once, for whoever reads it next (the trim editor's start
    // and end keys do).
    if (context->StepShown() == step) {
        position_ = std::llround(context->VideoClock() * 1000000.0) - context->StartTime();
    }
    return true;
}

// seeking_ is raised and seekDone_ reset before the request, so a wait made at once cannot see the
// last seek's signal.
void MediaPlayer::RequestSeek(int64_t target, int64_t hint, int flags, bool wait) {
    std::shared_ptr<PlaybackContext> context = Current();
    if (!context) {
        return;
    }
    seeking_ = true;
    seekDone_.Reset();
    if (!context->RequestSeek(target, hint, flags)) {
        return;
    }
    if (!wait) {
        return;
    }
    const bool video = context->HasVideo();
    // Released before waiting so this wait does not hold a file that closes meanwhile; done gives
    // up once nothing is open.
    context.reset();
    auto done = [this](ManualResetEvent& event) {
        while (!WaitEventPumping(event, std::chrono::milliseconds(100))) {
            if (!Current()) {
                return false;
            }
        }
        return true;
    };
    // The picture event is awaited only for video and only after the seek finished.
    if (done(seekDone_) && video) {
        done(pictureQueued_);
    }
}

void MediaPlayer::Seek(int64_t position, uint8_t seekFlags, bool wait) {
    std::shared_ptr<PlaybackContext> context = Current();
    if (!context) {
        return;
    }
    stepped_ = false;
    // A byte offset goes through unchanged, with no clamp to the duration and no start time added.
    if (seekFlags & AVSEEK_FLAG_BYTE) {
        RequestSeek(position, 0, seekFlags, wait);
        return;
    }
    // Clamped to the duration, then moved by the container's start time: position 5,000,000 with
    // start_time 1,400,000 gives target 6,400,000. hint is 1 at or before the start, else 0.
    int64_t target = position;
    if (context->Duration() > 0 && target > context->Duration()) {
        target = context->Duration();
    }
    if (context->Format() && context->Format()->start_time != AV_NOPTS_VALUE) {
        target += context->Format()->start_time;
    }
    RequestSeek(target, position <= 0 ? 1 : 0, seekFlags, wait);
}

void MediaPlayer::SeekBy(double delta, uint8_t seekFlags, bool wait) {
    std::shared_ptr<PlaybackContext> context = Current();
    if (!context) {
        return;
    }
    if (seekFlags & AVSEEK_FLAG_BYTE) {
        const int64_t bitRate = context->BitRate();
        // Bytes for delta seconds: 10 s at 800,000 bit/s is 1,000,000 bytes; with no known bit
        // rate 180,000 bytes a second are assumed.
        const double bytes = bitRate > 0 ? delta * bitRate / 8.0 : delta * 180000.0;
        RequestSeek(context->BytePosition() + static_cast<int64_t>(bytes), 0, seekFlags, wait);
        return;
    }
    // Paused, the sound's clock stands where the sound stopped (a seek made meanwhile leaves it
    // behind); the picture on show is where the user is.
    const double from =
        context->Paused() && context->HasVideo() ? context->VideoClock() : context->MasterClock();
    // An absolute target in microseconds; the hint passed is delta in microseconds.
    const int64_t target = static_cast<int64_t>((from + delta) * 1000000.0);
    RequestSeek(target, static_cast<int64_t>(delta * 1000000.0), seekFlags, wait);
}

void MediaPlayer::SurfaceResized(int width, int height) {
    // Posts only while a file is open; with none, there is nothing to redraw.
    if (Current()) {
        displayEvents_.Post({DisplayEventType::Resized, width, height});
    }
}

void MediaPlayer::SurfaceExposed() {
    if (Current()) {
        displayEvents_.Post({DisplayEventType::Exposed});
    }
}

void MediaPlayer::PictureHook(const AVFrame& picture, AVFrame& overlay, int64_t ptsUS) {
    // Nothing is converted unless Hook is set and a handler exists.
    if (!hook_) {
        return;
    }
    HookEvent handler;
    {
        std::lock_guard lock(handlersMutex_);
        handler = onHook_;
    }
    if (!handler) {
        return;
    }
    if (!hookConverter_.ToBitmap(picture, hookBitmap_)) {
        PlayerLogText(*this, llError, "Cannot initialize the toRGB conversion context");
        return;
    }
    // When the handler throws, overlay is left unwritten, so the picture keeps what was decoded.
    try {
        handler(*this, hookBitmap_, ptsUS);
    } catch (const std::exception& error) {
        PlayerLogText(*this, llError, std::string("Error occurs OnHook: ") + error.what());
        return;
    } catch (...) {
        PlayerLogText(*this, llError, "Error occurs OnHook: unknown exception");
        return;
    }
    if (!hookConverter_.FromBitmap(hookBitmap_, overlay)) {
        PlayerLogText(*this, llError, "Cannot initialize the fromRGB conversion context");
    }
}

const Bitmap& MediaPlayer::CurrentFrame() {
    // Same grab, with the time discarded.
    int64_t pts;
    return CurrentFrame(pts);
}

const Bitmap& MediaPlayer::CurrentFrame(int64_t& pts) {
    pts = -1;
    std::shared_ptr<PlaybackContext> context = Current();
    if (!context || !context->HasVideo()) {
        grabBitmap_.Resize(0, 0);
        return grabBitmap_;
    }
    // Sized to the video and zeroed, so a failed grab returns black. Rows are copied clipped to
    // both sizes: a 1920 x 1088 grab into a 1920 x 1080 bitmap copies 1080 rows.
    grabBitmap_.Resize(context->VideoWidth(), context->VideoHeight());
    std::memset(grabBitmap_.Data(), 0,
                static_cast<size_t>(grabBitmap_.Stride()) * grabBitmap_.Height());
    double ptsSeconds = 0;
    if (!context->GrabPicture(grabConverter_, grabPicture_, ptsSeconds)) {
        return grabBitmap_;
    }
    pts = std::llround(ptsSeconds * 1000000.0) - context->StartTime();
    const int width = std::min(grabPicture_.Width(), grabBitmap_.Width());
    const int height = std::min(grabPicture_.Height(), grabBitmap_.Height());
    for (int y = 0; y < height; ++y) {
        std::memcpy(grabBitmap_.Row(y), grabPicture_.Row(y),
                    static_cast<size_t>(width) * Bitmap::BytesPerPixel);
    }
    return grabBitmap_;
}

}  // namespace kavel
