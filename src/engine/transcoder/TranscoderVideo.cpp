/*
 * Carries decoded video pictures from their input to the encoders. Upright turns or tone-maps a
 * picture through a graph kept per input. PreProcess lets hooks draw and then burns in text.
 * VideoOut refits the output's filter to the picture, filters it and passes the result to
 * WriteVideoFrames, which uses the sync method to drop or repeat it, encodes it and keeps it as
 * HeldPicture. EncodePicture places every picture at the output's SyncOpts and advances it, and
 * PicturesEnd and HoldPicture later repeat the held picture up to its source's end.
 */
#include <algorithm>
#include <cmath>

#include "engine/base/EngineLogger.h"
#include "engine/base/FFmpegException.h"
#include "engine/base/LibraryLock.h"
#include "engine/transcoder/TranscoderHelpers.h"
#include "engine/transcoder/TranscoderRun.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace kavel {

namespace {

// A crop band for a new picture size: scaled with the size and rounded down to even.
int RescaleBand(int band, int newSize, int oldSize) {
    if (oldSize <= 0) {
        return band;
    }
    // The product is taken in 64 bits so that it cannot overflow. For example, band 11 with the
    // height going from 1080 to 720 gives 7920 / 1080 = 7, rounded down to even: 6.
    return static_cast<int>(static_cast<int64_t>(band) * newSize / oldSize) & ~1;
}

}  // namespace

// Returns the frame itself when there is nothing to do. Otherwise it returns the input's
// UprightFrame, which the next call replaces.
AVFrame* TranscoderRun::Upright(InputStream& input, AVFrame* frame) {
    if (input.Rotation == 0 && input.ToSdrText.empty()) {
        return frame;
    }
    const auto format = static_cast<AVPixelFormat>(frame->format);
    const AVPixelFormat outputFormat = input.ToSdrText.empty() ? format : input.SdrFormat;
    const VideoFilterSettings* current =
        input.UprightFilter ? &input.UprightFilter->Settings() : nullptr;
    // The graph is rebuilt only when the size or the pixel format changes; otherwise the open one
    // is reused.
    if (!current || current->InputWidth != frame->width || current->InputHeight != frame->height ||
        current->InputFormat != format) {
        VideoFilterSettings settings;
        settings.InputWidth = frame->width;
        settings.InputHeight = frame->height;
        settings.InputFormat = format;
        settings.InputSampleAspect = frame->sample_aspect_ratio;
        settings.Rotation = input.Rotation;
        // Rotation has to be set before these calls, because the upright size is read from the
        // settings.
        settings.OutputWidth = settings.UprightWidth();
        settings.OutputHeight = settings.UprightHeight();
        settings.OutputFormat = outputFormat;
        settings.ToSdrText = input.ToSdrText;
        // The graph and its frame are allocated once, for the first picture that needs them.
        if (!input.UprightFilter) {
            input.UprightFilter = std::make_unique<VideoFilter>();
            input.UprightFrame.reset(av_frame_alloc());
            if (!input.UprightFrame) {
                throw FFmpegException("Not enough memory");
            }
        }
        input.UprightFilter->Open(settings);
    }
    // The graph is given the input's time in microseconds. The frame's own pts is put back
    // afterwards, so the caller sees it unchanged.
    const int64_t pts = frame->pts;
    frame->pts = input.Pts;
    input.UprightFilter->Send(frame);
    frame->pts = pts;
    av_frame_unref(input.UprightFrame.get());
    // Each picture sent must give exactly one picture back; getting none is an error.
    if (!input.UprightFilter->Receive(input.UprightFrame.get())) {
        throw FFmpegException("Error while filtering: the prepared picture did not come out");
    }
    return input.UprightFrame.get();
}

void TranscoderRun::PreProcess(InputStream& input, AVFrame* frame) {
    // The count is raised before the hooks run, so a hook and a preview see a number that includes
    // this picture.
    ++decodedVideoFrames_;
    RunHooks(input, frame);
    // Over what the hooks drew, so that effects and watermarks never hide the words.
    BurnIn(input, frame);
}

void TranscoderRun::BurnIn(const InputStream& input, AVFrame* frame) {
    if (!burner_ || burner_->EventCount() == 0 || input.Pts == AV_NOPTS_VALUE) {
        return;
    }
    // The crop of the output these pictures feed (the first, when several do).
    PictureArea kept{0, 0, frame->width, frame->height};
    // The area is given as edges. For example, 1920x1080 with top and bottom bands of 140 keeps
    // {0, 140, 1920, 940}.
    for (const auto& output : outputs_) {
        if (output->Kind == AVMEDIA_TYPE_VIDEO && inputs_[output->SourceIndex].get() == &input) {
            kept = {output->CropLeft, output->CropTop, frame->width - output->CropRight,
                    frame->height - output->CropBottom};
            break;
        }
    }
    burner_->Draw(*frame, input.Pts, kept);
}

