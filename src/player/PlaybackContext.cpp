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

namespace {

constexpr double NoSyncThreshold = 10.0;
constexpr double SyncThreshold = 0.01;

}  // namespace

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
// Video thread

void PlaybackContext::VideoThread() {
    FramePtr decoded(av_frame_alloc());
    FramePtr filtered(av_frame_alloc());
    if (!decoded || !filtered) {
        return;
    }
    for (;;) {
        // Paused, decoding still goes on up to the first picture after a seek, whether the pause
        // came before the seek request or after it.
        while (paused_ && !abort_ && !pausedAtSeek_ && !afterSeek_ && afterOpenCount_ == 0 &&
               !videoQueue_.Aborted()) {
            SleepMs(10);
        }
        if (abort_ || videoQueue_.Aborted()) {
            break;
        }
        if (NextFilteredPicture(*decoded, *filtered) < 0) {
            break;
        }
        if (afterSeek_ && flushSeen_) {
            afterSeek_ = false;
            pausedAtSeek_ = false;
        }
        const AVRational timeBase = av_buffersink_get_time_base(graphSink_);
        // Only a picture without any timestamp continues the clock; a time of 0 is a real time
        // (the first picture after a rewind has it).
        double pts;
        if (filtered->pts != AV_NOPTS_VALUE) {
            pts = filtered->pts * av_q2d(timeBase);
            decoderClock_ = pts;
        } else {
            pts = decoderClock_;
        }
        decoderClock_ += frameDuration_ + filtered->repeat_pict * (frameDuration_ * 0.5);
        const bool queued = QueuePicture(*filtered, pts, filtered->pkt_pos);
        av_frame_unref(filtered.get());
        if (!queued) {
            break;
        }
        host_.PictureQueuedEvent().Set();
        endReported_ = false;
        if (!seekPending_) {
            host_.ClearSeeking();
        }
        if (afterOpenCount_ > 0 && ++afterOpenCount_ > 2) {
            afterOpenCount_ = 0;
            host_.SetState(psPause);
        }
    }
    graph_.reset();
    graphSource_ = graphSink_ = nullptr;
}

int PlaybackContext::NextFilteredPicture(AVFrame& decoded, AVFrame& filtered) {
    for (;;) {
        if (graphSink_) {
            const int result = av_buffersink_get_frame(graphSink_, &filtered);
            if (result >= 0) {
                return 0;
            }
            if (result != AVERROR(EAGAIN)) {
                return -1;
            }
        }
        if (DecodePicture(decoded) < 0) {
            return -1;
        }
        if (!graphSink_ || decoded.width != graphWidth_ || decoded.height != graphHeight_ ||
            decoded.format != graphFormat_) {
            if (!ConfigureGraph(decoded)) {
                av_frame_unref(&decoded);
                return -1;
            }
        }
        if (av_buffersrc_add_frame(graphSource_, &decoded) < 0) {
            av_frame_unref(&decoded);
            return -1;
        }
    }
}

bool PlaybackContext::ConfigureGraph(const AVFrame& picture) {
    graph_.reset(avfilter_graph_alloc());
    graphSource_ = graphSink_ = nullptr;
    if (!graph_) {
        return false;
    }
    const std::string scaler = "flags=" + std::to_string(ScalerFlags);
    graph_->scale_sws_opts = av_strdup(scaler.c_str());
    const AVStream* stream = format_->streams[videoStream_];
    const AVRational aspect =
        picture.sample_aspect_ratio.num > 0 ? picture.sample_aspect_ratio : AVRational{0, 1};
    char arguments[256];
    std::snprintf(arguments, sizeof arguments,
                  "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", picture.width,
                  picture.height, picture.format, stream->time_base.num, stream->time_base.den,
                  aspect.num, aspect.den > 0 ? aspect.den : 1);
    if (avfilter_graph_create_filter(&graphSource_, avfilter_get_by_name("buffer"), "src",
                                     arguments, nullptr, graph_.get()) < 0 ||
        avfilter_graph_create_filter(&graphSink_, avfilter_get_by_name("buffersink"), "out",
                                     nullptr, nullptr, graph_.get()) < 0) {
        graphSource_ = graphSink_ = nullptr;
        return false;
    }
    const AVPixelFormat formats[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE};
    if (av_opt_set_int_list(graphSink_, "pix_fmts", formats, AV_PIX_FMT_NONE,
                            AV_OPT_SEARCH_CHILDREN) < 0 ||
        avfilter_link(graphSource_, 0, graphSink_, 0) < 0 ||
        avfilter_graph_config(graph_.get(), nullptr) < 0) {
        graphSource_ = graphSink_ = nullptr;
        graph_.reset();
        return false;
    }
    graphWidth_ = picture.width;
    graphHeight_ = picture.height;
    graphFormat_ = picture.format;
    return true;
}

