/*
 * Turns decoded audio frames into encoder frames for one output stream. AudioOut first has
 * EnsureResampler match the frame to the encoder's rate, format and layout. It then uses the input
 * timestamp to decide how many samples to drop or how much silence to insert, and queues the
 * samples in the output's FIFO. EncodeAudioFifo cuts the FIFO into encoder-sized frames and stamps
 * them from SyncOpts and NextAudioPts. When the output has a picture rate, frames are cut to one
 * picture's share of samples, and KeepSoundWithPictures and CompleteAudioOfPictures pad with
 * silence so the sound keeps up with, and finally matches, the video of the same file.
 */
#include <algorithm>
#include <cmath>

#include "engine/base/EngineLogger.h"
#include "engine/base/FFmpegException.h"
#include "engine/transcoder/TranscoderHelpers.h"
#include "engine/transcoder/TranscoderRun.h"

namespace kavel {

// Keeps output.Resampler in step with the incoming frame's rate, sample format and layout. The
// last input format is remembered in the ResampleIn fields, so a resampler is built again only
// when that format changes. No resampler is left when the frame already matches the encoder.
void TranscoderRun::EnsureResampler(OutputStream& output, AVFrame* frame) {
    const AVCodecContext* encoder = output.Encoder.get();
    // This is done before any comparison, so an unspecified layout compares equal to its default
    // layout on every frame.
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        // A bare channel count (WAV files and the like) means the usual layout for it.
        const int channels = frame->ch_layout.nb_channels;
        av_channel_layout_uninit(&frame->ch_layout);
        av_channel_layout_default(&frame->ch_layout, channels);
    }
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const bool inputChanged =
        frame->sample_rate != output.ResampleInRate || format != output.ResampleInFormat ||
        av_channel_layout_compare(&frame->ch_layout, &output.ResampleInLayout.Layout) != 0;
    // Unchanged input keeps the present setup. Before audio has started and while there is no
    // resampler, the check below still runs even if the cached values happen to match, so the
    // first frame is always examined.
    if (!inputChanged && (output.Resampler || output.AudioStarted)) {
        return;
    }
    output.ResampleInRate = frame->sample_rate;
    output.ResampleInFormat = format;
    av_channel_layout_uninit(&output.ResampleInLayout.Layout);
    av_channel_layout_copy(&output.ResampleInLayout.Layout, &frame->ch_layout);

    // A resampler is also required whenever AudioSyncMethod is above 1, because drift compensation
    // in AudioOut goes through it. Example: a 44.1 kHz s16 stereo frame for a 48 kHz encoder needs
    // one; a frame already in the encoder's rate, format and layout with sync method 0 or 1 does
    // not.
    const bool needed = frame->sample_rate != encoder->sample_rate ||
                        format != encoder->sample_fmt ||
                        av_channel_layout_compare(&frame->ch_layout, &encoder->ch_layout) != 0 ||
                        state_.AudioSyncMethod > 1;
    if (!needed) {
        // Without a resampler, AudioOut copies frame data straight into the FIFO using the
        // encoder's format and channel count, which relies on the match checked here.
        output.Resampler.reset();
        return;
    }
    AudioFormat in;
    in.SampleRate = frame->sample_rate;
    in.Layout = frame->ch_layout;
    in.SampleFormat = format;
    AudioFormat out;
    out.SampleRate = encoder->sample_rate;
    out.Layout = encoder->ch_layout;
    out.SampleFormat = encoder->sample_fmt;
    // Any previous resampler is replaced whole on each change of input.
    output.Resampler = std::make_unique<AudioResampler>();
    output.Resampler->Open(in, out);
}

// Queues `samples` silent samples in the encoder's format, encoding after each chunk of at most
// 4096. For 10000 samples the chunks are 4096, 4096 and 1808; zero or fewer queues nothing.
void TranscoderRun::AppendSilence(OutputStream& output, int samples) {
    const AVCodecContext* encoder = output.Encoder.get();
    const int channels = encoder->ch_layout.nb_channels;
    const int chunk = 4096;
    // Frees the silence buffer on every way out, including the throws below. Planes[0] holds the
    // sample data for all planes and Planes holds the pointer array, so both are freed, data
    // first.
    struct SampleBuffer {
        uint8_t** Planes = nullptr;
        ~SampleBuffer() {
            if (Planes) {
                av_freep(&Planes[0]);
                av_freep(&Planes);
            }
        }
    } silence;
    if (av_samples_alloc_array_and_samples(&silence.Planes, nullptr, channels, chunk,
                                           encoder->sample_fmt, 0) < 0) {
        throw FFmpegException("Out of memory in do_audio_out");
    }
    // One chunk of silence is made once and written as often as needed.
    av_samples_set_silence(silence.Planes, 0, chunk, channels, encoder->sample_fmt);
    // Long gaps are encoded as they are filled, so the FIFO never holds more than a chunk.
    for (int written = 0; written < samples;) {
        const int count = std::min(chunk, samples - written);
        if (av_audio_fifo_write(output.Fifo.get(), reinterpret_cast<void**>(silence.Planes),
                                count) < count) {
            throw FFmpegException("av_fifo_realloc2() failed");
        }
        written += count;
        EncodeAudioFifo(output, false);
    }
}

