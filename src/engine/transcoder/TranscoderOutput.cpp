/*
 * Builds the output side of a conversion: it picks a muxer for each output name and decides which
 * kinds of stream the output gets. It creates those streams with encoder contexts set up from the
 * pending per-stream settings in state_, then opens the file. Unless the muxer opens its own files
 * or outputCreation_ says otherwise, the file is opened under a temporary name. OpenOutputFile is
 * the entry point: it turns any failure into errorText_ and -1, while OpenOutput does the work and
 * rolls back the streams and the temporary file when a step throws. Each Add*Stream call consumes
 * the per-stream settings it used, so they apply to one stream only.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <sys/stat.h>
#include <unistd.h>

#include "engine/base/EngineLogger.h"
#include "engine/base/ErrorText.h"
#include "engine/base/FFmpegException.h"
#include "engine/base/FileNames.h"
#include "engine/base/TemporaryOutput.h"
#include "engine/options/CodecNames.h"
#include "engine/transcoder/Transcoder.h"
#include "engine/transcoder/TranscoderHelpers.h"
#include "engine/transcoder/TranscoderStreams.h"

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/dict.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace kavel {

namespace {

// Whether the inputs (only input `file` when it is 0 or more) hold a stream of kind.
bool InputsHave(const std::vector<std::unique_ptr<InputStream>>& streams, AVMediaType kind,
                int file = -1) {
    for (const auto& stream : streams) {
        if (stream->Stream->codecpar->codec_type == kind &&
            (file < 0 || stream->FileIndex == file)) {
            return true;
        }
    }
    return false;
}

// Word for a stream kind in the join error message; any kind other than video or audio reads as
// subtitles.
const char* KindWord(AVMediaType kind) {
    return kind == AVMEDIA_TYPE_VIDEO   ? "pictures"
           : kind == AVMEDIA_TYPE_AUDIO ? "sound"
                                        : "subtitles";
}

// "start,end,q/start,end,q...": q >= 1 fixes the quantizer, q < 1 scales the quality by -q/100.
void ParseRcOverride(AVCodecContext* encoder, const std::string& text) {
    std::vector<RcOverride> overrides;
    const char* p = text.c_str();
    // Each pass reads one triple at p, then jumps past the next '/'; the loop ends at the end of
    // the text or when no '/' follows. Example: "0,99,2/100,199,-50" gives frames 0–99 at
    // quantizer 2, then frames 100–199 with quality factor 0.5.
    while (*p) {
        int start = 0;
        int end = 0;
        int q = 0;
        // A segment that does not start with three integers throws before anything is stored on
        // the encoder.
        if (std::sscanf(p, "%d,%d,%d", &start, &end, &q) != 3) {
            throw FFmpegException("error parsing rc_override");
        }
        RcOverride entry{};
        entry.start_frame = start;
        entry.end_frame = end;
        if (q > 0) {
            entry.qscale = q;
            entry.quality_factor = 1.0f;
        } else {
            entry.qscale = 0;
            entry.quality_factor = -q / 100.0f;
        }
        overrides.push_back(entry);
        p = std::strchr(p, '/');
        if (!p) {
            break;
        }
        ++p;
    }
    if (overrides.empty()) {
        return;
    }
    // Allocated with av_malloc_array, the libavutil allocator that av_free pairs with, because the
    // array is handed over to the codec context.
    encoder->rc_override =
        static_cast<RcOverride*>(av_malloc_array(overrides.size(), sizeof(RcOverride)));
    if (!encoder->rc_override) {
        throw FFmpegException("Not enough memory");
    }
    std::copy(overrides.begin(), overrides.end(), encoder->rc_override);
    encoder->rc_override_count = static_cast<int>(overrides.size());
}

// Copies the first 64 entries into an av_malloc buffer; both callers pass only vectors of exactly
// 64 entries. A failed allocation returns null, which leaves the matrix unset.
uint16_t* CopyMatrix(const std::vector<uint16_t>& matrix) {
    auto* copy = static_cast<uint16_t*>(av_malloc(64 * sizeof(uint16_t)));
    if (copy) {
        std::copy_n(matrix.begin(), 64, copy);
    }
    return copy;
}

bool ListsPixelFormat(const AVCodec* codec, AVPixelFormat format, int strictness) {
    // A codec with no pix_fmts list states no limits, so every format counts as listed.
    if (!codec->pix_fmts) {
        return true;
    }
    for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p) {
        if (*p == format) {
            return true;
        }
    }
    // The MJPEG encoder takes full-range formats only, unless strictness lets it accept these.
    if (codec->id == AV_CODEC_ID_MJPEG && strictness <= FF_COMPLIANCE_UNOFFICIAL &&
        (format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUV422P)) {
        return true;
    }
    return false;
}

bool ListsSampleFormat(const AVCodec* codec, AVSampleFormat format) {
    if (!codec->sample_fmts) {
        return true;
    }
    for (const AVSampleFormat* p = codec->sample_fmts; *p != AV_SAMPLE_FMT_NONE; ++p) {
        if (*p == format) {
            return true;
        }
    }
    return false;
}

int ClosestSampleRate(const AVCodec* codec, int rate) {
    // Without a list the requested rate is kept. Otherwise the list, which ends at 0, is scanned
    // for the smallest distance, and ties keep the earlier entry. Example: a list of 44100 and
    // 48000 with a request of 32000 gives 44100 (distance 12100 against 16000).
    if (!codec->supported_samplerates) {
        return rate;
    }
    int best = codec->supported_samplerates[0];
    for (const int* p = codec->supported_samplerates; *p; ++p) {
        if (std::abs(*p - rate) < std::abs(best - rate)) {
            best = *p;
        }
    }
    return best;
}

// Tags the stream and empties language in either case, so a language given once applies only to
// the next stream created.
void SetLanguage(AVStream* stream, std::string& language) {
    if (!language.empty()) {
        av_dict_set(&stream->metadata, "language", language.c_str(), 0);
    }
    language.clear();
}

// Audio-only containers whose default video codec only carries cover pictures.
bool VideoIsCoverOnly(const AVOutputFormat* format) {
    // Such a format lists PNG as its video codec, yet it gets a video stream only when a video
    // codec or a copy is asked for.
    return format->video_codec == AV_CODEC_ID_PNG && format->audio_codec != AV_CODEC_ID_NONE;
}

}  // namespace

int Transcoder::OpenOutputFile(const std::string& fileName, bool join) {
    // Cleared on entry so that it only ever describes the failure of this call.
    errorText_.clear();
    try {
        // A join needs a single output. It is refused when an earlier call already joined, or when
        // a join is asked for after other outputs exist.
        if (join_ || (join && !state_.OutputFiles.empty())) {
            throw FFmpegException("Cannot join more than one output file.");
        }
        // OpenOutput reads joinRequested_ while it runs; on success it is turned off again.
        joinRequested_ = join;
        const int index = OpenOutput(fileName);
        joinRequested_ = false;
        return index;
    } catch (const std::exception& error) {
        errorText_ = error.what();
        return -1;
    }
}

int Transcoder::OpenOutput(const std::string& fileName) {
    if (static_cast<int>(state_.OutputFiles.size()) >= MaxOutputFiles) {
        throw FFmpegException(FormatText("max output files %d reached", MaxOutputFiles));
    }
    const AVOutputFormat* format = nullptr;
    // A forced format name is used for this output only: it is cleared whether or not a muxer is
    // found for it.
    if (!state_.ForcedFormat.empty()) {
        format = av_guess_format(state_.ForcedFormat.c_str(), nullptr, nullptr);
        if (!format) {
            const std::string name = state_.ForcedFormat;
            state_.ForcedFormat.clear();
            throw FFmpegException(FormatText(
                "Requested output format '%s' is not a suitable output format", name.c_str()));
        }
        state_.ForcedFormat.clear();
    } else {
        // Otherwise the muxer is guessed from the file name's extension.
        format = av_guess_format(nullptr, fileName.c_str(), nullptr);
        if (!format) {
            throw FFmpegException(
                FormatText("Unable to find a suitable output format for '%s'", fileName.c_str()));
        }
    }
    // "pgmyuv" is written as image2 pictures of that codec.
    if (state_.PgmYuv && state_.VideoCodecName.empty() && !state_.VideoStreamCopy) {
        state_.VideoCodecName = "pgmyuv";
    }
    // The pgmyuv request is spent on this output.
    state_.PgmYuv = false;
    AVFormatContext* raw = nullptr;
    const int allocated = AllocOutputFormat(&raw, format, nullptr, fileName);
    if (allocated < 0 || !raw) {
        throw FFmpegException("avformat_alloc_context failed");
    }
    // From here the context is owned by context, so every later throw releases it.
    OutputFormatPtr context(raw);
    const int fileIndex = static_cast<int>(state_.OutputFiles.size());
    std::string temporaryName;

    try {
        // A kind is used when the muxer has a default codec for it, or when a codec or a copy was
        // asked for it.
        bool useVideo = (format->video_codec != AV_CODEC_ID_NONE && !VideoIsCoverOnly(format)) ||
                        !state_.VideoCodecName.empty() || state_.VideoStreamCopy;
        bool useAudio = format->audio_codec != AV_CODEC_ID_NONE || !state_.AudioCodecName.empty() ||
                        state_.AudioStreamCopy;
        bool useSubtitle = format->subtitle_codec != AV_CODEC_ID_NONE ||
                           !state_.SubtitleCodecName.empty() || state_.SubtitleStreamCopy;
        const int inputCount = static_cast<int>(state_.InputFiles.size());
        const bool joining = joinRequested_ && inputCount > 1;
        // With inputs open, a kind is dropped when no input has it. When joining, only the first
        // input decides, and the loop below requires the other inputs to match it.
        if (!inputStreams_.empty()) {
            // Joined files are written as the first of them is made.
            const int kindsOf = joining ? 0 : -1;
            useVideo = useVideo && InputsHave(inputStreams_, AVMEDIA_TYPE_VIDEO, kindsOf);
            useAudio = useAudio && InputsHave(inputStreams_, AVMEDIA_TYPE_AUDIO, kindsOf);
            useSubtitle = useSubtitle && InputsHave(inputStreams_, AVMEDIA_TYPE_SUBTITLE, kindsOf);
        }
        // Disable flags override everything decided above.
        if (state_.VideoDisable) {
            useVideo = false;
        }
        if (state_.AudioDisable) {
            useAudio = false;
        }
        if (state_.SubtitleDisable) {
            useSubtitle = false;
        }
        if (joining) {
            // A later file without a kind of stream the output has would leave a hole in it;
            // that is said now, before any file exists.
            for (int file = 1; file < inputCount; ++file) {
                for (const auto& [used, kind] : {std::pair{useVideo, AVMEDIA_TYPE_VIDEO},
                                                 std::pair{useAudio, AVMEDIA_TYPE_AUDIO},
                                                 std::pair{useSubtitle, AVMEDIA_TYPE_SUBTITLE}}) {
                    if (used && !InputsHave(inputStreams_, kind, file)) {
                        throw FFmpegException(FormatText(
                            "Cannot join input #%d: it has no %s, which the first file has", file,
                            KindWord(kind)));
                    }
                }
            }
        }
        // Streams are added as video, then audio, then subtitles, so their indexes in the file
        // follow that order. Each failure is rethrown with the failing step named.
        if (useVideo) {
            try {
                AddVideoStream(context.get(), fileIndex);
            } catch (const std::exception& error) {
                throw FFmpegException(std::string("new_video_stream fail: ") + error.what());
            }
        }
        if (useAudio) {
            try {
                AddAudioStream(context.get(), fileIndex);
            } catch (const std::exception& error) {
                throw FFmpegException(std::string("new_audio_stream fail: ") + error.what());
            }
        }
        if (useSubtitle) {
            try {
                AddSubtitleStream(context.get(), fileIndex);
            } catch (const std::exception& error) {
                throw FFmpegException(std::string("new_subtitle_stream fail: ") + error.what());
            }
        }

        // RecordingTimestamp is taken as seconds since the epoch and written in UTC, with
        // fractional seconds always written as zero; 0 writes no tag.
        if (state_.RecordingTimestamp) {
            const time_t seconds = static_cast<time_t>(state_.RecordingTimestamp);
            std::tm utc{};
            gmtime_r(&seconds, &utc);
            char text[32];
            std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000000Z", &utc);
            av_dict_set(&context->metadata, "creation_time", text, 0);
        }
        // Entries are set from last to first with flags 0, which overwrites, so for a key given
        // twice the earliest entry is the one that remains.
        for (auto entry = state_.Metadata.rbegin(); entry != state_.Metadata.rend(); ++entry) {
            av_dict_set(&context->metadata, entry->Key.c_str(), entry->Value.c_str(), 0);
        }

        // Muxers that write numbered files need a number pattern such as %d in the name; this is
        // checked before anything is created.
        if ((format->flags & AVFMT_NEEDNUMBER) && !av_filename_number_test(fileName.c_str())) {
            throw FFmpegException("Number syntax expected in filename");
        }
        // Empty when no temporary file was created; a non-empty name is what the catch below
        // removes.
        temporaryName = CreateOutputFile(context.get(), fileName);

        // Both settings are seconds converted to AV_TIME_BASE units: 0.7 becomes 700000.
        av_opt_set_int(context.get(), "preload",
                       static_cast<int64_t>(state_.MuxPreload * AV_TIME_BASE),
                       AV_OPT_SEARCH_CHILDREN);
        context->max_delay = static_cast<int>(state_.MuxMaxDelay * AV_TIME_BASE);
        // A negative LoopOutput leaves the muxer's own loop setting.
        if (state_.LoopOutput >= 0) {
            av_opt_set_int(context.get(), "loop", state_.LoopOutput, AV_OPT_SEARCH_CHILDREN);
        }
        context->flags |= AVFMT_FLAG_NONBLOCK;
        ApplyOptions(context.get(), state_.Generic.Format);
        // Stream ids given for this file are spent, so the next file starts without any.
        state_.StreamIdMap.fill(0);
    } catch (...) {
        // Rollback: the streams already added for this file are removed, and any temporary file is
        // deleted after the context is released. The exception is then rethrown.
        std::erase_if(outputStreams_,
                      [&](const auto& stream) { return stream->FileIndex == fileIndex; });
        if (!temporaryName.empty()) {
            context.reset();
            ::unlink(temporaryName.c_str());
        }
        throw;
    }

    OutputFile file;
    file.Name = fileName;
    file.TemporaryName = std::move(temporaryName);
    file.Context = std::move(context);
    state_.OutputFiles.push_back(std::move(file));
    // The join is fixed only once the file is recorded. totalDuration_ sums the inputs' known
    // positive durations: 60 s and 30 s give 90000000 in AV_TIME_BASE units. When no duration is
    // known it is -1.
    if (joinRequested_ && state_.InputFiles.size() > 1) {
        join_ = true;
        int64_t total = 0;
        for (const InputFile& input : state_.InputFiles) {
            if (input.Context->duration != AV_NOPTS_VALUE && input.Context->duration > 0) {
                total += input.Context->duration;
            }
        }
        totalDuration_ = total > 0 ? total : -1;
    }
    return fileIndex;
}

std::string Transcoder::CreateOutputFile(AVFormatContext* context, const std::string& fileName) {
    // A muxer that writes files of its own (picture sequences, segments) names them itself.
    if ((context->oformat->flags & AVFMT_NOFILE) || outputCreation_ == OutputCreation::Direct) {
        const int opened = OpenOutputFormatIO(context, fileName);
        if (opened < 0) {
            throw FFmpegException(kavel::ErrorText(fileName, opened));
        }
        return {};
    }
    // The name is checked first: a temporary file beside a taken name would be written for
    // nothing.
    struct stat info {};
    // lstat also succeeds for a dangling symbolic link, so such a name counts as taken too.
    if (::lstat(SystemFileName(fileName).c_str(), &info) == 0) {
        throw FFmpegException(kavel::ErrorText(fileName, AVERROR(EEXIST)));
    }
    // CheckOnly stops after the name check without opening any I/O.
    if (outputCreation_ == OutputCreation::CheckOnly) {
        return {};
    }
    // Two outputs of this process whose shortened names meet take the next attempt.
    constexpr int MaxAttempts = 20;
    // Only EEXIST leads to another name, with at most MaxAttempts names in all. Any other error,
    // or EEXIST on the last attempt, throws.
    for (int attempt = 0;; ++attempt) {
        const std::string temporary = TemporaryOutputName(fileName, attempt);
        const int opened = OpenOutputFormatIO(context, temporary);
        if (opened == AVERROR(EEXIST) && attempt + 1 < MaxAttempts) {
            continue;
        }
        if (opened < 0) {
            throw FFmpegException(kavel::ErrorText(temporary, opened));
        }
        // A muxer that reads back what it wrote (moving the index to the front) opens its own
        // address again.
        av_freep(&context->url);
        // context->url becomes the temporary name in library form, while the caller gets the
        // system form for unlinking.
        context->url = av_strdup(LibraryName(temporary).c_str());
        if (!context->url) {
            throw FFmpegException("Cannot allocate the output's address");
        }
        return SystemFileName(temporary);
    }
}

void Transcoder::NewStream(AVMediaType kind) {
    // Streams requested on their own always go to the most recently opened output file.
    if (state_.OutputFiles.empty()) {
        throw FFmpegException("At least one output file must be specified");
    }
    const int fileIndex = static_cast<int>(state_.OutputFiles.size()) - 1;
    AVFormatContext* context = state_.OutputFiles.back().Get();
    switch (kind) {
        case AVMEDIA_TYPE_VIDEO:
            AddVideoStream(context, fileIndex);
            break;
        case AVMEDIA_TYPE_AUDIO:
            AddAudioStream(context, fileIndex);
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            AddSubtitleStream(context, fileIndex);
            break;
        default:
            throw FFmpegException("invalid codec_type");
    }
}

bool Transcoder::AddVideoHook(const std::vector<std::string>& args) {
    return hookModules_.Add(args);
}

OutputStream& Transcoder::AddStreamCommon(AVFormatContext* context, int fileIndex,
                                          AVMediaType kind) {
    // The new stream's index is the stream count before avformat_new_stream adds it.
    const int index = static_cast<int>(context->nb_streams);
    AVStream* stream = avformat_new_stream(context, nullptr);
    if (!stream) {
        throw FFmpegException("Could not alloc stream");
    }
    // An id from StreamIdMap is applied only when it is non-zero for this index; indexes at
    // MaxStreams or above keep the muxer's id.
    if (index < MaxStreams && state_.StreamIdMap[index]) {
        stream->id = state_.StreamIdMap[index];
    }
    auto output = std::make_unique<OutputStream>();
    output->FileIndex = fileIndex;
    output->Index = index;
    output->Kind = kind;
    output->Stream = stream;

    std::vector<std::string>& filters = kind == AVMEDIA_TYPE_VIDEO ? state_.VideoBitstreamFilters
                                        : kind == AVMEDIA_TYPE_AUDIO
                                            ? state_.AudioBitstreamFilters
                                            : state_.SubtitleBitstreamFilters;
    // The pending bitstream filters move to this stream, and the state list is cleared because a
    // moved-from vector's contents are unspecified.
    output->BitstreamFilters = std::move(filters);
    filters.clear();

    const bool copy = kind == AVMEDIA_TYPE_VIDEO   ? state_.VideoStreamCopy
                      : kind == AVMEDIA_TYPE_AUDIO ? state_.AudioStreamCopy
                                                   : state_.SubtitleStreamCopy;
    const std::string& codecName = kind == AVMEDIA_TYPE_VIDEO   ? state_.VideoCodecName
                                   : kind == AVMEDIA_TYPE_AUDIO ? state_.AudioCodecName
                                                                : state_.SubtitleCodecName;
    output->StreamCopy = copy;
    // Without a named codec, the encoder is the muxer's default for this kind, guessed from its
    // format and url. avcodec_find_encoder may find none, leaving Codec null, and later steps test
    // for that.
    if (!copy) {
        if (!codecName.empty()) {
            output->Codec = LookupCodec(codecName, kind, true, Strictness(state_, kind));
            output->CodecId = output->Codec->id;
        } else {
            output->CodecId =
                av_guess_codec(context->oformat, nullptr, context->url, nullptr, kind);
            output->Codec = avcodec_find_encoder(output->CodecId);
        }
    }
    // An encoder context is made for copied streams too, so codec_type, codec_id, the tag and the
    // header flags are kept in the same place for every stream.
    output->Encoder.reset(avcodec_alloc_context3(output->Codec));
    if (!output->Encoder) {
        throw FFmpegException("Not enough memory");
    }
    AVCodecContext* encoder = output->Encoder.get();
    encoder->codec_type = kind;
    encoder->codec_id = output->CodecId;
    encoder->thread_count = threadCount_;

    const uint32_t tag = kind == AVMEDIA_TYPE_VIDEO   ? state_.VideoCodecTag
                         : kind == AVMEDIA_TYPE_AUDIO ? state_.AudioCodecTag
                                                      : state_.SubtitleCodecTag;
    if (tag) {
        encoder->codec_tag = tag;
    }
    // For video, bit 1 of VideoGlobalHeader forces a global header and 0 follows the muxer; any
    // other value without bit 1 turns the global header off. Bit 2 adds local headers. Example: 2
    // gives no global header, plus local headers, even in a muxer that asks for global ones.
    bool globalHeader = context->oformat->flags & AVFMT_GLOBALHEADER;
    if (kind == AVMEDIA_TYPE_VIDEO) {
        globalHeader =
            (state_.VideoGlobalHeader & 1) || (state_.VideoGlobalHeader == 0 && globalHeader);
        if (state_.VideoGlobalHeader & 2) {
            encoder->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
        }
    }
    if (globalHeader) {
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    // Encoder options are applied only when encoding; a copied stream takes none.
    if (!copy) {
        ApplyOptions(encoder, CodecOptions(state_, kind));
    }
    outputStreams_.push_back(std::move(output));
    return *outputStreams_.back();
}

void Transcoder::AddVideoStream(AVFormatContext* context, int fileIndex) {
    OutputStream& output = AddStreamCommon(context, fileIndex, AVMEDIA_TYPE_VIDEO);
    AVCodecContext* encoder = output.Encoder.get();
    AVStream* stream = output.Stream;

    const double aspect = state_.FrameAspectRatio;
    AVRational sampleAspect{0, 1};
    // A frame aspect ratio is turned into a sample aspect ratio with terms up to 255. Example:
    // 16:9 at 720x576 gives 1.7778*576/720 = 1.4222, which is 64/45. Without a frame size a 4:3
    // frame is assumed, so 16:9 becomes 4/3.
    if (aspect > 0) {
        const double value = state_.FrameWidth > 0 && state_.FrameHeight > 0
                                 ? aspect * state_.FrameHeight / state_.FrameWidth
                                 : aspect * 3.0 / 4.0;
        sampleAspect = av_d2q(value, 255);
    }
    if (output.StreamCopy) {
        stream->sample_aspect_ratio = sampleAspect;
    } else {
        // An unset or invalid rate becomes 25 fps. A codec with a fixed list of rates then snaps
        // it to the nearest listed rate, unless ForceFps is set.
        AVRational rate = state_.FrameRate;
        if (rate.num <= 0 || rate.den <= 0) {
            rate = AVRational{25, 1};
        }
        if (output.Codec && output.Codec->supported_framerates && !state_.ForceFps) {
            rate = output.Codec->supported_framerates[av_find_nearest_q_idx(
                rate, output.Codec->supported_framerates)];
        }
        encoder->framerate = rate;
        // The time base is one frame: 25 fps gives 1/25.
        encoder->time_base = av_inv_q(rate);
        encoder->width = state_.FrameWidth;
        encoder->height = state_.FrameHeight;
        encoder->sample_aspect_ratio = sampleAspect;
        stream->sample_aspect_ratio = sampleAspect;

        // The requested pixel format is kept when the codec accepts it. Otherwise, or when none
        // was asked for, the codec's first listed format is used. YUV420P is used when the codec
        // lists none, or when no codec was found and no format was asked for.
        AVPixelFormat pixelFormat = state_.FramePixelFormat;
        if (output.Codec && (pixelFormat == AV_PIX_FMT_NONE ||
                             !ListsPixelFormat(output.Codec, pixelFormat,
                                               Strictness(state_, AVMEDIA_TYPE_VIDEO)))) {
            pixelFormat = output.Codec->pix_fmts ? output.Codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
        }
        if (pixelFormat == AV_PIX_FMT_NONE) {
            pixelFormat = AV_PIX_FMT_YUV420P;
        }
        encoder->pix_fmt = pixelFormat;

        if (state_.IntraOnly) {
            encoder->gop_size = 0;
        }
        // SameQuality sets QSCALE even when VideoQScale is 0; the quality is VideoQScale in lambda
        // units.
        if (state_.VideoQScale > 0 || state_.SameQuality) {
            encoder->flags |= AV_CODEC_FLAG_QSCALE;
            encoder->global_quality = static_cast<int>(FF_QP2LAMBDA * state_.VideoQScale);
        }
        if (state_.IntraMatrix.size() == 64) {
            encoder->intra_matrix = CopyMatrix(state_.IntraMatrix);
        }
        if (state_.InterMatrix.size() == 64) {
            encoder->inter_matrix = CopyMatrix(state_.InterMatrix);
        }
        if (!state_.VideoRcOverride.empty()) {
            ParseRcOverride(encoder, state_.VideoRcOverride);
        }
        // Without an initial occupancy, three quarters of the buffer is assumed: a buffer of 2000
        // starts at 1500.
        if (!encoder->rc_initial_buffer_occupancy) {
            encoder->rc_initial_buffer_occupancy = encoder->rc_buffer_size * 3 / 4;
        }
        // Stored as bits above 8: a precision of 10 gives 2.
        encoder->intra_dc_precision = state_.IntraDcPrecision - 8;
        if (state_.DoPsnr) {
            encoder->flags |= AV_CODEC_FLAG_PSNR;
        }
        // Pass 1 and pass 2 select the two-pass flags; any other value encodes in one pass.
        if (state_.Pass == 1) {
            encoder->flags |= AV_CODEC_FLAG_PASS1;
        } else if (state_.Pass == 2) {
            encoder->flags |= AV_CODEC_FLAG_PASS2;
        }
    }
    // The crop bands, filter text and scaler options are set for copied streams as well.
    output.CropTop = state_.FrameTopBand;
    output.CropBottom = state_.FrameBottomBand;
    output.CropLeft = state_.FrameLeftBand;
    output.CropRight = state_.FrameRightBand;
    output.FilterText = state_.VideoFilters;
    if (state_.Deinterlace) {
        // Deinterlacing runs first in the stream's filter graph.
        output.FilterText = output.FilterText.empty() ? "yadif" : "yadif," + output.FilterText;
    }
    // The scaler flags given as "sws_flags" replace the default ones.
    const std::string* flags = FindListOption(state_.Generic.Scaler, "sws_flags");
    // Example: sws_flags=bicubic together with a scaler entry x=1 gives "flags=bicubic:x=1".
    // Without sws_flags, the numeric ScalerFlags are written in hex.
    output.ScalerOptions =
        flags ? "flags=" + *flags
              : FormatText("flags=0x%X", static_cast<unsigned>(state_.ScalerFlags));
    for (const auto& [name, value] : state_.Generic.Scaler) {
        if (name != "sws_flags") {
            output.ScalerOptions += ":" + name + "=" + value;
        }
    }

    // Consumes the per-stream video settings, so the next video stream starts from their defaults.
    SetLanguage(stream, state_.VideoLanguage);
    state_.VideoDisable = false;
    state_.VideoCodecName.clear();
    state_.VideoStreamCopy = false;
    state_.FramePixelFormat = AV_PIX_FMT_NONE;
}

void Transcoder::AddAudioStream(AVFormatContext* context, int fileIndex) {
    OutputStream& output = AddStreamCommon(context, fileIndex, AVMEDIA_TYPE_AUDIO);
    AVCodecContext* encoder = output.Encoder.get();
    if (!output.StreamCopy) {
        // A value of -99999 or below means no audio quality was set.
        if (state_.AudioQScale > -99999) {
            encoder->flags |= AV_CODEC_FLAG_QSCALE;
            encoder->global_quality = static_cast<int>(FF_QP2LAMBDA * state_.AudioQScale);
        }
        // The layout is reset first, so the copy or the default below starts from an empty layout.
        av_channel_layout_uninit(&encoder->ch_layout);
        // The input's layout is kept when it has the requested channel count and a known order.
        // Otherwise the default layout for that count is used; 6 channels, for example, give the
        // standard 5.1 layout.
        if (inputChannelLayout_.nb_channels == state_.AudioChannels &&
            inputChannelLayout_.order != AV_CHANNEL_ORDER_UNSPEC) {
            av_channel_layout_copy(&encoder->ch_layout, &inputChannelLayout_);
        } else {
            av_channel_layout_default(&encoder->ch_layout, state_.AudioChannels);
        }
        AVSampleFormat sampleFormat = state_.AudioSampleFormat;
        // The same samples packed or planar keep their precision (float stays float, so a
        // downmix keeps its levels instead of being scaled down to fit integers).
        if (output.Codec && sampleFormat != AV_SAMPLE_FMT_NONE &&
            !ListsSampleFormat(output.Codec, sampleFormat)) {
            // The packed sibling is tried first. Example: FLTP requested from an encoder that
            // lists only FLT becomes FLT.
            for (const AVSampleFormat sibling :
                 {av_get_packed_sample_fmt(sampleFormat), av_get_planar_sample_fmt(sampleFormat)}) {
                if (ListsSampleFormat(output.Codec, sibling)) {
                    sampleFormat = sibling;
                    break;
                }
            }
        }
        // When the format is still unset or unsupported, the codec's first listed format is used,
        // or S16 when the codec lists none.
        if (output.Codec && (sampleFormat == AV_SAMPLE_FMT_NONE ||
                             !ListsSampleFormat(output.Codec, sampleFormat))) {
            sampleFormat =
                output.Codec->sample_fmts ? output.Codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        }
        if (sampleFormat == AV_SAMPLE_FMT_NONE) {
            sampleFormat = AV_SAMPLE_FMT_S16;
        }
        encoder->sample_fmt = sampleFormat;
        // The requested rate moves to the nearest listed one with a warning. The time base is one
        // sample: 48000 Hz gives 1/48000.
        int rate = state_.AudioSampleRate;
        if (output.Codec) {
            const int closest = ClosestSampleRate(output.Codec, rate);
            if (closest != rate) {
                Log(llWarning, "Requested sampling rate unsupported using closest supported (%d)",
                    closest);
                rate = closest;
            }
        }
        encoder->sample_rate = rate;
        encoder->time_base = AVRational{1, rate};
    }
    SetLanguage(output.Stream, state_.AudioLanguage);
    state_.AudioDisable = false;
    state_.AudioCodecName.clear();
    state_.AudioStreamCopy = false;
}

void Transcoder::AddSubtitleStream(AVFormatContext* context, int fileIndex) {
    // Subtitle streams get only the shared settings; the language and the per-stream flags are
    // consumed as for the other kinds.
    OutputStream& output = AddStreamCommon(context, fileIndex, AVMEDIA_TYPE_SUBTITLE);
    SetLanguage(output.Stream, state_.SubtitleLanguage);
    state_.SubtitleDisable = false;
    state_.SubtitleCodecName.clear();
    state_.SubtitleStreamCopy = false;
}

}  // namespace kavel
