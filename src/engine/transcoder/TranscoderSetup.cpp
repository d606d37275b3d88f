/*
 * Prepares a transcoding run from the streams and files the owning Transcoder has already set up,
 * and closes its codecs again at the end. SetUp validates any explicit stream maps and then gives
 * each output stream an input stream, either from the maps or by picking the input stream of the
 * same kind with the most frames. It prepares each output for stream copy or for encoding, then
 * opens encoders, decoders, subtitle burn-in and bitstream filters, and writes every output
 * header. The steps must run in SetUp's order, because each one reads flags, sizes and codec
 * parameters that an earlier step set. CloseCodecs frees the encoders and decoders that this setup
 * opened.
 */
#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/base/EngineLogger.h"
#include "engine/base/ErrorText.h"
#include "engine/base/FFmpegException.h"
#include "engine/base/LibraryLock.h"
#include "engine/probe/MediaProbe.h"
#include "engine/transcoder/TranscoderHelpers.h"
#include "engine/transcoder/TranscoderRun.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace kavel {

namespace {

// The media type names of the messages, as lasting texts for printf-style formatting.
const char* KindName(AVMediaType kind) {
    static const char* const names[] = {"Video", "Audio", "Data", "Subtitle", "Attachment"};
    // Indexes the table by the enum value, so the names follow the order VIDEO to ATTACHMENT;
    // AVMEDIA_TYPE_UNKNOWN and any other value outside that range give "Unknown".
    return kind >= AVMEDIA_TYPE_VIDEO && kind <= AVMEDIA_TYPE_ATTACHMENT ? names[kind] : "Unknown";
}

// How many frames the stream holds, for choosing among streams of one kind: the container's
// count when it has one, else what its duration and rate give.
int64_t FrameCountEstimate(const AVStream* stream) {
    if (stream->nb_frames > 0) {
        return stream->nb_frames;
    }
    // Stays 0 when the duration is missing or not positive, so every estimate below comes out 0 as
    // well.
    double seconds = 0;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        seconds = stream->duration * av_q2d(stream->time_base);
    }
    const AVCodecParameters* parameters = stream->codecpar;
    if (parameters->codec_type == AVMEDIA_TYPE_VIDEO && stream->avg_frame_rate.num > 0) {
        // For example, a duration of 900000 in a 1/90000 time base is 10 s, and at 25 fps that
        // gives 250 frames.
        return static_cast<int64_t>(seconds * av_q2d(stream->avg_frame_rate));
    }
    if (parameters->codec_type == AVMEDIA_TYPE_AUDIO && parameters->sample_rate > 0) {
        // 1024 samples per frame is assumed when the codec reports no fixed frame size; 10 s at
        // 48000 Hz then gives 480000 / 1024, truncated to 468.
        const int frameSize = parameters->frame_size > 0 ? parameters->frame_size : 1024;
        return static_cast<int64_t>(seconds * parameters->sample_rate / frameSize);
    }
    return 0;
}

}  // namespace

// Keeps references to the owner's state and stream lists, so everything below changes the
// Transcoder's own streams; the frame and packet are owned by the run.
TranscoderRun::TranscoderRun(Transcoder& transcoder)
    : owner_(transcoder),
      state_(transcoder.state_),
      inputs_(transcoder.inputStreams_),
      outputs_(transcoder.outputStreams_),
      decoded_(av_frame_alloc()),
      packet_(av_packet_alloc()) {
    // Fails at once if either allocation fails, so later code can use decoded_ and packet_ without
    // checking them.
    if (!decoded_ || !packet_) {
        throw FFmpegException("Not enough memory");
    }
}

