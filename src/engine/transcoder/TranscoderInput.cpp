/*
 * Opens one input file and turns its streams into InputStream records for the transcoder.
 * OpenInput consumes per-file settings gathered in state_ (forced format, forced decoders,
 * program, start time and others), then opens and probes the file, seeks, and sets up a decoder
 * context per stream. It writes the video and audio properties of its streams back into state_,
 * with later streams of a kind overwriting earlier ones. The file, its run record and its streams
 * are added to the transcoder's lists only at the very end. OpenInputFile turns any thrown error
 * into errorText_ and a false result.
 */
#include <cmath>

#include "engine/base/EngineLogger.h"
#include "engine/base/ErrorText.h"
#include "engine/base/FFmpegException.h"
#include "engine/base/FileNames.h"
#include "engine/base/LibraryHandles.h"
#include "engine/base/LibraryLock.h"
#include "engine/options/CodecNames.h"
#include "engine/probe/MediaProbe.h"
#include "engine/transcoder/Transcoder.h"
#include "engine/transcoder/TranscoderHelpers.h"
#include "engine/transcoder/TranscoderStreams.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/pixdesc.h>
}

namespace kavel {

namespace {

// The format parameters of the option state, for demuxers of raw data and capture devices.
AVDictionary* FormatParameters(const TranscoderState& state) {
    // sample_rate and channels are always set, even at zero; the other keys only when given.
    // Generic format options are added last, so they replace any key of the same name. The caller
    // owns the returned dictionary.
    AVDictionary* options = nullptr;
    av_dict_set_int(&options, "sample_rate", state.AudioSampleRate, 0);
    av_dict_set_int(&options, "channels", state.AudioChannels, 0);
    if (state.FrameRate.num > 0 && state.FrameRate.den > 0) {
        av_dict_set(&options, "framerate",
                    FormatText("%d/%d", state.FrameRate.num, state.FrameRate.den).c_str(), 0);
    }
    if (state.FrameWidth > 0 && state.FrameHeight > 0) {
        av_dict_set(&options, "video_size",
                    FormatText("%dx%d", state.FrameWidth, state.FrameHeight).c_str(), 0);
    }
    if (state.FramePixelFormat != AV_PIX_FMT_NONE) {
        av_dict_set(&options, "pixel_format", av_get_pix_fmt_name(state.FramePixelFormat), 0);
    }
    if (state.VideoChannel) {
        av_dict_set_int(&options, "channel", state.VideoChannel, 0);
    }
    if (!state.VideoStandard.empty()) {
        av_dict_set(&options, "standard", state.VideoStandard.c_str(), 0);
    }
    if (state.LoopInput) {
        av_dict_set_int(&options, "loop", 1, 0);
    }
    for (const auto& [name, value] : state.Generic.Format) {
        av_dict_set(&options, name.c_str(), value.c_str(), 0);
    }
    return options;
}

// Looks up the decoder named for a kind. Kinds other than video and audio use the subtitle name,
// and an empty name means no decoder is forced.
const AVCodec* ForcedDecoder(const TranscoderState& state, AVMediaType kind) {
    const std::string& name = kind == AVMEDIA_TYPE_VIDEO   ? state.VideoCodecName
                              : kind == AVMEDIA_TYPE_AUDIO ? state.AudioCodecName
                                                           : state.SubtitleCodecName;
    if (name.empty()) {
        return nullptr;
    }
    return LookupCodec(name, kind, false, Strictness(state, kind));
}

}  // namespace

// Returns false, with errorText_ holding the message, when opening throws any std::exception.
// errorText_ is cleared first, so it is empty on success.
bool Transcoder::OpenInputFile(const std::string& fileName) {
    errorText_.clear();
    try {
        OpenInput(fileName);
        return true;
    } catch (const std::exception& error) {
        errorText_ = error.what();
        return false;
    }
}

void Transcoder::OpenInput(const std::string& fileName) {
    if (static_cast<int>(state_.InputFiles.size()) >= MaxInputFiles) {
        throw FFmpegException(FormatText("max input files %d reached", MaxInputFiles));
    }
    const AVInputFormat* format = nullptr;
    if (!state_.ForcedFormat.empty()) {
        format = av_find_input_format(state_.ForcedFormat.c_str());
        if (!format) {
            throw FFmpegException(
                FormatText("Unknown input format: \"%s\"", state_.ForcedFormat.c_str()));
        }
        // The forced format applies to this file only.
        state_.ForcedFormat.clear();
    }

    FormatContextPtr allocated(avformat_alloc_context());
    if (!allocated) {
        throw FFmpegException("avformat_alloc_context failed");
    }
    DictionaryHandle options(FormatParameters(state_));

    // "pgmyuv" is read as image2 pictures of that codec.
    if (state_.PgmYuv && state_.VideoCodecName.empty()) {
        state_.VideoCodecName = "pgmyuv";
    }
    // Like the forced format, the pgmyuv flag and, at the end, the channel and codec names apply
    // to one file only.
    state_.PgmYuv = false;
    // Forced decoders; a failing lookup ends the open with its own text.
    const AVCodec* forcedVideo = ForcedDecoder(state_, AVMEDIA_TYPE_VIDEO);
    const AVCodec* forcedAudio = ForcedDecoder(state_, AVMEDIA_TYPE_AUDIO);
    const AVCodec* forcedSubtitle = ForcedDecoder(state_, AVMEDIA_TYPE_SUBTITLE);
    // Setting both the id and the codec on the context lets the library use the forced decoders
    // when it reads and probes the streams.
    if (forcedVideo) {
        allocated->video_codec_id = forcedVideo->id;
        allocated->video_codec = forcedVideo;
    }
    if (forcedAudio) {
        allocated->audio_codec_id = forcedAudio->id;
        allocated->audio_codec = forcedAudio;
    }
    if (forcedSubtitle) {
        allocated->subtitle_codec_id = forcedSubtitle->id;
        allocated->subtitle_codec = forcedSubtitle;
    }

    // The opener frees the context when it fails.
    AVFormatContext* raw = allocated.release();
    const int opened = OpenInputFormat(&raw, fileName, format, options.address());
    if (opened < 0) {
        throw FFmpegException(kavel::ErrorText(fileName, opened));
    }
    InputFormatPtr context(raw);

    // Selecting a program first discards every stream, then re-enables those of each program with
    // that id; finding no such program is an error. The id is reset so it applies to this file
    // only.
    if (state_.ProgramId) {
        bool found = false;
        for (unsigned i = 0; i < context->nb_streams; ++i) {
            context->streams[i]->discard = AVDISCARD_ALL;
        }
        for (unsigned p = 0; p < context->nb_programs; ++p) {
            AVProgram* program = context->programs[p];
            if (program->id != state_.ProgramId) {
                continue;
            }
            found = true;
            for (unsigned s = 0; s < program->nb_stream_indexes; ++s) {
                context->streams[program->stream_index[s]]->discard = AVDISCARD_DEFAULT;
            }
        }
        if (!found) {
            throw FFmpegException("Specified program id not found");
        }
        state_.ProgramId = 0;
    }

    {
        // Probing is done while holding LibraryLock. A failure is logged unless Verbose is
        // negative, and is always thrown.
        LibraryLock lock;
        const int found = avformat_find_stream_info(context.get(), nullptr);
        if (found < 0) {
            const std::string text =
                FormatText("%s: could not find codec parameters", fileName.c_str());
            if (state_.Verbose >= 0) {
                LogText(llVerbose, text);
            }
            throw FFmpegException(text);
        }
    }

    auto run = std::make_unique<InputFileRun>();
    // StartTime is relative to the file's own start: 10 s into a file starting at 1.4 s seeks to
    // 11.4 s, at or before that point. A failed seek is only logged, and Seeked is set either way.
    if (state_.StartTime != 0) {
        int64_t target = state_.StartTime;
        if (context->start_time != AV_NOPTS_VALUE) {
            target += context->start_time;
        }
        const int sought = av_seek_frame(context.get(), -1, target, AVSEEK_FLAG_BACKWARD);
        if (sought < 0 && state_.Verbose > 0) {
            Log(llVerbose, "%s: could not seek to position %0.3f", fileName.c_str(),
                static_cast<double>(target) / AV_TIME_BASE);
        }
        run->Seeked = true;
    }
    // Saved for the timestamp offset below before the setting is cleared for the next file.
    const int64_t inputStart = state_.StartTime;
    state_.StartTime = 0;

    const int fileIndex = static_cast<int>(state_.InputFiles.size());
    // Streams are numbered on from those of earlier files. They are gathered locally and appended
    // only once the whole file has succeeded, so a throw leaves inputStreams_ as it was.
    const int firstStream = static_cast<int>(inputStreams_.size());
    std::vector<std::unique_ptr<InputStream>> streams;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        AVCodecParameters* parameters = stream->codecpar;
        // Rejects unknown types and any type beyond attachment.
        if (parameters->codec_type < AVMEDIA_TYPE_VIDEO ||
            parameters->codec_type > AVMEDIA_TYPE_ATTACHMENT) {
            throw FFmpegException("invalid codec_type");
        }
        auto input = std::make_unique<InputStream>();
        input->FileIndex = fileIndex;
        input->StreamIndex = static_cast<int>(i);
        input->Stream = stream;

        // A forced decoder of the stream's kind wins. Otherwise the decoder for its codec id is
        // used, which may be none, in which case a context without a codec is allocated.
        const AVCodec* decoder = parameters->codec_type == AVMEDIA_TYPE_VIDEO      ? forcedVideo
                                 : parameters->codec_type == AVMEDIA_TYPE_AUDIO    ? forcedAudio
                                 : parameters->codec_type == AVMEDIA_TYPE_SUBTITLE ? forcedSubtitle
                                                                                   : nullptr;
        if (!decoder) {
            decoder = avcodec_find_decoder(parameters->codec_id);
        }
        input->DecoderCodec = decoder;
        input->Decoder.reset(avcodec_alloc_context3(decoder));
        if (!input->Decoder) {
            throw FFmpegException("Not enough memory");
        }
        // The decoder context starts from the stream's parameters and time base; generic codec
        // options of its kind are applied on top.
        avcodec_parameters_to_context(input->Decoder.get(), parameters);
        input->Decoder->pkt_timebase = stream->time_base;
        input->Decoder->thread_count = threadCount_;
        input->StillPicture = (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
        if (input->StillPicture) {
            // Frame threads would hold the only picture back until the end of the file.
            input->Decoder->thread_type = FF_THREAD_SLICE;
        }
        ApplyOptions(input->Decoder.get(), CodecOptions(state_, parameters->codec_type));

        switch (parameters->codec_type) {
            case AVMEDIA_TYPE_VIDEO: {
                const int lowres = input->Decoder->lowres;
                // lowres divides the size by a power of two: 1920×1080 at lowres 1 gives 960×540.
                state_.FrameWidth = parameters->width >> lowres;
                state_.FrameHeight = parameters->height >> lowres;
                // Display aspect comes from the stream's sample aspect, else the codec's: 720×576
                // with 16/15 gives 16/15 × 720/576 = 4/3. Without a sample aspect, width over
                // height is used; without a size, 4:3.
                AVRational aspect = stream->sample_aspect_ratio.num
                                        ? stream->sample_aspect_ratio
                                        : parameters->sample_aspect_ratio;
                if (aspect.num > 0 && aspect.den > 0 && parameters->height > 0) {
                    state_.FrameAspectRatio =
                        av_q2d(aspect) * parameters->width / parameters->height;
                } else if (parameters->height > 0 && parameters->width > 0) {
                    state_.FrameAspectRatio =
                        static_cast<double>(parameters->width) / parameters->height;
                } else {
                    state_.FrameAspectRatio = 4.0 / 3.0;
                }
                // A recording turned by its display matrix is converted upright.
                const int rotation = DisplayRotation(*stream);
                if (rotation == 90 || rotation == 270) {
                    std::swap(state_.FrameWidth, state_.FrameHeight);
                    state_.FrameAspectRatio = 1.0 / state_.FrameAspectRatio;
                }
                // An unknown format is stored as 0, the library's yuv420p.
                state_.FramePixelFormat = parameters->format < 0
                                              ? static_cast<AVPixelFormat>(0)
                                              : static_cast<AVPixelFormat>(parameters->format);
                AVRational real = stream->r_frame_rate;
                const AVRational average = stream->avg_frame_rate;
                // r_frame_rate is preferred, falling back to the average when it is invalid.
                if (real.num <= 0 || real.den <= 0) {
                    real = average;
                }
                // Timestamp ticks (1000 or 90000 per second) are no picture rate; the average
                // is then the better guess.
                if (real.num > 0 && real.den > 0 && av_q2d(real) > 240 && average.num > 0 &&
                    average.den > 0 && av_q2d(average) <= 240) {
                    // Example: r_frame_rate 90000/1 with an average of 30000/1001 becomes
                    // 30000/1001.
                    real = average;
                }
                if (average.num > 0 && average.den > 0 && real.num > 0 &&
                    av_cmp_q(average, real) != 0 && state_.Verbose >= 0) {
                    Log(llInfo,
                        "Seems stream %d codec frame rate differs from container frame rate: %2.2f "
                        "(%d/%d) -> %2.2f (%d/%d)",
                        static_cast<int>(i), av_q2d(average), average.num, average.den,
                        av_q2d(real), real.num, real.den);
                }
                // A cover has no rate of its own: it is shown at the output's rate.
                if (real.num > 0 && real.den > 0 &&
                    !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
                    state_.FrameRate = real;
                }
                // VideoDisable drops the stream at the demuxer; otherwise VideoDiscard, if set, is
                // applied as the discard level.
                if (state_.VideoDisable) {
                    stream->discard = AVDISCARD_ALL;
                } else if (state_.VideoDiscard) {
                    stream->discard = static_cast<AVDiscard>(state_.VideoDiscard);
                }
                break;
            }
            case AVMEDIA_TYPE_AUDIO:
                // As with video, these are the properties of the last audio stream in the file;
                // the previous channel layout is released before the copy.
                state_.AudioSampleRate = parameters->sample_rate;
                state_.AudioChannels = parameters->ch_layout.nb_channels;
                state_.AudioSampleFormat = static_cast<AVSampleFormat>(parameters->format);
                av_channel_layout_uninit(&inputChannelLayout_);
                av_channel_layout_copy(&inputChannelLayout_, &parameters->ch_layout);
                if (state_.AudioDisable) {
                    stream->discard = AVDISCARD_ALL;
                }
                break;
            case AVMEDIA_TYPE_SUBTITLE:
                if (state_.SubtitleDisable) {
                    stream->discard = AVDISCARD_ALL;
                }
                break;
            default:
                break;
        }
        streams.push_back(std::move(input));
    }

    // totalDuration_ holds the longest duration of any input opened so far.
    if (context->duration != AV_NOPTS_VALUE && context->duration > totalDuration_) {
        totalDuration_ = context->duration;
    }

    InputFile file;
    file.FirstStreamIndex = firstStream;
    file.StreamCount = static_cast<int>(context->nb_streams);
    const int64_t fileStart = context->start_time == AV_NOPTS_VALUE ? 0 : context->start_time;
    // Shifts timestamps so the requested start point of the file becomes zero, unless timestamps
    // are copied. Example: StartTime 10 s and a file start of 1.4 s, with no extra offset, give
    // −11.4 s in microseconds.
    file.TimestampOffset =
        state_.InputTimestampOffset - (state_.CopyTimestamps ? 0 : inputStart + fileStart);
    file.TimestampScales = state_.InputTimestampScales[fileIndex];

    if (state_.Verbose >= 0 && describeInputs_) {
        av_dump_format(context.get(), fileIndex, fileName.c_str(), 0);
    }
    // These settings are per file and are cleared for the next one.
    state_.VideoChannel = 0;
    state_.VideoCodecName.clear();
    state_.AudioCodecName.clear();
    state_.SubtitleCodecName.clear();

    // The file, its run and its streams are appended together, so InputFiles and inputRuns_ keep
    // the same index per file.
    file.Context = std::move(context);
    state_.InputFiles.push_back(std::move(file));
    inputRuns_.push_back(std::move(run));
    for (auto& stream : streams) {
        inputStreams_.push_back(std::move(stream));
    }
}

}  // namespace kavel
