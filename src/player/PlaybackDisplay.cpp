// The display (play thread): handles the display events, shows each queued picture when it is
// due (dropping the late ones), draws it fitted into the drawing area with its subtitle, or the
// waveform of a sound-only file; and the refresh thread that asks for it.

#include <algorithm>
#include <cstring>

#include "player/PictureDrawing.h"
#include "player/PlaybackContext.h"
#include "player/PlaybackTime.h"
#include "player/VideoSurface.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace kavel {

void PlaybackContext::RefreshThread() {
    while (!abort_) {
        if (!refreshPending_.exchange(true)) {
            events_.Post({DisplayEventType::Refresh});
        }
        SleepMs(waveform_ ? 20 : 5);
    }
    refreshDone_ = true;
}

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
                    // Paused, the picture that still comes is the first after an open or a
                    // seek, which the pause is there to show however late it is: opening queues
                    // two, and a late display dropped the first for the second.
                    if ((now > nextTarget && !liveCapture_ && !paused_) || afterSeek_) {
                        skipFactor_ = skipFactor_ * 1.05;
                        // The file's last picture stays, however late: nothing comes after it.
                        if (pictureCount_ == 2 || (now > nextTarget + 0.5 && !videoDrained_) ||
                            afterSeek_) {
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
            int step;
            {
                std::lock_guard lock(pictureMutex_);
                step = slot->Step;
                pictureReadIndex_ = (pictureReadIndex_ + 1) % 2;
                --pictureCount_;
                // Under the lock: a flush waiting for the empty queue clears it right after,
                // and set later it would make the paused display refuse the flush's first
                // picture.
                shownSinceFlush_ = true;
                pictureChanged_.notify_all();
            }
            if (step != 0) {
                stepShown_ = step;
            }
            break;
        }
    } else if (HasAudio()) {
        Draw();
    }
    if (!dropped) {
        host_.UpdatePosition(*this);
    }
}

bool PlaybackContext::Ended() {
    if (!ended_) {
        return false;
    }
    if (!HasVideo()) {
        return true;
    }
    // The read thread is done once the decoders have taken every packet, while the video
    // decoder still holds pictures and the queue two more: the end comes after they are shown.
    if (!videoDrained_) {
        return false;
    }
    std::lock_guard lock(pictureMutex_);
    return pictureCount_ == 0;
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
            // The scaler's vector code writes whole groups of pixels past the width it was asked
            // for: into the margin beside the picture, or past the area's last row. It draws
            // into a picture of its own with room for that, and the fitted part is copied.
            scaled_.Resize(rect.Width + ScalerSpillPixels, rect.Height);
            uint8_t* destination[4] = {scaled_.Data(), nullptr, nullptr, nullptr};
            int stride[4] = {scaled_.Stride(), 0, 0, 0};
            sws_scale(displayScaler_.get(), source->data, source->linesize, 0, source->height,
                      destination, stride);
            const size_t rowBytes = static_cast<size_t>(rect.Width) * Bitmap::BytesPerPixel;
            for (int y = 0; y < rect.Height; ++y) {
                std::memcpy(area_.Pixel(rect.X, rect.Y + y), scaled_.Row(y), rowBytes);
            }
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