// Keep this order. PrepareStream sets EncodingNeeded and DecodingNeeded and the encoder sizes that
// OpenEncoders and OpenDecoders read. Bitstream filters take the codec parameters the opened
// encoders wrote into the streams, and headers can only be written once those parameters are
// final.
void TranscoderRun::SetUp() {
    CheckStreamCounts();
    MapStreams();
    for (auto& output : outputs_) {
        PrepareStream(*output);
    }
    LogStreamMapping();
    OpenEncoders();
    OpenDecoders();
    PrepareBurnIn();
    for (auto& input : inputs_) {
        const AVRational rate = input->Stream->avg_frame_rate;
        input->Pts = 0;
        if (input->Decoder && rate.num > 0 && rate.den > 0 &&
            input->Stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            // Starts video ahead of zero by the decoder's reorder delay in microseconds:
            // has_b_frames 2 at 25 fps gives -2 * 1000000 / 25 = -80000.
            input->Pts =
                -static_cast<int64_t>(input->Decoder->has_b_frames * AV_TIME_BASE / av_q2d(rate));
        }
        input->NextPts = AV_NOPTS_VALUE;
        input->IsStart = true;
    }
    // Explicit metadata maps are range-checked against both file lists before any copy;
    // DONT_OVERWRITE keeps keys the output already has.
    for (const MetaDataMap& map : state_.MetaDataMaps) {
        if (map.OutFile < 0 || map.OutFile >= static_cast<int>(state_.OutputFiles.size())) {
            throw FFmpegException(FormatText("Invalid output file index %d map_meta_data(%d,%d)",
                                             map.OutFile, map.OutFile, map.InFile));
        }
        if (map.InFile < 0 || map.InFile >= static_cast<int>(state_.InputFiles.size())) {
            throw FFmpegException(FormatText("Invalid input file index %d map_meta_data(%d,%d)",
                                             map.InFile, map.OutFile, map.InFile));
        }
        av_dict_copy(&state_.OutputFiles[map.OutFile].Get()->metadata,
                     state_.InputFiles[map.InFile].Context->metadata, AV_DICT_DONT_OVERWRITE);
    }
    // Only when no metadata map was given does every output file take the first input file's
    // metadata.
    if (state_.MetaDataMaps.empty() && !state_.InputFiles.empty()) {
        for (auto& file : state_.OutputFiles) {
            av_dict_copy(&file.Get()->metadata, state_.InputFiles[0].Context->metadata,
                         AV_DICT_DONT_OVERWRITE);
        }
    }
    OpenBitstreamFilters();
    OpenVideoStats();
    WriteHeaders();
    // The clock starts only after all headers are written, and each input gets the same start
    // time, so setup time is not counted in the reports.
    startTime_ = WallClock();
    lastReport_ = startTime_;
    for (auto& input : inputs_) {
        input->Start = startTime_;
    }
}

// Every output file needs at least one stream. When stream maps are given, there must be exactly
// one per output stream, with source and sync both inside the input files. MapStreams indexes with
// these values without checking them again.
void TranscoderRun::CheckStreamCounts() {
    for (size_t file = 0; file < state_.OutputFiles.size(); ++file) {
        if (!state_.OutputFiles[file].Get()->nb_streams) {
            throw FFmpegException(
                FormatText("Output file #%d does not contain any stream", static_cast<int>(file)));
        }
    }
    if (state_.StreamMaps.empty()) {
        return;
    }
    if (state_.StreamMaps.size() != outputs_.size()) {
        throw FFmpegException("Number of stream maps must match number of output streams");
    }
    const int inputCount = static_cast<int>(state_.InputFiles.size());
    for (const StreamMap& map : state_.StreamMaps) {
        if (map.FileIndex < 0 || map.FileIndex >= inputCount || map.StreamIndex < 0 ||
            map.StreamIndex >= state_.InputFiles[map.FileIndex].StreamCount) {
            throw FFmpegException(
                FormatText("Could not find input stream #%d.%d", map.FileIndex, map.StreamIndex));
        }
        if (map.SyncFileIndex < 0 || map.SyncFileIndex >= inputCount || map.SyncStreamIndex < 0 ||
            map.SyncStreamIndex >= state_.InputFiles[map.SyncFileIndex].StreamCount) {
            throw FFmpegException(FormatText("Could not find sync stream #%d.%d", map.SyncFileIndex,
                                             map.SyncStreamIndex));
        }
    }
}

