/*
 * Runs whole conversions through a Transcoder and reads the results back with the plain FFmpeg
 * libraries. Convert applies named option pairs through an OptionParser: the input's before
 * opening the input, the output's before opening the output, then the caller's prepare step, then
 * Transcode. It collects the outcome, error text, duplicate and drop counts and every progress
 * report into a ConversionResult. ReadFacts, FirstPicture and FinalReportText then inspect a
 * written file or a result: per-stream facts and time span, the first decoded picture as gray
 * pixels, and the line of the final progress report.
 */
#pragma once

// Runs whole conversions through the transcoder with named options, and reads outputs back.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/FFmpegException.h"
#include "engine/base/FileNames.h"
#include "engine/base/LibraryHandles.h"
#include "engine/options/OptionParser.h"
#include "engine/transcoder/Transcoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace kavel::testing {

using Options = std::vector<std::pair<std::string, std::string>>;

struct ConversionResult {
    bool Opened = false;      // input and output opened
    bool Transcoded = false;  // Transcode returned without an error
    bool Finished = false;
    std::string Error;  // opener's text or the error raised by Transcode
    int Duplicated = 0;
    int Dropped = 0;
    std::vector<ProgressReport> Reports;
};

// Options are applied in order, exactly as the record walkers would: the input's before it is
// opened, the output's before the output is opened. prepare runs before Transcode.
template <typename Prepare>
ConversionResult Convert(const std::string& input, const Options& inputOptions,
                         const std::string& output, const Options& outputOptions, Prepare prepare) {
    ConversionResult result;
    Transcoder transcoder;
    transcoder.State().Generic.Create();
    OptionParser parser(transcoder.State(), transcoder);
    // The callback captures result by reference and appends each report while Transcode runs;
    // result outlives the transcoder's use of the callback because it is returned only after
    // Release.
    transcoder.SetOnProgress(
        [&](const ProgressReport& report) { result.Reports.push_back(report); });
    try {
        for (const auto& [name, value] : inputOptions) {
            parser.SetOption(name, value);
        }
        // A failed open returns at once with Opened still false and the transcoder's error text,
        // so Transcode is never reached.
        if (!transcoder.OpenInputFile(input)) {
            result.Error = transcoder.ErrorText();
            return result;
        }
        for (const auto& [name, value] : outputOptions) {
            parser.SetOption(name, value);
        }
        if (transcoder.OpenOutputFile(output, false) < 0) {
            result.Error = transcoder.ErrorText();
            return result;
        }
    } catch (const FFmpegException& error) {
        // Option parsing or either open may throw; the exception's message becomes Error, and
        // Opened stays false just as for an open that reports failure.
        result.Error = error.what();
        return result;
    }
    result.Opened = true;
    // prepare runs only after both files opened, so it can adjust the transcoder, such as its
    // progress interval, just before the conversion starts.
    prepare(transcoder);
    try {
        transcoder.Transcode();
        // Set only when Transcode returns; if it throws FFmpegException, Transcoded stays false
        // and the message goes to Error.
        result.Transcoded = true;
    } catch (const FFmpegException& error) {
        result.Error = error.what();
    }
    // These counters are read even after a failed Transcode, so a failing test still sees how far
    // the conversion got.
    result.Finished = transcoder.Finished();
    result.Duplicated = transcoder.FramesDuplicated();
    result.Dropped = transcoder.FramesDropped();
    transcoder.Release();
    return result;
}

// Same conversion with a prepare step that does nothing.
inline ConversionResult Convert(const std::string& input, const Options& inputOptions,
                                const std::string& output, const Options& outputOptions) {
    return Convert(input, inputOptions, output, outputOptions, [](Transcoder&) {});
}

struct StreamFacts {
    std::string Kind;   // "video", "audio", "subtitle"
    std::string Codec;  // codec name
    int Width = 0;
    int Height = 0;
    double FrameRate = 0;  // average
    std::string PixelFormat;
    int SampleRate = 0;
    int Channels = 0;
    int Packets = 0;
    double Seconds = 0;  // from the first packet's start to the last packet's end
};

struct FileFacts {
    bool Readable = false;
    std::string Format;  // demuxer name
    std::vector<StreamFacts> Streams;
    // Returns a pointer into Streams, the first of the given kind, or nullptr when there is none;
    // it stays valid only while Streams is not changed.
    const StreamFacts* First(const std::string& kind) const {
        for (const auto& stream : Streams) {
            if (stream.Kind == kind) {
                return &stream;
            }
        }
        return nullptr;
    }
};