void TranscoderRun::RunHooks(InputStream& input, AVFrame* frame) {
    const bool modules = !owner_.hookModules_.Empty();
    const bool client =
        owner_.customHook_ && owner_.onHook_ && !hookStopped_ && !owner_.stopRequested_;
    if (!modules && !client) {
        return;
    }
    // The modules first, then the client's hook, which sees what they drew. The decoder may
    // still refer to this picture: the modules draw into a copy of their own, while the client
    // draws through a painter that gives the frame buffers of its own only for what it writes
    // (a copy made here would be thrown away when every row is written anyway).
    if (modules) {
        // If the frame cannot be made writable, neither the modules nor the client's hook run for
        // this picture.
        if (av_frame_make_writable(frame) < 0) {
            LogText(llError, "hook buf malloc error.");
            return;
        }
        owner_.hookModules_.Process(*frame, input.Pts);
    }
    if (!client) {
        return;
    }
    // A handler that fails part way leaves no half-drawn picture: the frame is encoded as the
    // modules left it. A hook never draws into buffers it shares (it makes the frame writable,
    // or the painter hands it buffers of its own), so holding a reference to the picture keeps
    // it as it was, without a copy.
    if (!beforeHook_) {
        beforeHook_ = AllocFrame();
    }
    // When the reference cannot be taken, a failing handler leaves the frame as it left it.
    const bool kept = beforeHook_ && av_frame_ref(beforeHook_.get(), frame) >= 0;
    try {
        if (!owner_.onHook_(HookPoint{frame, decodedVideoFrames_, input.Pts})) {
            // A false return stops the client's hook for the rest of the run; this picture is
            // still encoded.
            hookStopped_ = true;
        }
    } catch (const std::exception& error) {
        LogText(llError, std::string("Error occurs OnCustomHook: ") + error.what());
        if (kept) {
            av_frame_unref(frame);
            av_frame_move_ref(frame, beforeHook_.get());
        }
    }
    // The saved reference is dropped, so the buffers are not held past the call.
    if (kept) {
        av_frame_unref(beforeHook_.get());
    }
}

// Runs for every picture. It returns at once when the size and format match what the filter was
// set up for. Only a change of size is logged.
void TranscoderRun::EnsureFilterFits(OutputStream& output, const InputStream& input,
                                     const AVFrame* frame) {
    const VideoFilterSettings& current = output.Filter->Settings();
    const auto format = static_cast<AVPixelFormat>(frame->format);
    if (frame->width == current.InputWidth && frame->height == current.InputHeight &&
        format == current.InputFormat) {
        return;
    }
    if (frame->width != current.InputWidth || frame->height != current.InputHeight) {
        Log(llQuiet, "Input Stream #%d.%d frame size changed to %dx%d, %s", input.FileIndex,
            input.StreamIndex, frame->width, frame->height,
            av_get_pix_fmt_name(format) ? av_get_pix_fmt_name(format) : "none");
    }
    // Starting from a copy keeps the rotation, the filter text and the output format.
    VideoFilterSettings settings = current;
    settings.InputWidth = frame->width;
    settings.InputHeight = frame->height;
    // The bands lie in the upright picture.
    settings.CropTop = output.CropTop =
        RescaleBand(output.CropTop, settings.UprightHeight(), current.UprightHeight());
    settings.CropBottom = output.CropBottom =
        RescaleBand(output.CropBottom, settings.UprightHeight(), current.UprightHeight());
    settings.CropLeft = output.CropLeft =
        RescaleBand(output.CropLeft, settings.UprightWidth(), current.UprightWidth());
    settings.CropRight = output.CropRight =
        RescaleBand(output.CropRight, settings.UprightWidth(), current.UprightWidth());
    settings.InputFormat = format;
    settings.InputSampleAspect = frame->sample_aspect_ratio;
    // With no filter text of its own, the output keeps the encoder's size, so the graph scales to
    // it.
    if (settings.FilterText.empty()) {
        settings.OutputWidth = output.Encoder->width;
        settings.OutputHeight = output.Encoder->height;
    }
    output.Filtering = !VideoFilter::PassesUnchanged(settings);
    if (output.Filtering) {
        try {
            output.Filter->Open(settings);
        } catch (const FFmpegException&) {
            throw FFmpegException("Cannot get resampling context");
        }
    } else {
        // The new input size is still recorded, so the next picture's comparison uses it.
        output.Filter->Remember(settings);
    }
}