void TranscoderRun::MapStreams() {
    for (size_t i = 0; i < outputs_.size(); ++i) {
        OutputStream& output = *outputs_[i];
        if (!state_.StreamMaps.empty()) {
            const StreamMap& map = state_.StreamMaps[i];
            // Turns a per-file index into an index of inputs_: a file whose streams begin at 3 and
            // stream 2 give 5.
            const int source = state_.InputFiles[map.FileIndex].FirstStreamIndex + map.StreamIndex;
            const int sync =
                state_.InputFiles[map.SyncFileIndex].FirstStreamIndex + map.SyncStreamIndex;
            const AVMediaType kind = inputs_[source]->Stream->codecpar->codec_type;
            if (kind != output.Kind) {
                throw FFmpegException(
                    FormatText("Codec type mismatch for mapping #%d.%d (%s) -> #%d.%d (%s)",
                               map.FileIndex, map.StreamIndex, KindName(kind), output.FileIndex,
                               output.Index, KindName(output.Kind)));
            }
            output.SourceIndex = source;
            output.SyncIndex = sync;
        } else {
            // With join_, only streams of file 0 are considered; otherwise -1 lets ChooseSource
            // search every file.
            int best = ChooseSource(output, owner_.join_ ? 0 : -1);
            if (best < 0 && !owner_.join_ && !state_.ProgramId) {
                // If every suitable stream is already taken, the last stream of the right kind
                // that is not fully discarded is used again; later matches overwrite earlier ones.
                // This fallback is skipped for joins and when a program id is set.
                for (size_t j = 0; j < inputs_.size(); ++j) {
                    const InputStream& input = *inputs_[j];
                    if (input.Stream->codecpar->codec_type == output.Kind &&
                        input.Stream->discard != AVDISCARD_ALL) {
                        best = static_cast<int>(j);
                    }
                }
            }
            if (best < 0) {
                AVFormatContext* context = state_.OutputFiles[output.FileIndex].Get();
                // Dumps the output's layout to the log before failing, so the unmatched stream can
                // be seen in context.
                av_dump_format(context, output.FileIndex, context->url, 1);
                throw FFmpegException(
                    FormatText("Could not find input stream matching output stream #%d.%d (%s)",
                               output.FileIndex, output.Index, KindName(output.Kind)));
            }
            output.SourceIndex = best;
            output.SyncIndex = best;
        }
        // Marks the source as used. ChooseSource only considers streams whose Discard is still
        // set, so later outputs prefer streams not yet taken.
        inputs_[output.SourceIndex]->Discard = false;
    }
}

// Looks only at streams not yet taken, not discarded by the demuxer, of the output's kind and,
// when onlyFile is 0 or more, in that file. The comparison is strict, so on equal estimates the
// earlier stream wins; an estimate of 0 still beats having none.
int TranscoderRun::ChooseSource(const OutputStream& output, int onlyFile) const {
    int best = -1;
    int64_t bestFrames = -1;
    for (size_t j = 0; j < inputs_.size(); ++j) {
        const InputStream& input = *inputs_[j];
        if (!input.Discard || input.Stream->discard == AVDISCARD_ALL ||
            input.Stream->codecpar->codec_type != output.Kind ||
            (onlyFile >= 0 && input.FileIndex != onlyFile)) {
            continue;
        }
        // A cover is taken only when no moving pictures are there.
        const int64_t frames = input.StillPicture ? -1 : FrameCountEstimate(input.Stream);
        if (frames > bestFrames) {
            best = static_cast<int>(j);
            bestFrames = frames;
        }
    }
    return best;
}

void TranscoderRun::PrepareStream(OutputStream& output) {
    InputStream& input = *inputs_[output.SourceIndex];
    AVStream* inStream = input.Stream;
    AVStream* outStream = output.Stream;
    // The output's own metadata keys win; only missing ones come from the source.
    av_dict_copy(&outStream->metadata, inStream->metadata, AV_DICT_DONT_OVERWRITE);
    outStream->disposition = inStream->disposition;
    if (!output.StreamCopy) {
        // Encoded pictures are upright and move: the source's turn and cover mark stay behind.
        av_dict_set(&outStream->metadata, "rotate", nullptr, 0);
        outStream->disposition &= ~AV_DISPOSITION_ATTACHED_PIC;
    }
    // The copy path returns before the flags below are set, so copied streams are never opened for
    // encoding or decoding.
    if (output.StreamCopy) {
        PrepareCopy(output, input);
        return;
    }
    // These two flags are what OpenEncoders and OpenDecoders use to decide which codecs to open.
    output.EncodingNeeded = true;
    input.DecodingNeeded = true;
    if (output.Kind == AVMEDIA_TYPE_VIDEO) {
        PrepareVideo(output, input);
    } else if (output.Kind == AVMEDIA_TYPE_AUDIO) {
        PrepareAudio(output, input);
    } else if (output.Kind == AVMEDIA_TYPE_SUBTITLE) {
        // Subtitle timestamps are handed over in microseconds.
        output.Encoder->time_base = AV_TIME_BASE_Q;
    }
}