int PlaybackContext::DecodePicture(AVFrame& picture) {
    AVCodecContext* codec = videoCodec_.get();
    for (;;) {
        if (decoderHasInput_) {
            const int result = avcodec_receive_frame(codec, &picture);
            if (result == 0) {
                const int64_t dts = picture.pkt_dts;
                const int64_t reordered = picture.pts;
                if (dts != AV_NOPTS_VALUE) {
                    faultyDts_ += dts <= lastDtsSeen_;
                    lastDtsSeen_ = dts;
                }
                if (reordered != AV_NOPTS_VALUE) {
                    faultyPts_ += reordered <= lastPtsSeen_;
                    lastPtsSeen_ = reordered;
                }
                if (reordered != AV_NOPTS_VALUE &&
                    (faultyPts_ < faultyDts_ || dts == AV_NOPTS_VALUE)) {
                    picture.pts = reordered;
                } else if (dts != AV_NOPTS_VALUE) {
                    picture.pts = dts;
                } else {
                    picture.pts = AV_NOPTS_VALUE;
                }
                skipCounter_ += 1;
                const double factor = skipFactor_;
                if (skipCounter_ >= factor) {
                    skipCounter_ -= std::max(1.0, factor);
                    return 0;
                }
                av_frame_unref(&picture);
                continue;
            }
            decoderHasInput_ = false;
            if (result == AVERROR_EOF) {
                // The decoder has handed out everything before the end of the input.
                host_.UpdatePosition(*this);
            }
        }
        QueuedPacket entry;
        if (videoQueue_.Get(entry, true) < 0) {
            return -1;
        }
        switch (entry.Kind) {
            case PacketKind::Flush:
                avcodec_flush_buffers(codec);
                HandleVideoFlush();
                if (videoQueue_.Aborted()) {
                    return -1;
                }
                break;
            case PacketKind::EndOfInput:
                avcodec_send_packet(codec, nullptr);
                decoderHasInput_ = true;
                break;
            case PacketKind::Data:
                avcodec_send_packet(codec, entry.Packet.get());
                decoderHasInput_ = true;
                break;
        }
    }
}

void PlaybackContext::HandleVideoFlush() {
    std::unique_lock lock(pictureMutex_);
    for (PictureSlot& slot : pictures_) {
        slot.Position = -1;
    }
    pictureChanged_.wait(lock, [this] { return pictureCount_ == 0 || videoQueue_.Aborted(); });
    lastPtsSeen_ = INT64_MIN;
    lastDtsSeen_ = INT64_MIN;
    frameLastPtsKnown_ = false;
    frameLastDelay_ = 0;
    frameTimer_ = PlaybackNow();
    skipFactor_ = 1.0;
    skipCounter_ = 0;
    decoderHasInput_ = false;
    shownSinceFlush_ = false;
    flushSeen_ = true;
}

double PlaybackContext::TargetDisplayTime(double pts) {
    double delay = frameLastPtsKnown_ ? pts - frameLastPts_ : 0.0;
    if (delay <= 0 || delay >= 10.0) {
        delay = frameLastDelay_;
    } else {
        frameLastDelay_ = delay;
    }
    frameLastPts_ = pts;
    frameLastPtsKnown_ = true;
    if (HasAudio()) {
        const double difference = VideoClock() - AudioClock();
        if (std::fabs(difference) < NoSyncThreshold) {
            const double threshold = std::max(SyncThreshold, delay);
            if (difference <= -threshold) {
                delay = 0;
            } else if (difference >= threshold) {
                delay *= 2;
            }
        }
    }
    frameTimer_ += delay;
    return frameTimer_;
}