// Queues one decoded frame for the output after bringing it into line with the timeline. With
// AudioSyncMethod set, this means dropping up to one frame's worth, inserting silence or asking
// the resampler to compensate. Without it, samples before the start are dropped and, for outputs
// with a picture rate, gaps against NextAudioPts are filled or trimmed. Ends by encoding what the
// FIFO holds.
void TranscoderRun::AudioOut(OutputStream& output, InputStream& input, AVFrame* frame) {
    const AVCodecContext* encoder = output.Encoder.get();
    const int outputRate = encoder->sample_rate;
    EnsureResampler(output, frame);

    // Input position in seconds from the run's start time; multiplied by the output rate it
    // becomes a sample position.
    const double syncIpts = static_cast<double>(input.Pts - state_.StartTime) / AV_TIME_BASE;
    const int waiting = av_audio_fifo_size(output.Fifo.get());
    int skip = 0;
    if (state_.AudioSyncMethod) {
        // Samples by which the input is ahead (positive) or behind (negative) of where the next
        // queued sample will land. SyncOpts is the position after the last encoded frame, and
        // `waiting` counts the samples queued after it. Example: input at 2.0 s, 48 kHz, SyncOpts
        // 95000 and 800 waiting give 96000 − 95800 = 200.
        const double delta = syncIpts * outputRate - static_cast<double>(output.SyncOpts) - waiting;
        // The frame's length in output samples, which caps how much one frame may be trimmed; 1024
        // samples at 44.1 kHz for a 48 kHz output give 1114. A zero input rate keeps the count as
        // it is.
        const int blockSamples = frame->sample_rate > 0
                                     ? static_cast<int>(static_cast<int64_t>(frame->nb_samples) *
                                                        outputRate / frame->sample_rate)
                                     : frame->nb_samples;
        // Drift of 50 samples or less is left alone.
        if (std::fabs(delta) > 50) {
            // A hard correction is made only on the stream's first frame or when drift exceeds
            // AudioDriftThreshold seconds. IsStart is then cleared, so later small drifts go to
            // compensation instead.
            if (input.IsStart || std::fabs(delta) > state_.AudioDriftThreshold * outputRate) {
                if (delta < 0) {
                    skip = std::min(static_cast<int>(-delta), blockSamples);
                    if (state_.Verbose > 2) {
                        Log(llVerbose, "discarding %d audio samples", skip);
                    }
                } else {
                    const int silence = static_cast<int>(delta);
                    if (state_.Verbose > 2) {
                        Log(llVerbose, "adding %d audio samples of silence", silence);
                    }
                    AppendSilence(output, silence);
                }
                input.IsStart = false;
            } else if (state_.AudioSyncMethod > 1 && output.Resampler) {
                const int compensation =
                    static_cast<int>(std::clamp(delta, -static_cast<double>(state_.AudioSyncMethod),
                                                static_cast<double>(state_.AudioSyncMethod)));
                output.Resampler->Compensate(compensation, outputRate);
                if (state_.Verbose > 2) {
                    Log(llVerbose, "compensating audio timestamp drift:%f compensation:%d in:%d",
                        delta, compensation, frame->nb_samples);
                }
            }
        }
    } else {
        // Without sync the position comes from the timestamp alone. Example: at 48 kHz, an input
        // 0.01 s before the start with nothing queued gives −480, so 480 samples are skipped.
        output.SyncOpts = std::llrint(syncIpts * outputRate) - waiting;
        if (!output.AudioStarted && output.SyncOpts < 0) {
            // What lies before the output's start is not written.
            skip = static_cast<int>(-output.SyncOpts);
            output.SyncOpts = 0;
        }
        // DV carries no timestamps: a gap in the sound must be silence, and sound for a time
        // already covered (by silence put in while it was missing) is left out, or what
        // follows would play off the pictures.
        const int64_t gap = output.SyncOpts - output.NextAudioPts;
        // gap is in output samples, and the threshold is 10 ms (480 at 48 kHz); smaller gaps in
        // either direction are ignored.
        if (output.PictureRate.num > 0 && gap > outputRate / 100) {
            AppendSilence(output, static_cast<int>(gap));
        } else if (output.PictureRate.num > 0 && output.AudioStarted && gap < -outputRate / 100) {
            const int blockSamples =
                frame->sample_rate > 0 ? static_cast<int>(static_cast<int64_t>(frame->nb_samples) *
                                                          outputRate / frame->sample_rate)
                                       : frame->nb_samples;
            skip = static_cast<int>(std::min<int64_t>(-gap, blockSamples));
        }
    }
    // From here on, the pre-start skip above and the early return in EnsureResampler treat the
    // stream as started.
    output.AudioStarted = true;

    // skip counts the samples to leave out at the head of this frame.
    if (output.Resampler) {
        output.Resampler->Convert(frame->extended_data, frame->nb_samples, output.Fifo.get(), skip);
    } else if (skip < frame->nb_samples) {
        const int channels = encoder->ch_layout.nb_channels;
        const bool planar = av_sample_fmt_is_planar(encoder->sample_fmt);
        const int bytes = av_get_bytes_per_sample(encoder->sample_fmt);
        // Points past the skipped samples. Planar formats shift each channel plane by skip ×
        // bytes; interleaved ones shift the single plane by skip × bytes × channels. Skipping 100
        // interleaved s16 stereo samples is 400 bytes.
        std::vector<uint8_t*> planes(planar ? channels : 1);
        for (size_t i = 0; i < planes.size(); ++i) {
            planes[i] = frame->extended_data[i] +
                        static_cast<size_t>(skip) * bytes * (planar ? 1 : channels);
        }
        const int count = frame->nb_samples - skip;
        if (av_audio_fifo_write(output.Fifo.get(), reinterpret_cast<void**>(planes.data()), count) <
            count) {
            throw FFmpegException("av_fifo_realloc2() failed");
        }
    }
    EncodeAudioFifo(output, false);
}