// Refuses options that need decoded frames. For video these are hooks and preview output; for
// audio it is any AudioVolume other than 256.
void TranscoderRun::PrepareCopy(OutputStream& output, InputStream& input) {
    const AVCodecParameters* source = input.Stream->codecpar;
    if (output.Kind == AVMEDIA_TYPE_VIDEO) {
        if (owner_.customHook_ && owner_.onHook_) {
            throw FFmpegException(
                "-vcodec copy and CustomHook are incompatible (frames are not decoded)");
        }
        if (!owner_.hookModules_.Empty()) {
            throw FFmpegException(
                "-vcodec copy and -vhook are incompatible (frames are not decoded)");
        }
        if (owner_.previewFlags_ &
            (Transcoder::PreviewWindowFlag | Transcoder::PreviewBitmapFlag)) {
            throw FFmpegException(
                "-vcodec copy and PostHooks are incompatible (frames are not decoded)");
        }
    }
    if (output.Kind == AVMEDIA_TYPE_AUDIO && state_.AudioVolume != 256) {
        throw FFmpegException("-acodec copy and -vol are incompatible (frames are not decoded)");
    }
    // Rejects extradata within 8 bytes of INT32_MAX before the parameters are copied.
    if (source->extradata_size > INT32_MAX - 8) {
        throw FFmpegException("icodec.extradata_size is invalid (too large)");
    }
    AVCodecParameters* target = output.Stream->codecpar;
    // Read before the copy, so an aspect ratio set on the output stream can take precedence below.
    const AVRational aspect = output.Stream->sample_aspect_ratio;
    if (avcodec_parameters_copy(target, source) < 0) {
        throw FFmpegException("Not enough memory");
    }
    // Keep the input's tag only when the output format accepts it for this codec.
    const AVOutputFormat* format = state_.OutputFiles[output.FileIndex].Get()->oformat;
    // Cleared first, so the muxer picks its own tag unless the format has no tag table, its table
    // maps the input tag to the same codec, or it has no tag for that codec at all.
    target->codec_tag = 0;
    if (!format->codec_tag ||
        av_codec_get_id(format->codec_tag, source->codec_tag) == source->codec_id ||
        !av_codec_get_tag(format->codec_tag, source->codec_id)) {
        target->codec_tag = source->codec_tag;
    }
    // A tag set on the encoder context overrides all of the above.
    if (output.Encoder->codec_tag) {
        target->codec_tag = output.Encoder->codec_tag;
    }
    const AVRational streamBase = input.Stream->time_base;
    AVRational codecBase{0, 1};
    if (input.Stream->r_frame_rate.num > 0 && input.Stream->r_frame_rate.den > 0) {
        codecBase = av_inv_q(input.Stream->r_frame_rate);
    }
    // A video stream keeps its frame-rate time base when the input's time base is finer than both
    // that and 1 ms. With a 1/90000 base and r_frame_rate 25, 0.0000111 is below both 0.04 and
    // 0.001, so 1/25 is used; a 1/1000 base is not below 0.001 and is kept.
    if (output.Kind == AVMEDIA_TYPE_VIDEO && codecBase.num > 0 &&
        av_q2d(streamBase) < av_q2d(codecBase) && av_q2d(streamBase) < 0.001) {
        output.Stream->time_base = codecBase;
    } else {
        output.Stream->time_base = streamBase;
    }
    if (output.Kind == AVMEDIA_TYPE_VIDEO) {
        output.Stream->avg_frame_rate = input.Stream->avg_frame_rate;
        output.Stream->r_frame_rate = input.Stream->r_frame_rate;
        // The output's own aspect ratio wins when positive, and the codec parameters are given the
        // same value.
        output.Stream->sample_aspect_ratio =
            aspect.num > 0 ? aspect : input.Stream->sample_aspect_ratio;
        target->sample_aspect_ratio = output.Stream->sample_aspect_ratio;
    }
}