// Opens a file with the plain libraries and walks all its packets.
inline FileFacts ReadFacts(const std::string& path) {
    FileFacts facts;
    AVFormatContext* raw = nullptr;
    // An unopenable file, or one whose stream info cannot be found, yields Readable false and no
    // streams.
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) {
        return facts;
    }
    const InputFormatPtr context(raw);
    if (avformat_find_stream_info(context.get(), nullptr) < 0) {
        return facts;
    }
    facts.Readable = true;
    facts.Format = context->iformat->name;
    // Starting at the extremes lets the first timed packet replace both; a stream with no timed
    // packet keeps them, and Seconds stays 0 below.
    std::vector<int64_t> first(context->nb_streams, INT64_MAX);
    std::vector<int64_t> last(context->nb_streams, INT64_MIN);
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        const AVCodecParameters* parameters = stream->codecpar;
        StreamFacts entry;
        const char* kind = av_get_media_type_string(parameters->codec_type);
        entry.Kind = kind ? kind : "unknown";
        entry.Codec = avcodec_get_name(parameters->codec_id);
        entry.Width = parameters->width;
        entry.Height = parameters->height;
        // A zero denominator means the rate is unknown; the guard reports 0 instead of dividing by
        // zero.
        entry.FrameRate = stream->avg_frame_rate.den ? av_q2d(stream->avg_frame_rate) : 0;
        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO && parameters->format >= 0) {
            entry.PixelFormat = av_get_pix_fmt_name(static_cast<AVPixelFormat>(parameters->format));
        }
        entry.SampleRate = parameters->sample_rate;
        entry.Channels = parameters->ch_layout.nb_channels;
        facts.Streams.push_back(entry);
    }
    const PacketPtr packet = AllocPacket();
    while (av_read_frame(context.get(), packet.get()) >= 0) {
        const int index = packet->stream_index;
        const AVRational base = context->streams[index]->time_base;
        // pts is preferred and dts is the fallback; a packet with neither still counts toward
        // Packets but not toward the span.
        const int64_t start = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (start != AV_NOPTS_VALUE) {
            const int64_t begin = av_rescale_q(start, base, AV_TIME_BASE_Q);
            // Both ends are rescaled to microseconds; with a time base of 1/25, pts 10 and
            // duration 1, begin is 400000 and end is 440000.
            const int64_t end = av_rescale_q(start + packet->duration, base, AV_TIME_BASE_Q);
            first[index] = std::min(first[index], begin);
            last[index] = std::max(last[index], end);
        }
        facts.Streams[index].Packets++;
        av_packet_unref(packet.get());
    }
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        if (last[i] > first[i]) {
            // With a first packet starting at 0 and the last ending at 500000 µs, Seconds is 0.5.
            facts.Streams[i].Seconds = static_cast<double>(last[i] - first[i]) / AV_TIME_BASE;
        }
    }
    return facts;
}

// The first decoded picture of a file as 8-bit luma rows (empty when there is none).
struct GrayPicture {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Pixels;
    // Mean luma of a rectangle.
    double Mean(int x, int y, int width, int height) const {
        // The rectangle must lie inside the picture, since Pixels is indexed without bounds
        // checks; with Width 160, pixel x=3, y=2 sits at 2*160+3 = 323.
        double sum = 0;
        for (int row = y; row < y + height; ++row) {
            for (int column = x; column < x + width; ++column) {
                sum += Pixels[static_cast<size_t>(row) * Width + column];
            }
        }
        // An empty rectangle gives 0 rather than a division by zero.
        return width > 0 && height > 0 ? sum / (static_cast<double>(width) * height) : 0;
    }
};

inline GrayPicture FirstPicture(const std::string& path) {
    GrayPicture picture;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) {
        return picture;
    }
    const InputFormatPtr context(raw);
    avformat_find_stream_info(context.get(), nullptr);
    // With no video stream, the empty picture is returned.
    const int index = av_find_best_stream(context.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        return picture;
    }
    const AVCodec* codec = avcodec_find_decoder(context->streams[index]->codecpar->codec_id);
    const CodecContextPtr decoder(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(decoder.get(), context->streams[index]->codecpar);
    avcodec_open2(decoder.get(), codec, nullptr);
    const PacketPtr packet = AllocPacket();
    const FramePtr frame = AllocFrame();
    bool got = false;
    // Reading stops at the first decoded frame; packets of other streams are skipped, and a packet
    // the decoder refuses is dropped.
    while (!got && av_read_frame(context.get(), packet.get()) >= 0) {
        if (packet->stream_index == index &&
            avcodec_send_packet(decoder.get(), packet.get()) >= 0) {
            got = avcodec_receive_frame(decoder.get(), frame.get()) >= 0;
        }
        av_packet_unref(packet.get());
    }
    // A decoder may hold frames back until end of input; sending a null packet flushes it so a
    // frame held back can still be received.
    if (!got) {
        avcodec_send_packet(decoder.get(), nullptr);
        got = avcodec_receive_frame(decoder.get(), frame.get()) >= 0;
    }
    if (got) {
        picture.Width = frame->width;
        picture.Height = frame->height;
        picture.Pixels.resize(static_cast<size_t>(frame->width) * frame->height);
        // Converting to GRAY8 at the same size with point sampling keeps one luma byte per pixel,
        // so only the first plane is written.
        const SwsContextPtr scaler(sws_getContext(
            frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
            frame->height, AV_PIX_FMT_GRAY8, SWS_POINT, nullptr, nullptr, nullptr));
        uint8_t* planes[4] = {picture.Pixels.data(), nullptr, nullptr, nullptr};
        // The stride equals the width, so rows are packed tightly and match the Width-based
        // indexing in Mean.
        int strides[4] = {frame->width, 0, 0, 0};
        sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
    }
    return picture;
}

// The line of the final progress report (empty when there was none).
inline std::string FinalReportText(const ConversionResult& result) {
    // Returns the text of the first report flagged Final.
    for (const auto& report : result.Reports) {
        if (report.Final) {
            return report.Text;
        }
    }
    return {};
}

}  // namespace kavel::testing