// Cuts the FIFO into frames and sends each to EncodeFrame, stamping pts from SyncOpts. Without
// flush, only full frames leave and the remainder waits for the next call. With flush, the
// remainder goes too, either as a short last frame or padded with silence. Example: frame_size
// 1024 with 2500 queued gives two frames and leaves 452; on flush, a third frame carries 452
// samples plus 572 of silence unless the codec allows a small last frame.
void TranscoderRun::EncodeAudioFifo(OutputStream& output, bool flush) {
    AVCodecContext* encoder = output.Encoder.get();
    AVAudioFifo* fifo = output.Fifo.get();
    // On flush the resampler is called with no input before the FIFO is read, so whatever it
    // writes reaches this pass.
    if (flush && output.Resampler) {
        output.Resampler->Convert(nullptr, 0, fifo);
    }
    // Encoders that take any frame length get everything queued in one frame.
    const bool variable = encoder->frame_size <= 0 ||
                          (encoder->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    const bool smallLast = encoder->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
    AVFrame* frame = output.AudioFrame.get();
    while (true) {
        const int available = av_audio_fifo_size(fifo);
        if (available <= 0) {
            break;
        }
        const bool perPicture = output.PictureRate.num > 0;
        // Outputs with a picture rate get exactly one picture's share per frame, which takes
        // precedence over the encoder's frame size.
        int samples = perPicture ? PictureSamples(output)
                      : variable ? available
                                 : encoder->frame_size;
        if (available < samples) {
            if (!flush) {
                break;
            }
            // Per-picture frames are padded to full length on flush, even for codecs that accept a
            // small last frame.
            if (smallLast && !perPicture) {
                samples = available;
            }
        }
        // Once the audio frame limit is reached, whatever remains is discarded so the FIFO cannot
        // grow.
        if (state_.MaxFrames[AVMEDIA_TYPE_AUDIO] <= output.FrameNumber) {
            av_audio_fifo_drain(fifo, available);
            break;
        }
        av_frame_unref(frame);
        frame->nb_samples = samples;
        frame->format = encoder->sample_fmt;
        frame->sample_rate = encoder->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
        if (av_frame_get_buffer(frame, 0) < 0) {
            throw FFmpegException("Out of memory in do_audio_out");
        }
        const int taken = av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->extended_data),
                                             std::min(samples, available));
        if (taken < samples) {
            // The encoder takes whole frames only: the end of the last one is silence.
            av_samples_set_silence(frame->extended_data, taken, samples - taken,
                                   encoder->ch_layout.nb_channels, encoder->sample_fmt);
        }
        // Per-picture output follows NextAudioPts exactly, so frames stay aligned with picture
        // boundaries. Otherwise pts never moves back behind the previous frame's end, even when
        // AudioOut has set SyncOpts lower.
        output.SyncOpts =
            perPicture ? output.NextAudioPts : std::max(output.SyncOpts, output.NextAudioPts);
        frame->pts = output.SyncOpts;
        EncodeFrame(output, frame);
        // Advances by the full frame, padding included.
        output.SyncOpts += samples;
        output.NextAudioPts = output.SyncOpts;
        ++output.FrameNumber;
    }
}