void TranscoderRun::PrepareVideo(OutputStream& output, InputStream& input) {
    AVCodecContext* encoder = output.Encoder.get();
    // A pixel format must already be chosen, since it becomes the filter's output format.
    if (encoder->pix_fmt == AV_PIX_FMT_NONE) {
        throw FFmpegException("Video pixel format is unknown, stream cannot be encoded");
    }
    const AVCodecParameters* source = input.Stream->codecpar;
    // Pictures reach the outputs already upright (see Upright).
    input.Rotation = DisplayRotation(*input.Stream);
    const bool sideways = input.Rotation == 90 || input.Rotation == 270;
    VideoFilterSettings settings;
    // For a quarter turn the filter sees the size after rotation: a 1920x1080 stream turned 90
    // degrees enters as 1080x1920.
    settings.InputWidth = sideways ? source->height : source->width;
    settings.InputHeight = sideways ? source->width : source->height;
    // An unknown source format (negative) is treated as YUV420P.
    settings.InputFormat =
        source->format < 0 ? AV_PIX_FMT_YUV420P : static_cast<AVPixelFormat>(source->format);
    settings.InputSampleAspect = input.Stream->sample_aspect_ratio;
    if (sideways && settings.InputSampleAspect.num > 0) {
        // The sample aspect is inverted along with the turn, so 4:3 becomes 3:4.
        settings.InputSampleAspect = av_inv_q(settings.InputSampleAspect);
    }
    settings.CropTop = output.CropTop;
    settings.CropBottom = output.CropBottom;
    settings.CropLeft = output.CropLeft;
    settings.CropRight = output.CropRight;
    settings.OutputWidth = encoder->width;
    settings.OutputHeight = encoder->height;
    settings.OutputFormat = encoder->pix_fmt;
    settings.ScalerOptions = output.ScalerOptions;
    settings.FilterText = output.FilterText;
    // Without a chosen output size, the encoder takes the filter's input size, which is the size
    // after rotation.
    if (encoder->width <= 0 || encoder->height <= 0) {
        settings.OutputWidth = encoder->width = settings.InputWidth;
        settings.OutputHeight = encoder->height = settings.InputHeight;
    }
    ChooseColours(output, input, settings);
    output.FilteredFrame.reset(av_frame_alloc());
    if (!output.FilteredFrame) {
        throw FFmpegException("Not enough memory");
    }
    output.Filter = std::make_unique<VideoFilter>();
    // The filter is built only when settings change something; its output size then decides the
    // encoder's size.
    output.Filtering = !VideoFilter::PassesUnchanged(settings);
    if (output.Filtering) {
        output.Filter->Open(settings);
        encoder->width = output.Filter->OutputWidth();
        encoder->height = output.Filter->OutputHeight();
        if (!output.FilterText.empty()) {
            const AVRational aspect = output.Filter->OutputSampleAspect();
            // An aspect ratio produced by a filter text is taken only when the encoder has none of
            // its own; the stream is given the same value.
            if (aspect.num > 0 && aspect.den > 0 && encoder->sample_aspect_ratio.num == 0) {
                encoder->sample_aspect_ratio = aspect;
                output.Stream->sample_aspect_ratio = aspect;
            }
        }
    } else {
        // Remember what passes unchanged, so that a change of picture size is noticed.
        output.Filter->Remember(settings);
    }
}

// Every audio output gets a frame buffer; the rest applies only to the "dv" muxer.
void TranscoderRun::PrepareAudio(OutputStream& output, InputStream& input) {
    (void)input;
    output.AudioFrame.reset(av_frame_alloc());
    if (!output.AudioFrame) {
        throw FFmpegException("Not enough memory");
    }
    const AVOutputFormat* format = state_.OutputFiles[output.FileIndex].Get()->oformat;
    if (std::strcmp(format->name, "dv") != 0) {
        return;
    }
    // Takes the picture rate from a video encoder of the same file, the last such one when there
    // are several. Since PrepareStream handles outputs in list order, only video outputs prepared
    // before this one have EncodingNeeded set.
    for (const auto& other : outputs_) {
        if (other->FileIndex == output.FileIndex && other->Kind == AVMEDIA_TYPE_VIDEO &&
            other->EncodingNeeded && other->Encoder->time_base.num > 0) {
            output.PictureRate = av_inv_q(other->Encoder->time_base);
        }
    }
}

