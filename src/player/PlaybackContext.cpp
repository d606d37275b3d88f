// Opening and closing a playback, the main thread's pause and seek requests, and the clocks.

#include "player/PlaybackContext.h"

#include <chrono>
#include <cmath>
#include <new>
#include <system_error>

#include "engine/base/MainThread.h"
#include "player/PlaybackTime.h"
#include "player/PlayerLog.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace kavel {

PlaybackContext::PlaybackContext(PlaybackHost& host, DisplayEventQueue& events,
                                 const std::string& fileName, const PlaybackSettings& settings)
    : host_(host),
      events_(events),
      fileName_(fileName),
      settings_(settings),
      audio_(host, audioQueue_, paused_, waveform_) {}

std::unique_ptr<PlaybackContext> PlaybackContext::Open(PlaybackHost& host,
                                                       DisplayEventQueue& events,
                                                       const std::string& fileName,
                                                       const PlaybackSettings& settings) {
    std::unique_ptr<PlaybackContext> context;
    try {
        context.reset(new PlaybackContext(host, events, fileName, settings));
    } catch (const std::bad_alloc&) {
        host.SetLastErrorMessage("av_mallocz() failed.");
        PlayerLogText(host, llError, "av_mallocz() failed.");
        return nullptr;
    }
    if (settings.OpenPaused) {
        context->paused_ = true;
        context->afterOpenCount_ = 1;
    }
    try {
        context->readThread_ = std::thread(&PlaybackContext::ReadThread, context.get());
    } catch (const std::system_error&) {
        host.SetLastErrorMessage("SDL_CreateThread() failed.");
        PlayerLogText(host, llError, "SDL_CreateThread() failed.");
        return nullptr;
    }
    PlaybackContext* raw = context.get();
    WaitPumping([raw] { return raw->openStatus_ != OpenStatus::Opening; });
    if (context->openStatus_ != OpenStatus::Opened) {
        // The destructor waits for the read thread, which has already cleaned up.
        return nullptr;
    }
    if (!context->HasVideo() && !settings.DisableDisplay) {
        context->waveform_ = true;
    }
    try {
        context->refreshThread_ = std::thread(&PlaybackContext::RefreshThread, context.get());
    } catch (const std::system_error&) {
        host.SetLastErrorMessage("SDL_CreateThread() failed.");
        PlayerLogText(host, llError, "SDL_CreateThread() failed.");
        return nullptr;
    }
    return context;
}

PlaybackContext::~PlaybackContext() {
    abort_ = true;
    // The read thread closes the streams, which wakes and waits for the decoder threads. Any of
    // them may be handing a log line to the main thread meanwhile, so a main thread keeps
    // delivering while it waits.
    if (readThread_.joinable()) {
        WaitPumping([this] { return readDone_.load(); });
        readThread_.join();
    }
    if (refreshThread_.joinable()) {
        WaitPumping([this] { return refreshDone_.load(); });
        refreshThread_.join();
    }
}

int64_t PlaybackContext::BitRate() const {
    return format_ ? format_->bit_rate : 0;
}

int64_t PlaybackContext::BytePosition() const {
    const int64_t position = currentPosition_;
    if (position >= 0) {
        return position;
    }
    return format_ && format_->pb ? avio_tell(format_->pb) : 0;
}

void PlaybackContext::TogglePause() {
    if (!host_.SeekDoneEvent().WaitFor(std::chrono::milliseconds(250))) {
        host_.SeekDoneEvent().Set();
    }
    if (paused_) {
        const double now = PlaybackNow();
        {
            std::lock_guard lock(pictureMutex_);
            frameTimer_ += now + ptsDrift_ - currentPts_;
        }
        if (readPauseResult_ != AVERROR(ENOSYS)) {
            currentPts_ = ptsDrift_ + now;
        }
        ptsDrift_ = currentPts_ - now;
        paused_ = false;
    } else {
        if (HasVideo() && !host_.PictureQueuedEvent().WaitFor(std::chrono::milliseconds(250))) {
            host_.PictureQueuedEvent().Set();
        }
        paused_ = true;
    }
}

bool PlaybackContext::RequestSeek(int64_t target, int64_t hint, int flags) {
    std::lock_guard lock(seekMutex_);
    // A seek that still waits for the read thread gives way to a newer one, so that playing goes
    // on where the user last asked (a click on the bar and the drag after it); a step's seek is
    // its own and is not replaced.
    if (seekPending_ && seekAtOrBefore_) {
        return false;
    }
    seekTarget_ = target;
    seekHint_ = hint;
    seekFlags_ = flags;
    seekAtOrBefore_ = false;
    ++seekRequests_;
    pausedAtSeek_ = paused_.load();
    seekPending_ = true;
    return true;
}

int PlaybackContext::RequestStep(bool forward) {
    if (!HasVideo() || !paused_ || seekPending_ || seekByBytes_) {
        return 0;
    }
    double from;
    {
        std::lock_guard shownLock(shownMutex_);
        if (!shown_ || !shown_->data[0]) {
            return 0;
        }
        from = shownPts_;
    }
    // Back: from a key picture strictly before the one on show (a millisecond is less than any
    // picture's duration); forward: from the one at or before it.
    const int64_t target = std::llround(from * 1000000.0) - (forward ? 0 : 1000);
    stepFrom_ = from;
    stepRequest_ = forward ? 1 : -1;
    ++stepNumber_;
    {
        std::lock_guard lock(seekMutex_);
        seekTarget_ = target;
        seekHint_ = 0;
        seekFlags_ = AVSEEK_FLAG_BACKWARD;
        seekAtOrBefore_ = true;
    }
    {
        std::lock_guard lock(seekMutex_);
        seekStep_ = stepNumber_;
    }
    pausedAtSeek_ = true;
    seekPending_ = true;
    return stepNumber_;
}

double PlaybackContext::AudioClock() const {
    return audio_.Clock();
}

double PlaybackContext::VideoClock() const {
    if (paused_) {
        return currentPts_;
    }
    const double drift = ptsDrift_;
    if (drift != 0) {
        return drift + PlaybackNow();
    }
    return startTime_ / 1000000.0;
}

double PlaybackContext::MasterClock() const {
    return HasAudio() ? AudioClock() : VideoClock();
}

}  // namespace kavel
