#include "player/PlaybackContext.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "engine/base/ErrorText.h"
#include "engine/base/FileNames.h"
#include "engine/base/LibraryLock.h"
#include "engine/base/MainThread.h"
#include "player/PictureDrawing.h"
#include "player/PlaybackTime.h"
#include "player/PlayerLog.h"
#include "player/VideoSurface.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/time.h>
#include <libswscale/swscale.h>
}

namespace kavel {

PlaybackContext::PlaybackContext(PlaybackHost& host, DisplayEventQueue& events,
                                 const std::string& fileName, const PlaybackSettings& settings)
    : host_(host),
      events_(events),
      fileName_(fileName),
      settings_(settings),
      audio_(host, audioQueue_, paused_, waveform_) {}

// ---------------------------------------------------------------------------------------------
// Opening and closing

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

// ---------------------------------------------------------------------------------------------
// Control (main thread)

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
    if (seekPending_) {
        return false;
    }
    {
        std::lock_guard lock(seekMutex_);
        seekTarget_ = target;
        seekHint_ = hint;
        seekFlags_ = flags;
    }
    pausedAtSeek_ = paused_.load();
    seekPending_ = true;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Clocks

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

// ---------------------------------------------------------------------------------------------
// Refresh thread

void PlaybackContext::RefreshThread() {
    while (!abort_) {
        if (!refreshPending_.exchange(true)) {
            events_.Post({DisplayEventType::Refresh});
        }
        SleepMs(waveform_ ? 20 : 5);
    }
    refreshDone_ = true;
}

// ---------------------------------------------------------------------------------------------
// Display (play thread)

bool PlaybackContext::HandleEvent(const DisplayEvent& event) {
    switch (event.Type) {
        case DisplayEventType::Quit:
            return false;
        case DisplayEventType::Resized:
            if (event.Width > 0 && event.Height > 0) {
                area_.Resize(event.Width, event.Height);
                areaOpen_ = true;
                host_.SetScreenSize(event.Width, event.Height);
                // The old picture does not fit the new size, so it is drawn again at once, playing
                // or not.
                Refresh(false);
            }
            break;
        case DisplayEventType::Exposed:
            if (paused_) {
                Refresh(false);
            } else {
                Draw();
            }
            break;
        case DisplayEventType::AllocPicture:
            AllocatePicture();
            break;
        case DisplayEventType::Refresh:
            Refresh(true);
            refreshPending_ = false;
            break;
        case DisplayEventType::AspectChanged:
            EnsureArea(true);
            Draw();
            break;
    }
    return true;
}

void PlaybackContext::EnsureArea(bool force) {
    int width = 0;
    int height = 0;
    host_.CurrentScreenSize(width, height);
    if (width <= 0 || height <= 0) {
        width = videoWidth_ & ~1;
        height = videoHeight_ & ~1;
    }
    if (width <= 0 || height <= 0) {
        width = 640;
        height = 480;
    }
    // A memory area needs no re-creation when only the aspect changed; force only matters for
    // its size.
    if (areaOpen_ && area_.Width() == width && area_.Height() == height) {
        return;
    }
    (void)force;
    area_.Resize(width, height);
    areaOpen_ = true;
}

void PlaybackContext::AllocatePicture() {
    EnsureArea(false);
    PictureSlot* slot;
    int width;
    int height;
    {
        std::lock_guard lock(pictureMutex_);
        slot = &pictures_[pictureWriteIndex_];
        width = slot->RequestedWidth;
        height = slot->RequestedHeight;
    }
    FramePtr overlay(av_frame_alloc());
    if (overlay) {
        overlay->format = AV_PIX_FMT_YUV420P;
        overlay->width = width;
        overlay->height = height;
        if (av_frame_get_buffer(overlay.get(), 0) < 0) {
            overlay.reset();
        }
    }
    {
        std::lock_guard overlayLock(slot->OverlayLock);
        slot->Overlay = std::move(overlay);
        slot->Width = width;
        slot->Height = height;
    }
    std::lock_guard lock(pictureMutex_);
    slot->Allocated = true;
    pictureChanged_.notify_all();
}

void PlaybackContext::Refresh(bool advance) {
    if (!advance) {
        // A redraw shows the picture on show again; the queue is left to the next refresh.
        Draw();
        host_.UpdatePosition(*this);
        return;
    }
    bool dropped = false;
    if (HasVideo()) {
        for (;;) {
            PictureSlot* slot;
            double nextTarget;
            {
                std::lock_guard lock(pictureMutex_);
                if (pictureCount_ == 0) {
                    slot = nullptr;
                } else {
                    slot = &pictures_[pictureReadIndex_];
                }
                if (slot != nullptr) {
                    // Paused, the picture on show stays; only the first picture after a seek
                    // (or after opening) still comes, so that it shows the new place.
                    if (paused_ && !afterSeek_ && shownSinceFlush_) {
                        return;
                    }
                    if (PlaybackNow() < slot->TargetTime) {
                        return;
                    }
                    currentPts_ = slot->Pts;
                    ptsDrift_ = slot->Pts - PlaybackNow();
                    currentPosition_ = slot->Position;
                    if (pictureCount_ > 1) {
                        // Target times only grow while nothing is flushed; keep the order if a
                        // stream's timestamps say otherwise.
                        nextTarget = std::max(pictures_[(pictureReadIndex_ + 1) % 2].TargetTime,
                                              slot->TargetTime);
                    } else {
                        nextTarget = slot->TargetTime + VideoClock() - slot->Pts;
                    }
                    const double now = PlaybackNow();
                    if ((now > nextTarget && !liveCapture_) || afterSeek_) {
                        skipFactor_ = skipFactor_ * 1.05;
                        if (pictureCount_ == 2 || now > nextTarget + 0.5 || afterSeek_) {
                            pictureReadIndex_ = (pictureReadIndex_ + 1) % 2;
                            --pictureCount_;
                            pictureChanged_.notify_all();
                            dropped = true;
                            continue;
                        }
                    }
                }
            }
            if (slot == nullptr) {
                break;
            }
            if (subtitleStream_ >= 0) {
                subpictures_.DropExpired(currentPts_);
            }
            {
                std::lock_guard overlayLock(slot->OverlayLock);
                if (slot->Overlay) {
                    {
                        std::lock_guard shownLock(shownMutex_);
                        if (!shown_) {
                            shown_.reset(av_frame_alloc());
                        }
                        if (shown_) {
                            av_frame_unref(shown_.get());
                            av_frame_ref(shown_.get(), slot->Overlay.get());
                            shownPts_ = slot->Pts;
                        }
                    }
                    DrawPicture(*slot->Overlay, slot->Pts);
                }
            }
            {
                std::lock_guard lock(pictureMutex_);
                pictureReadIndex_ = (pictureReadIndex_ + 1) % 2;
                --pictureCount_;
                pictureChanged_.notify_all();
            }
            shownSinceFlush_ = true;
            break;
        }
    } else if (HasAudio()) {
        Draw();
    }
    if (!dropped) {
        host_.UpdatePosition(*this);
    }
}

void PlaybackContext::Draw() {
    EnsureArea(false);
    if (waveform_) {
        DrawWaveformArea();
        return;
    }
    if (!HasVideo()) {
        return;
    }
    std::lock_guard shownLock(shownMutex_);
    if (shown_ && shown_->data[0]) {
        DrawPicture(*shown_, shownPts_);
    }
}

void PlaybackContext::ShowArea() {
    if (settings_.DisableDisplay) {
        return;
    }
    if (VideoSurface* surface = host_.Surface()) {
        surface->ShowPicture(area_);
    }
}

void PlaybackContext::DrawPicture(const AVFrame& overlay, double pts) {
    if (host_.Surface() == nullptr || settings_.DisableDisplay || area_.Empty()) {
        return;
    }
    const AVFrame* source =
        subtitleStream_ >= 0 ? &subpictures_.WithCurrent(overlay, pts) : &overlay;
    const double aspect = DisplayAspect(
        host_.CurrentAspectRatio(), overlay.width, overlay.height, overlay.sample_aspect_ratio.num,
        overlay.sample_aspect_ratio.den, area_.Width(), area_.Height());
    const PictureRect rect = FitPicture(area_.Width(), area_.Height(), aspect);
    std::memset(area_.Data(), 0, static_cast<size_t>(area_.Stride()) * area_.Height());
    if (rect.Width > 0 && rect.Height > 0) {
        displayScaler_.reset(sws_getCachedContext(
            displayScaler_.release(), source->width, source->height,
            static_cast<AVPixelFormat>(source->format), rect.Width, rect.Height, AV_PIX_FMT_BGR24,
            ScalerFlags, nullptr, nullptr, nullptr));
        if (displayScaler_) {
            uint8_t* destination[4] = {area_.Pixel(rect.X, rect.Y), nullptr, nullptr, nullptr};
            int stride[4] = {area_.Stride(), 0, 0, 0};
            sws_scale(displayScaler_.get(), source->data, source->linesize, 0, source->height,
                      destination, stride);
        }
    }
    ShowArea();
}

void PlaybackContext::DrawWaveformArea() {
    if (host_.Surface() == nullptr || area_.Empty()) {
        return;
    }
    if (audio_.DrawWaveform(area_)) {
        ShowArea();
    }
}

bool PlaybackContext::GrabPicture(FrameConverter& converter, Bitmap& bitmap, double& ptsSeconds) {
    {
        std::lock_guard shownLock(shownMutex_);
        if (shown_ && shown_->data[0]) {
            ptsSeconds = shownPts_;
            return converter.ToBitmap(*shown_, bitmap);
        }
    }
    PictureSlot* slot;
    {
        std::lock_guard lock(pictureMutex_);
        if (pictureCount_ == 0) {
            return false;
        }
        slot = &pictures_[pictureReadIndex_];
        ptsSeconds = slot->Pts;
    }
    std::lock_guard overlayLock(slot->OverlayLock);
    return slot->Overlay && converter.ToBitmap(*slot->Overlay, bitmap);
}

}  // namespace kavel