void TranscoderRun::LogStreamMapping() {
    LogText(llVerbose, "Stream mapping:");
    for (const auto& output : outputs_) {
        const InputStream& source = *inputs_[output->SourceIndex];
        // The codec shown is "copy", the chosen encoder's name, or the name for CodecId when no
        // encoder was found.
        std::string line = FormatText("Stream #%d.%d -> #%d.%d (%s)", source.FileIndex,
                                      source.StreamIndex, output->FileIndex, output->Index,
                                      output->StreamCopy ? "copy"
                                      : output->Codec    ? output->Codec->name
                                                         : avcodec_get_name(output->CodecId));
        // The sync source is shown only when it differs from the source, which happens only with
        // explicit maps.
        if (output->SyncIndex != output->SourceIndex) {
            const InputStream& sync = *inputs_[output->SyncIndex];
            line += FormatText(" [sync #%d.%d (%s)]", sync.FileIndex, sync.StreamIndex,
                               KindName(sync.Stream->codecpar->codec_type));
        }
        LogText(llVerbose, line);
    }
}

void TranscoderRun::OpenEncoders() {
    for (auto& output : outputs_) {
        if (!output->EncodingNeeded) {
            continue;
        }
        AVCodecContext* encoder = output->Encoder.get();
        // An output that needs encoding but has no encoder fails here, before anything is opened.
        if (!output->Codec) {
            throw FFmpegException(
                FormatText("Encoder (codec id %d) not found for output stream #%d.%d (%s)",
                           static_cast<int>(output->CodecId), output->FileIndex, output->Index,
                           KindName(output->Kind)));
        }
        encoder->thread_count = owner_.threadCount_;
        if (output->Kind == AVMEDIA_TYPE_SUBTITLE) {
            // Text subtitle encoders take their style header from the decoder.
            InputStream& input = *inputs_[output->SourceIndex];
            // Opens the decoder ahead of OpenDecoders; OpenDecoder returns at once on a later call
            // for the same stream.
            OpenDecoder(input);
            const AVCodecContext* decoder = input.Decoder.get();
            if (decoder->subtitle_header && !encoder->subtitle_header) {
                // Allocates one byte more than the header and zero-fills it, so the copy stays
                // zero-terminated.
                encoder->subtitle_header =
                    static_cast<uint8_t*>(av_mallocz(decoder->subtitle_header_size + 1));
                if (!encoder->subtitle_header) {
                    throw FFmpegException("Not enough memory");
                }
                std::memcpy(encoder->subtitle_header, decoder->subtitle_header,
                            decoder->subtitle_header_size);
                encoder->subtitle_header_size = decoder->subtitle_header_size;
            }
        }
        if (output->Kind == AVMEDIA_TYPE_VIDEO) {
            // Pass logs and HDR data are set on the encoder context before avcodec_open2, which
            // reads them.
            OpenPassLog(*output);
            PassHdrMetadata(*output);
        }
        int opened;
        {
            LibraryLock lock;
            // Cleared under the lock, so only lines from this open are added to the error text
            // below.
            ClearRecentErrorLines();
            opened = avcodec_open2(encoder, output->Codec, nullptr);
        }
        // The encoder's own reason (a size it cannot take) goes with the error text.
        if (opened < 0) {
            throw FFmpegException(WithRecentErrorLines(
                FormatText("Error while opening encoder for output stream #%d.%d (%s) - maybe "
                           "incorrect parameters such "
                           "as bit_rate, rate, width or height. Please check error log message to "
                           "find out more detail "
                           "information.",
                           output->FileIndex, output->Index, KindName(output->Kind))));
        }
        output->EncoderOpen = true;
        // Sums the extradata sizes of all opened encoders.
        extraSize_ += encoder->extradata_size;
        // After opening, the stream takes the encoder's final parameters and time base, which the
        // bitstream filters and the muxer then read.
        if (avcodec_parameters_from_context(output->Stream->codecpar, encoder) < 0) {
            throw FFmpegException("Not enough memory");
        }
        output->Stream->time_base = encoder->time_base;
        // Buffer sizes and the like, which muxers of disc formats read from the stream.
        for (int i = 0; i < encoder->nb_coded_side_data; ++i) {
            const AVPacketSideData& data = encoder->coded_side_data[i];
            uint8_t* copy = av_stream_new_side_data(output->Stream, data.type, data.size);
            if (!copy) {
                throw FFmpegException("Not enough memory");
            }
            std::memcpy(copy, data.data, data.size);
        }
        if (output->Kind == AVMEDIA_TYPE_VIDEO) {
            output->Stream->avg_frame_rate = encoder->framerate;
        }
        if (output->Kind == AVMEDIA_TYPE_AUDIO) {
            // The FIFO starts with room for one encoder frame, or 4096 samples when the encoder
            // takes any frame size.
            output->Fifo.reset(
                av_audio_fifo_alloc(encoder->sample_fmt, encoder->ch_layout.nb_channels,
                                    encoder->frame_size > 0 ? encoder->frame_size : 4096));
            if (!output->Fifo) {
                throw FFmpegException("av_fifo_alloc fail");
            }
        }
        output->Packet.reset(av_packet_alloc());
        if (!output->Packet) {
            throw FFmpegException("Not enough memory");
        }
    }
    // Stream-copy outputs skipped above get a packet here too.
    for (auto& output : outputs_) {
        if (!output->Packet) {
            output->Packet.reset(av_packet_alloc());
        }
    }
}