void TranscoderRun::VideoOut(OutputStream& output, InputStream& input, AVFrame* frame) {
    EnsureFilterFits(output, input, frame);
    // A cover stands from the output's start, whatever time its file gives it.
    const int64_t pts = input.StillPicture ? std::max(input.Pts, state_.StartTime) : input.Pts;
    if (!output.Filtering) {
        WriteVideoFrames(output, input, frame, pts);
        return;
    }
    frame->pts = pts;
    output.Filter->Send(frame);
    AVFrame* filtered = output.FilteredFrame.get();
    // The filter may give no pictures or several. Each is released after it is written, so the
    // next Receive starts from an empty frame.
    while (output.Filter->Receive(filtered)) {
        WriteVideoFrames(output, input, filtered,
                         filtered->pts == AV_NOPTS_VALUE ? pts : filtered->pts);
        av_frame_unref(filtered);
    }
}

void TranscoderRun::FlushFilter(OutputStream& output) {
    if (!output.Filtering || !output.Filter->IsOpen()) {
        return;
    }
    InputStream& input = *inputs_[output.SourceIndex];
    // A null frame ends the graph's input, so it gives out the pictures it still holds.
    output.Filter->Send(nullptr);
    AVFrame* filtered = output.FilteredFrame.get();
    while (output.Filter->Receive(filtered)) {
        WriteVideoFrames(output, input, filtered,
                         filtered->pts == AV_NOPTS_VALUE ? input.Pts : filtered->pts);
        av_frame_unref(filtered);
    }
}

void TranscoderRun::WriteVideoFrames(OutputStream& output, InputStream& /*input*/, AVFrame* frame,
                                     int64_t pts) {
    AVCodecContext* encoder = output.Encoder.get();
    // The picture's slot in the encoder's time base. For example, 2,000,000 microseconds after the
    // start at a time base of 1/25 is slot 50.
    const double syncIpts =
        static_cast<double>(pts - state_.StartTime) / AV_TIME_BASE / av_q2d(encoder->time_base);
    int64_t count = 1;
    const int method = state_.VideoSyncMethod;
    if (method != 0) {
        const double delta = syncIpts - static_cast<double>(output.SyncOpts);
        const bool variableRate =
            method == 2 ||
            (method == -1 &&
             (state_.OutputFiles[output.FileIndex].Get()->oformat->flags & AVFMT_VARIABLE_FPS));
        if (delta < -1.1) {
            count = 0;
        } else if (variableRate) {
            if (delta <= -0.6) {
                count = 0;
            } else if (delta > 0.6) {
                output.SyncOpts = std::llrint(syncIpts);
            }
        } else if (delta > 1.1) {
            // For example, SyncOpts 50 and syncIpts 53.2 give a delta of 3.2, so 3 pictures are
            // encoded and 2 of them count as duplicates.
            count = std::llrint(delta);
        }
        if (count == 0) {
            ++owner_.framesDropped_;
            reportNow_ = true;
            if (state_.Verbose > 2) {
                LogText(llVerbose, "*** drop!");
            }
        } else if (count > 1) {
            owner_.framesDuplicated_ += static_cast<int>(count - 1);
            reportNow_ = true;
            if (state_.Verbose > 2) {
                Log(llVerbose, "*** %d dup!", static_cast<int>(count - 1));
            }
        }
    } else {
        // With method 0 the output position simply follows each picture's own time.
        output.SyncOpts = std::llrint(syncIpts);
    }
    // The count is capped by the pictures left. For example, a limit of 100 with 99 written allows
    // only 1.
    count = std::min<int64_t>(count, state_.MaxFrames[AVMEDIA_TYPE_VIDEO] - output.FrameNumber);
    if (count <= 0) {
        return;
    }

    // EncodePicture overwrites frame->quality. The source's value is saved and restored, so the
    // held copy keeps it for HoldPicture.
    const int quality = frame->quality;
    for (int64_t i = 0; i < count; ++i) {
        // The stop is checked only between copies, so at least one copy is encoded.
        if (i > 0 && CheckStop()) {
            break;
        }
        EncodePicture(output, frame, quality);
        OfferPreview(frame, pts);
    }
    frame->quality = quality;

    if (!output.HeldPicture) {
        output.HeldPicture.reset(av_frame_alloc());
        if (!output.HeldPicture) {
            throw FFmpegException("Not enough memory");
        }
    }
    av_frame_unref(output.HeldPicture.get());
    if (av_frame_ref(output.HeldPicture.get(), frame) < 0) {
        throw FFmpegException("Not enough memory");
    }
}

