// The video thread: decodes the video packets, passes the pictures through a filter graph that
// makes them YUV 4:2:0, and queues them with the time at which they are due.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/picture/ColourDescription.h"
#include "engine/probe/MediaProbe.h"
#include "player/PlaybackContext.h"
#include "player/PlaybackTime.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

namespace kavel {

namespace {

// Beyond this difference between the clocks, video and sound are not brought together at all.
constexpr double NoSyncThreshold = 10.0;
constexpr double SyncThreshold = 0.01;

// The last filter of the chain that tone-maps an HDR source as a conversion to 8-bit SDR does
// it, in BT.601 numbers (so that the preview, and the editors' effects drawn on it, look as the
// output will); source itself for an SDR source; null when the chain cannot be built.
AVFilterContext* LinkToSdr(AVFilterGraph* graph, AVFilterContext* source, const AVStream& stream,
                           const AVFrame& picture) {
    const ColourDescription colour =
        WithAssumptions(StatedColour(*stream.codecpar), picture.width, picture.height,
                        static_cast<AVPixelFormat>(picture.format));
    // The display's scaler and the hook's bitmaps read the player's pictures with BT.601
    // numbers.
    const std::string chain =
        ToSdrFilters(colour, StatedPeakLuminance(stream), AV_PIX_FMT_YUV420P, AVCOL_SPC_SMPTE170M);
    if (chain.empty()) {
        return source;
    }
    AVFilterContext* last = nullptr;
    if (avfilter_graph_create_filter(&last, avfilter_get_by_name("null"), "to_sdr_out", nullptr,
                                     nullptr, graph) < 0) {
        return nullptr;
    }
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    if (!outputs || !inputs) {
        avfilter_inout_free(&outputs);
        avfilter_inout_free(&inputs);
        return nullptr;
    }
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = last;
    const std::string text = "[in]" + chain + "[out]";
    const int result = avfilter_graph_parse_ptr(graph, text.c_str(), &inputs, &outputs, nullptr);
    avfilter_inout_free(&outputs);
    avfilter_inout_free(&inputs);
    return result < 0 ? nullptr : last;
}

// Links source to sink through the filters that turn a recording upright, as its display
// matrix asks (phones store the turn rather than turning the pictures), so it plays as it
// converts.
bool LinkUpright(AVFilterGraph* graph, AVFilterContext* source, AVFilterContext* sink,
                 int rotation) {
    if (!source) {
        return false;
    }
    std::vector<std::pair<const char*, const char*>> steps;
    if (rotation == 90) {
        steps.push_back({"transpose", "dir=clock"});
    } else if (rotation == 270) {
        steps.push_back({"transpose", "dir=cclock"});
    } else if (rotation == 180) {
        steps.push_back({"hflip", nullptr});
        steps.push_back({"vflip", nullptr});
    }
    AVFilterContext* previous = source;
    int number = 0;
    for (const auto& [name, arguments] : steps) {
        AVFilterContext* filter = nullptr;
        const std::string instance = "upright" + std::to_string(number++);
        if (avfilter_graph_create_filter(&filter, avfilter_get_by_name(name), instance.c_str(),
                                         arguments, nullptr, graph) < 0 ||
            avfilter_link(previous, 0, filter, 0) < 0) {
            return false;
        }
        previous = filter;
    }
    return avfilter_link(previous, 0, sink, 0) >= 0;
}

}  // namespace

void PlaybackContext::VideoThread() {
    FramePtr decoded(av_frame_alloc());
    FramePtr filtered(av_frame_alloc());
    if (!decoded || !filtered) {
        return;
    }
    for (;;) {
        // Paused, decoding still goes on up to the first picture after a seek, whether the pause
        // came before the seek request or after it, and up to a step's picture.
        while (paused_ && !abort_ && !pausedAtSeek_ && !afterSeek_ && afterOpenCount_ == 0 &&
               stepActive_ == 0 && !videoQueue_.Aborted()) {
            SleepMs(10);
        }
        if (abort_ || videoQueue_.Aborted()) {
            break;
        }
        double pts;
        if (pending_ && pendingFlush_ == flushes_) {
            // The picture a step back decoded past plays next.
            av_frame_move_ref(filtered.get(), pending_.get());
            pending_.reset();
            pts = pendingPts_;
        } else {
            pending_.reset();
            const int result = NextFilteredPicture(*decoded, *filtered);
            if (result == AVERROR_EOF && stepActive_ != 0) {
                // The file ended before the step's goal: the latest picture stays on show.
                stepActive_ = 0;
                if (!held_) {
                    stepShown_ = stepActiveNumber_;
                    host_.PictureQueuedEvent().Set();
                    continue;
                }
                queuingStep_ = stepActiveNumber_;
                av_frame_move_ref(filtered.get(), held_.get());
                held_.reset();
                pts = heldPts_;
            } else if (result < 0) {
                break;
            } else {
                const AVRational timeBase = av_buffersink_get_time_base(graphSink_);
                // Only a picture without any timestamp continues the clock; a time of 0 is a
                // real time (the first picture after a rewind has it).
                if (filtered->pts != AV_NOPTS_VALUE) {
                    pts = filtered->pts * av_q2d(timeBase);
                    decoderClock_ = pts;
                } else {
                    pts = decoderClock_;
                }
                decoderClock_ += frameDuration_ + filtered->repeat_pict * (frameDuration_ * 0.5);
                // After a seek, the pictures between the key picture and the one asked for are
                // decoded only to reach it.
                if (dropBefore_ >= 0) {
                    if (pts < dropBefore_ - frameDuration_ * 0.5 && !videoQueue_.Aborted()) {
                        av_frame_unref(filtered.get());
                        continue;
                    }
                    dropBefore_ = -1.0;
                }
                if (stepActive_ != 0) {
                    if (!StepKeeps(*filtered, pts)) {
                        continue;
                    }
                    queuingStep_ = stepActiveNumber_;
                }
            }
        }
        bool dueNow = queuingStep_ != 0;
        if (afterSeek_ && flushTaken_ == seekFlush_) {
            afterSeek_ = false;
            pausedAtSeek_ = false;
            dueNow = true;
        }
        if (dueNow) {
            // A step's picture, or the first one after a seek: shown as soon as it is queued,
            // however long the decoding from the key picture took. Due at the flush instead, a
            // slow decoding made it so late that the display dropped it.
            std::lock_guard lock(pictureMutex_);
            frameTimer_ = PlaybackNow();
        }
        const bool queued = QueuePicture(*filtered, pts, filtered->pkt_pos);
        queuingStep_ = 0;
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
    // Whatever stopped it, no picture comes any more: the end may be told.
    videoDrained_ = true;
    graph_.reset();
    graphSource_ = graphSink_ = nullptr;
}

bool PlaybackContext::StepKeeps(AVFrame& picture, double& pts) {
    // Pictures carry the times their timestamps give, computed alike each time, so the picture
    // on show is known again by its time; the margin only absorbs rounding.
    constexpr double Same = 1e-6;
    const auto hold = [&] {
        if (!held_) {
            held_.reset(av_frame_alloc());
        }
        av_frame_unref(held_.get());
        av_frame_move_ref(held_.get(), &picture);
        heldPts_ = pts;
    };
    if (stepActive_ > 0) {
        if (pts <= stepActiveFrom_ + Same) {
            hold();
            return false;
        }
    } else if (pts < stepActiveFrom_ - Same) {
        hold();
        return false;
    } else if (held_) {
        // The picture on show (or a later one) came: the one before it is the step's.
        pending_.reset(av_frame_alloc());
        av_frame_move_ref(pending_.get(), &picture);
        pendingPts_ = pts;
        pendingFlush_ = flushes_;
        av_frame_move_ref(&picture, held_.get());
        pts = heldPts_;
    }
    held_.reset();
    stepActive_ = 0;
    return true;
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
        const int decodedResult = DecodePicture(decoded);
        if (decodedResult < 0) {
            return decodedResult == AVERROR_EOF ? AVERROR_EOF : -1;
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
        !LinkUpright(graph_.get(), LinkToSdr(graph_.get(), graphSource_, *stream, picture),
                     graphSink_, DisplayRotation(*stream)) ||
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
                // A step decodes every picture: it looks for one by its time.
                if (skipCounter_ >= factor || stepActive_ != 0) {
                    skipCounter_ -= std::max(1.0, factor);
                    if (skipped_) {
                        av_frame_unref(skipped_.get());
                    }
                    return 0;
                }
                // Skipped, but kept until the next picture comes: the file's last picture is
                // shown at the end even when a late display had it skipped.
                if (!skipped_) {
                    skipped_.reset(av_frame_alloc());
                }
                if (skipped_) {
                    av_frame_unref(skipped_.get());
                    av_frame_move_ref(skipped_.get(), &picture);
                }
                av_frame_unref(&picture);
                continue;
            }
            decoderHasInput_ = false;
            if (result == AVERROR_EOF && skipped_ && skipped_->data[0]) {
                av_frame_move_ref(&picture, skipped_.get());
                return 0;
            }
            if (result == AVERROR_EOF) {
                // The decoder has handed out everything before the end of the input.
                videoDrained_ = true;
                host_.UpdatePosition(*this);
                if (stepActive_ != 0) {
                    return AVERROR_EOF;
                }
            }
        }
        QueuedPacket entry;
        if (videoQueue_.Get(entry, true) < 0) {
            return -1;
        }
        switch (entry.Kind) {
            case PacketKind::Flush:
                avcodec_flush_buffers(codec);
                HandleVideoFlush(entry.Serial);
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

void PlaybackContext::HandleVideoFlush(int serial) {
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
    if (skipped_) {
        av_frame_unref(skipped_.get());
    }
    videoDrained_ = false;
    shownSinceFlush_ = false;
    ++flushes_;
    held_.reset();
    stepActive_ = stepArmed_.exchange(0);
    stepActiveNumber_ = stepArmedNumber_;
    stepActiveFrom_ = stepFrom_;
    // The latest seek's: a flush of an earlier seek still on its way belongs to it too.
    dropBefore_ = pendingDropBefore_;
    flushTaken_ = serial;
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
        slot->Step = queuingStep_;
        pictureWriteIndex_ = (pictureWriteIndex_ + 1) % 2;
        slot->TargetTime = TargetDisplayTime(pts);
        ++pictureCount_;
    }
    return true;
}

}  // namespace kavel