void TranscoderRun::OpenDecoders() {
    for (auto& input : inputs_) {
        if (input->DecodingNeeded) {
            OpenDecoder(*input);
        }
    }
}

// Does nothing for a decoder that is already open, so the subtitle path in OpenEncoders and
// OpenDecoders can both call it.
void TranscoderRun::OpenDecoder(InputStream& input) {
    if (input.DecoderOpen) {
        return;
    }
    const AVCodecParameters* parameters = input.Stream->codecpar;
    const AVCodec* decoder = input.DecoderCodec;
    if (!decoder) {
        throw FFmpegException(
            FormatText("Decoder (codec id %d) not found for input stream #%d.%d (%s)",
                       static_cast<int>(parameters->codec_id), input.FileIndex, input.StreamIndex,
                       KindName(parameters->codec_type)));
    }
    input.Decoder->thread_count = owner_.threadCount_;
    int opened;
    {
        LibraryLock lock;
        ClearRecentErrorLines();
        opened = avcodec_open2(input.Decoder.get(), decoder, nullptr);
    }
    if (opened < 0) {
        throw FFmpegException(WithRecentErrorLines(
            FormatText("Error while opening decoder for input stream #%d.%d (%s)", input.FileIndex,
                       input.StreamIndex, KindName(parameters->codec_type))));
    }
    input.DecoderOpen = true;
}

void TranscoderRun::PrepareBurnIn() {
    // The index counts streams of the first input file only; a negative index means no burn-in.
    const int index = state_.BurnSubtitleStream;
    if (index < 0 || state_.InputFiles.empty()) {
        return;
    }
    const InputFile& file = state_.InputFiles.front();
    if (index >= file.StreamCount) {
        Log(llWarning, "No subtitle stream #0.%d to burn in", index);
        return;
    }
    InputStream& input = *inputs_[file.FirstStreamIndex + index];
    const AVCodecParameters* parameters = input.Stream->codecpar;
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(parameters->codec_id);
    // Only bitmap subtitle codecs are accepted; any other stream produces a warning and the run
    // goes on without burn-in.
    if (parameters->codec_type != AVMEDIA_TYPE_SUBTITLE || !descriptor ||
        !(descriptor->props & AV_CODEC_PROP_BITMAP_SUB)) {
        Log(llWarning, "Stream #0.%d holds no picture subtitles: nothing burned in", index);
        return;
    }
    // Burning in needs at least one video output that is encoded, since copied video is never
    // decoded.
    const bool pictures = std::any_of(outputs_.begin(), outputs_.end(), [](const auto& output) {
        return output->Kind == AVMEDIA_TYPE_VIDEO && output->EncodingNeeded;
    });
    if (!pictures || !input.Decoder) {
        return;
    }
    if (!input.DecoderOpen) {
        if (!input.DecoderCodec) {
            Log(llWarning, "No decoder for the subtitles of stream #0.%d: nothing burned in",
                index);
            return;
        }
        // Failing to open the decoder here only warns, unlike OpenDecoder, and it does not clear
        // the recent error lines.
        int opened;
        {
            LibraryLock lock;
            opened = avcodec_open2(input.Decoder.get(), input.DecoderCodec, nullptr);
        }
        if (opened < 0) {
            Log(llWarning, "The subtitles of stream #0.%d cannot be decoded: nothing burned in",
                index);
            return;
        }
        input.DecoderOpen = true;
    }
    // Makes the demuxer deliver this stream and the decode step handle it, even if no output is
    // mapped to it.
    input.DecodingNeeded = true;
    input.Discard = false;
    input.Stream->discard = AVDISCARD_DEFAULT;
    burner_ = std::make_unique<SubtitleBurner>();
    // The burner's canvas is the subtitle decoder's width and height.
    burner_->SetCanvas(input.Decoder->width, input.Decoder->height);
    // Points into inputs_, so it stays valid only as long as that list keeps its entries.
    burnSource_ = &input;
}