bool PlaybackContext::QueuePicture(const AVFrame& picture, double pts, int64_t position) {
    const int width = picture.width & ~1;
    const int height = picture.height & ~1;
    if (width <= 0 || height <= 0) {
        return true;
    }
    PictureSlot* slot;
    {
        std::unique_lock lock(pictureMutex_);
        if (pictureCount_ >= 2 && !refreshPending_) {
            skipFactor_ = std::max(0.95, skipFactor_ * 0.95);
        }
        pictureChanged_.wait(lock, [this] { return pictureCount_ < 2 || videoQueue_.Aborted(); });
        if (videoQueue_.Aborted()) {
            return false;
        }
        slot = &pictures_[pictureWriteIndex_];
        if (!slot->Allocated || slot->Width != width || slot->Height != height) {
            slot->Allocated = false;
            slot->RequestedWidth = width;
            slot->RequestedHeight = height;
            events_.Post({DisplayEventType::AllocPicture});
            pictureChanged_.wait(lock, [&] { return slot->Allocated || videoQueue_.Aborted(); });
            if (videoQueue_.Aborted()) {
                return false;
            }
        }
    }
    {
        std::lock_guard overlayLock(slot->OverlayLock);
        AVFrame* overlay = slot->Overlay.get();
        if (overlay == nullptr) {
            return false;
        }
        // The picture on show may still share this buffer; it keeps its own.
        if (!av_frame_is_writable(overlay)) {
            av_frame_unref(overlay);
            overlay->format = AV_PIX_FMT_YUV420P;
            overlay->width = width;
            overlay->height = height;
            if (av_frame_get_buffer(overlay, 0) < 0) {
                return false;
            }
        }
        av_image_copy(overlay->data, overlay->linesize, const_cast<const uint8_t**>(picture.data),
                      picture.linesize, AV_PIX_FMT_YUV420P, width, height);
        overlay->sample_aspect_ratio = picture.sample_aspect_ratio;
        host_.PictureHook(picture, *overlay, std::llround(pts * 1000000.0) - startTime_);
    }
    {
        std::lock_guard lock(pictureMutex_);
        slot->Pts = pts;
        slot->Position = position;
        pictureWriteIndex_ = (pictureWriteIndex_ + 1) % 2;
        slot->TargetTime = TargetDisplayTime(pts);
        ++pictureCount_;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Subtitle thread

void PlaybackContext::SubtitleThread() {
    const AVStream* stream = format_->streams[subtitleStream_];
    for (;;) {
        while (paused_ && !abort_ && !subtitleQueue_.Aborted()) {
            SleepMs(10);
        }
        QueuedPacket entry;
        if (subtitleQueue_.Get(entry, true) < 0) {
            return;
        }
        if (entry.Kind == PacketKind::Flush) {
            avcodec_flush_buffers(subtitleCodec_.get());
            continue;
        }
        if (entry.Kind != PacketKind::Data) {
            continue;
        }
        SubpictureSlot* slot;
        {
            std::unique_lock lock(subpictureMutex_);
            subpictureChanged_.wait(
                lock, [this] { return subpictureCount_ < 4 || subpicturesStopping_; });
            if (subpicturesStopping_) {
                return;
            }
            slot = &subpictures_[subpictureWriteIndex_];
        }
        SubtitlePtr subtitle(new AVSubtitle{});
        int got = 0;
        if (avcodec_decode_subtitle2(subtitleCodec_.get(), subtitle.get(), &got,
                                     entry.Packet.get()) < 0 ||
            !got) {
            continue;
        }
        const double pts = entry.Packet->pts != AV_NOPTS_VALUE
                               ? entry.Packet->pts * av_q2d(stream->time_base)
                               : 0.0;
        if (subtitle->format == 0) {
            for (unsigned i = 0; i < subtitle->num_rects; ++i) {
                PaletteToYuva(*subtitle->rects[i]);
            }
        }
        std::lock_guard lock(subpictureMutex_);
        slot->Subtitle = std::move(subtitle);
        slot->Pts = pts;
        subpictureWriteIndex_ = (subpictureWriteIndex_ + 1) % 4;
        ++subpictureCount_;
    }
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

void PlaybackContext::DropExpiredSubtitles(double picturePts) {
    std::lock_guard lock(subpictureMutex_);
    auto dropFirst = [this] {
        subpictures_[subpictureReadIndex_].Subtitle.reset();
        subpictureReadIndex_ = (subpictureReadIndex_ + 1) % 4;
        --subpictureCount_;
        subpictureChanged_.notify_all();
    };
    if (subpicturesStopping_) {
        while (subpictureCount_ > 0) {
            dropFirst();
        }
        return;
    }
    if (subpictureCount_ == 0) {
        return;
    }
    const SubpictureSlot& first = subpictures_[subpictureReadIndex_];
    const bool expired = picturePts > first.Pts + first.Subtitle->end_display_time / 1000.0;
    bool overtaken = false;
    if (subpictureCount_ > 1) {
        const SubpictureSlot& second = subpictures_[(subpictureReadIndex_ + 1) % 4];
        overtaken = picturePts > second.Pts + second.Subtitle->start_display_time / 1000.0;
    }
    if (expired || overtaken) {
        dropFirst();
    }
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
                DropExpiredSubtitles(currentPts_);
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
    const AVFrame* source = &overlay;
    {
        std::lock_guard lock(subpictureMutex_);
        if (subtitleStream_ >= 0 && subpictureCount_ > 0) {
            const SubpictureSlot& current = subpictures_[subpictureReadIndex_];
            if (current.Subtitle && current.Subtitle->format == 0 &&
                pts >= current.Pts + current.Subtitle->start_display_time / 1000.0) {
                if (!blendScratch_) {
                    blendScratch_.reset(av_frame_alloc());
                }
                if (blendScratch_) {
                    av_frame_unref(blendScratch_.get());
                    blendScratch_->format = overlay.format;
                    blendScratch_->width = overlay.width;
                    blendScratch_->height = overlay.height;
                    if (av_frame_get_buffer(blendScratch_.get(), 0) >= 0 &&
                        av_frame_copy(blendScratch_.get(), &overlay) >= 0) {
                        for (unsigned i = 0; i < current.Subtitle->num_rects; ++i) {
                            BlendSubtitleRect(*blendScratch_, *current.Subtitle->rects[i]);
                        }
                        source = blendScratch_.get();
                    }
                }
            }
        }
    }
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