// Sample count for the picture numbered FrameNumber: the rounded-up sample position of the next
// picture minus that of this one. The counts therefore add up to the rounded-up exact position and
// never drift. At 48 kHz and 30000/1001, picture 2 starts at ceil(3203.2) = 3204 and ends at
// ceil(4804.8) = 4805, giving 1601.
int TranscoderRun::PictureSamples(const OutputStream& output) const {
    // Samples up to the start of each picture, rounded up: 1602, 1602, 1601, 1602, 1601 at
    // 29.97 pictures a second and 48 kHz, 1920 at 25. Never behind what the muxer asks for.
    const AVRational rate = output.PictureRate;
    const int64_t perSecond = static_cast<int64_t>(output.Encoder->sample_rate) * rate.den;
    const int64_t picture = output.FrameNumber;
    const int64_t start = av_rescale_rnd(picture, perSecond, rate.num, AV_ROUND_UP);
    const int64_t end = av_rescale_rnd(picture + 1, perSecond, rate.num, AV_ROUND_UP);
    return static_cast<int>(end - start);
}

// Called with a video output. Each audio output of the same file that has a picture rate and is
// being encoded gets silence when its sound falls more than two seconds behind the pictures
// encoded so far. The silence fills only up to that two-second mark.
void TranscoderRun::KeepSoundWithPictures(const OutputStream& video) {
    for (auto& output : outputs_) {
        if (output->FileIndex != video.FileIndex || output->Kind != AVMEDIA_TYPE_AUDIO ||
            output->PictureRate.num <= 0 || !output->EncodingNeeded) {
            continue;
        }
        const int rate = output->Encoder->sample_rate;
        const AVRational pictureRate = output->PictureRate;
        // Pictures encoded so far, expressed in samples: 250 pictures at 25 a second and 48 kHz
        // make 480000.
        const int64_t pictures = av_rescale(
            video.FrameNumber, static_cast<int64_t>(rate) * pictureRate.den, pictureRate.num);
        // Sound counts both the samples already stamped and those still queued.
        const int64_t sound = output->NextAudioPts + av_audio_fifo_size(output->Fifo.get());
        // Sound a little behind is normal interleaving; far behind, it has ended or not
        // begun, and the muxer would be left with pictures it cannot complete.
        const int64_t allowed = 2LL * rate;
        // Example: 480000 against 300000 with 96000 allowed adds 84000 samples, leaving the sound
        // exactly two seconds behind.
        if (pictures - sound > allowed) {
            AppendSilence(*output, static_cast<int>(pictures - allowed - sound));
        }
    }
}

// At the end, pads an output that has a picture rate with silent picture-length frames. Padding
// continues until the output has as many frames as the file's longest video output, or until it
// reaches the audio frame limit.
void TranscoderRun::CompleteAudioOfPictures(OutputStream& output) {
    if (output.PictureRate.num <= 0) {
        return;
    }
    int64_t pictures = 0;
    for (const auto& other : outputs_) {
        if (other->FileIndex == output.FileIndex && other->Kind == AVMEDIA_TYPE_VIDEO) {
            pictures = std::max(pictures, other->FrameNumber);
        }
    }
    // Each pass queues exactly the current picture's share, so the encode inside AppendSilence
    // emits at least one frame and FrameNumber advances. The frame-limit bound matters because at
    // that limit EncodeAudioFifo drains instead of counting, so FrameNumber would stop rising.
    while (output.FrameNumber < pictures &&
           output.FrameNumber < state_.MaxFrames[AVMEDIA_TYPE_AUDIO]) {
        AppendSilence(output, PictureSamples(output));
    }
}

}  // namespace kavel