void TranscoderRun::OpenBitstreamFilters() {
    for (auto& output : outputs_) {
        if (output->BitstreamFilters.empty()) {
            continue;
        }
        const AVCodecParameters* parameters = output->Stream->codecpar;
        // Each filter's input parameters and time base are the previous filter's output, starting
        // from what the encoder or copy left on the stream.
        AVRational base = output->Stream->time_base;
        for (const std::string& name : output->BitstreamFilters) {
            const AVBitStreamFilter* filter = av_bsf_get_by_name(name.c_str());
            if (!filter) {
                throw FFmpegException("Unknown bitstream filter " + name);
            }
            AVBSFContext* raw = nullptr;
            if (av_bsf_alloc(filter, &raw) < 0) {
                throw FFmpegException("Not enough memory");
            }
            BitstreamFilterPtr context(raw);
            if (avcodec_parameters_copy(context->par_in, parameters) < 0) {
                throw FFmpegException("Not enough memory");
            }
            context->time_base_in = base;
            const int opened = av_bsf_init(context.get());
            if (opened < 0) {
                // A filter made for other codecs (an H.264 one on MPEG-4 video, say) says so here,
                // before anything is written.
                throw FFmpegException(kavel::ErrorText(
                    FormatText("%s failed for stream %d, codec %s", name.c_str(),
                               output->Stream->index,
                               output->StreamCopy ? "copy" : avcodec_get_name(output->CodecId)),
                    opened));
            }
            // The filter now owned by the chain keeps par_out alive, so the pointer stays valid
            // for the next filter.
            parameters = context->par_out;
            base = context->time_base_out;
            output->FilterChain.push_back(std::move(context));
        }
        // The stream takes the last filter's output parameters, so the muxer sees what the chain
        // produces.
        if (avcodec_parameters_copy(output->Stream->codecpar, parameters) < 0) {
            throw FFmpegException("Not enough memory");
        }
    }
}

void TranscoderRun::WriteHeaders() {
    for (size_t file = 0; file < state_.OutputFiles.size(); ++file) {
        AVFormatContext* context = state_.OutputFiles[file].Get();
        // Headers are written file by file; if one fails, the files before it already have theirs.
        const int written = avformat_write_header(context, nullptr);
        if (written < 0) {
            // Logs the stream mapping again so the failed header can be matched to its streams.
            LogStreamMapping();
            const std::string text = FormatText(
                "Could not write header for output file #%d (incorrect codec parameters ?)",
                static_cast<int>(file));
            LogText(llError, text);
            throw FFmpegException(text);
        }
    }
}

// Runs under the library lock. stats_in is freed for every encoder context, opened or not, but the
// contexts themselves are released only when they were opened.
void TranscoderRun::CloseCodecs() {
    LibraryLock lock;
    for (auto& output : outputs_) {
        if (output->Encoder) {
            // The pass-2 statistics belong to us, not to the encoder.
            av_freep(&output->Encoder->stats_in);
        }
        if (output->EncoderOpen) {
            output->Encoder.reset();
            output->EncoderOpen = false;
        }
        // Runs for every output, whether or not it was encoded.
        ClosePassLog(*output);
    }
    for (auto& input : inputs_) {
        // Only decoders that were opened are released; the contexts of the others stay in place.
        if (input->DecoderOpen) {
            input->Decoder.reset();
            input->DecoderOpen = false;
        }
    }
}

}  // namespace kavel