void TranscoderRun::EncodePicture(OutputStream& output, AVFrame* frame, int quality) {
    // Every call takes the next slot: the pts comes from SyncOpts, which then advances together
    // with FrameNumber.
    frame->pts = output.SyncOpts;
    // With a motion-estimation threshold the source's picture types are kept, so that the
    // encoder can reuse what the source's coder decided.
    if (!state_.MeThreshold) {
        // Clearing the type leaves the choice of picture types to the encoder.
        frame->pict_type = AV_PICTURE_TYPE_NONE;
    }
    if (state_.TopFieldFirst != -1) {
        frame->top_field_first = state_.TopFieldFirst;
    }
    frame->quality = state_.SameQuality ? quality : output.Encoder->global_quality;
    EncodeFrame(output, frame);
    ++output.SyncOpts;
    ++output.FrameNumber;
}

// Gives the time in microseconds until which the output's last picture should last, or no value
// when that is not known.
int64_t TranscoderRun::PicturesEnd(const OutputStream& output) const {
    const InputStream& source = *inputs_[output.SourceIndex];
    if (!source.StillPicture) {
        // A duration the file gives its last picture never reaches beyond the file's end.
        const InputFile& file = state_.InputFiles[source.FileIndex];
        const AVFormatContext* context = file.Context.get();
        if (source.NextPts == AV_NOPTS_VALUE || context->duration == AV_NOPTS_VALUE ||
            context->duration <= 0) {
            return source.NextPts;
        }
        const int64_t start = context->start_time == AV_NOPTS_VALUE ? 0 : context->start_time;
        // For example, start 0, duration 10,000,000 and offset 0 cap a NextPts of 10,040,000 at
        // 10,000,000.
        return std::min(source.NextPts, start + context->duration + file.TimestampOffset);
    }
    int64_t end = AV_NOPTS_VALUE;
    // A cover lasts as long as the latest sound in use among the inputs.
    for (const auto& input : inputs_) {
        if (!input->Discard && input->Stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO &&
            input->NextPts != AV_NOPTS_VALUE) {
            end = end == AV_NOPTS_VALUE ? input->NextPts : std::max(end, input->NextPts);
        }
    }
    return end;
}

void TranscoderRun::HoldPicture(OutputStream& output, int64_t until) {
    AVFrame* held = output.HeldPicture.get();
    if (!held || !held->buf[0] || until == AV_NOPTS_VALUE) {
        return;
    }
    if (state_.RecordingTime != INT64_MAX) {
        until = std::min(until, state_.StartTime + state_.RecordingTime);
    }
    const AVCodecContext* encoder = output.Encoder.get();
    // For example, 10,000,000 microseconds at a time base of 1/25 ends at slot 250.
    const int64_t endSlot = av_rescale_q_rnd(until - state_.StartTime, AV_TIME_BASE_Q,
                                             encoder->time_base, AV_ROUND_NEAR_INF);
    if (endSlot <= output.SyncOpts) {
        return;
    }
    const int method = state_.VideoSyncMethod;
    const bool variableRate =
        method == 2 ||
        (method == -1 &&
         (state_.OutputFiles[output.FileIndex].Get()->oformat->flags & AVFMT_VARIABLE_FPS));
    // With a constant rate, or for a cover, the held picture is encoded again for every slot up to
    // the end.
    if (variableRate && !inputs_[output.SourceIndex]->StillPicture) {
        // One more picture at the last slot makes the one before last until it.
        output.SyncOpts = endSlot - 1;
    }
    // The loop also ends at the frame limit or when a stop is requested.
    while (output.SyncOpts < endSlot && output.FrameNumber < state_.MaxFrames[AVMEDIA_TYPE_VIDEO] &&
           !CheckStop()) {
        EncodePicture(output, held, held->quality);
    }
}

void TranscoderRun::OfferPreview(const AVFrame* frame, int64_t pts) {
    if (!(owner_.previewFlags_ & (Transcoder::PreviewWindowFlag | Transcoder::PreviewBitmapFlag)) ||
        !owner_.onPreview_) {
        return;
    }
    const int64_t now = WallClock();
    // A picture is skipped when less than 100000 of WallClock's units have passed since the last
    // preview.
    if (now - lastPreview_ < 100000) {
        return;
    }
    PreviewLock lock;
    lastPreview_ = now;
    if (!owner_.onPreview_(PreviewPoint{frame, decodedVideoFrames_, pts})) {
        // A false return clears every preview flag, which ends previews for the rest of the run.
        owner_.previewFlags_ = 0;
    }
}

}  // namespace kavel
