/*
 * Builds and measures colour test clips: a clip is a grid of flat YCbCr patches, one per cell,
 * encoded with a chosen pixel format, codec and colour tags, and tests decode, filter and average
 * it back to compare colours. CellOf gives the single cell layout that DrawPatches paints and that
 * PatchMeans and PatchMeansBgr average, so a patch written at index row*kPatchColumns+column is
 * read back at the same index. MakeColourClip writes each named clip once per process.
 * DecodePicture pulls one frame, and FilterPicture passes it through a filter chain into a chosen
 * pixel format. ToRgb, Clipped and LargestDifference turn the means into RGB and a single
 * worst-channel difference.
 */
#include "support/ColourFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>

#include "support/MediaFixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace kavel::fixtures {

namespace {

// Turns a negative FFmpeg return code into an exception carrying the library's error text and the
// step being done; zero and positive codes pass.
void CheckColour(int code, const std::string& what) {
    if (code < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(code, text, sizeof text);
        throw std::runtime_error("colour fixture: " + what + ": " + text);
    }
}

// Cell edges, even so that 4:2:0 chroma never straddles two patches.
int Edge(int index, int count, int size) {
    // Multiplying before dividing spreads the edges evenly, and clearing the low bit rounds down
    // to even. Example: index 1 of 4 across 150 pixels gives 150/4 = 37, cleared to 36.
    return (index * size / count) & ~1;
}

// Half-open rectangle: Left and Top lie inside it, Right and Bottom are one past its end.
struct Cell {
    int Left, Top, Right, Bottom;
};

Cell CellOf(int column, int row, int width, int height) {
    // The last column and row run to the full width and height rather than to an even edge, so an
    // odd size is still covered to its final pixel.
    return Cell{Edge(column, kPatchColumns, width), Edge(row, kPatchRows, height),
                column + 1 == kPatchColumns ? width : Edge(column + 1, kPatchColumns, width),
                row + 1 == kPatchRows ? height : Edge(row + 1, kPatchRows, height)};
}

// Samples above 8 bits are 16-bit words, so x counts words there; linesize is in bytes, which is
// why the row pointer is formed on uint8_t first.
void StoreSample(AVFrame& frame, int plane, int x, int y, int value, bool wide) {
    uint8_t* row = frame.data[plane] + static_cast<ptrdiff_t>(y) * frame.linesize[plane];
    if (wide) {
        reinterpret_cast<uint16_t*>(row)[x] = static_cast<uint16_t>(value);
    } else {
        row[x] = static_cast<uint8_t>(value);
    }
}

int LoadSample(const AVFrame& frame, int plane, int x, int y, bool wide) {
    const uint8_t* row = frame.data[plane] + static_cast<ptrdiff_t>(y) * frame.linesize[plane];
    return wide ? reinterpret_cast<const uint16_t*>(row)[x] : row[x];
}

// Needs a three-plane YUV format and at least kPatchRows*kPatchColumns patches in row-major order.
void DrawPatches(const ColourClipParams& params, AVFrame& frame) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(params.Format);
    // The luma depth decides the sample width for all three planes.
    const bool wide = d->comp[0].depth > 8;
    for (int row = 0; row < kPatchRows; ++row) {
        for (int column = 0; column < kPatchColumns; ++column) {
            const PatchColour& colour = params.Patches[row * kPatchColumns + column];
            const Cell c = CellOf(column, row, params.Width, params.Height);
            for (int y = c.Top; y < c.Bottom; ++y) {
                for (int x = c.Left; x < c.Right; ++x) {
                    StoreSample(frame, 0, x, y, colour.Y, wide);
                }
            }
            // Chroma bounds are the luma edges shifted by the format's subsampling. With 4:2:0, an
            // even edge of 36 maps to chroma 18, so each chroma sample falls in exactly one cell.
            for (int y = c.Top >> d->log2_chroma_h; y < (c.Bottom >> d->log2_chroma_h); ++y) {
                for (int x = c.Left >> d->log2_chroma_w; x < (c.Right >> d->log2_chroma_w); ++x) {
                    StoreSample(frame, 1, x, y, colour.Cb, wide);
                    StoreSample(frame, 2, x, y, colour.Cr, wide);
                }
            }
        }
    }
}

// Attaches mastering display and content light level side data to the stream; it must run before
// avformat_write_header so the muxer can write it. Luminance is a rational in cd/m²: the maximum
// is 1000/1 and the minimum is 1/10000.
void AddMastering(AVStream* stream) {
    auto* display = reinterpret_cast<AVMasteringDisplayMetadata*>(av_stream_new_side_data(
        stream, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, sizeof(AVMasteringDisplayMetadata)));
    auto* light = reinterpret_cast<AVContentLightMetadata*>(av_stream_new_side_data(
        stream, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, sizeof(AVContentLightMetadata)));
    if (!display || !light) {
        throw std::runtime_error("colour fixture: side data");
    }
    // Zeroed first so that the fields not set below hold no leftover bytes.
    std::memset(display, 0, sizeof *display);
    // BT.2020 red, green, blue; D65.
    display->display_primaries[0][0] = {35400, 50000};
    display->display_primaries[0][1] = {14600, 50000};
    display->display_primaries[1][0] = {8500, 50000};
    display->display_primaries[1][1] = {39850, 50000};
    display->display_primaries[2][0] = {6550, 50000};
    display->display_primaries[2][1] = {2300, 50000};
    display->white_point[0] = {15635, 50000};
    display->white_point[1] = {16450, 50000};
    display->max_luminance = {1000, 1};
    display->min_luminance = {1, 10000};
    display->has_primaries = 1;
    display->has_luminance = 1;
    light->MaxCLL = 1000;
    light->MaxFALL = 400;
}

// Writes params.Pictures copies of one painted picture through the named encoder. The colour tags
// are set on the encoder so that they reach the stream parameters.
void WriteClip(const ColourClipParams& params, const std::string& path) {
    AVFormatContext* raw = nullptr;
    CheckColour(
        avformat_alloc_output_context2(&raw, nullptr, params.Container.c_str(), path.c_str()),
        "container");
    FormatContextPtr context(raw);
    const AVCodec* codec = avcodec_find_encoder_by_name(params.Codec.c_str());
    if (!codec) {
        throw std::runtime_error("colour fixture: no encoder " + params.Codec);
    }
    AVStream* stream = avformat_new_stream(context.get(), nullptr);
    CodecContextPtr encoder(avcodec_alloc_context3(codec));
    if (!stream || !encoder) {
        throw std::runtime_error("colour fixture: not enough memory");
    }
    AVCodecContext* c = encoder.get();
    c->width = params.Width;
    c->height = params.Height;
    c->pix_fmt = params.Format;
    // Pts counts pictures at 25 per second, with a keyframe group of 12 pictures.
    c->time_base = {1, 25};
    c->framerate = {25, 1};
    c->gop_size = 12;
    c->color_primaries = params.Primaries;
    c->color_trc = params.Transfer;
    c->colorspace = params.Matrix;
    c->color_range = params.Range;
    // A container that keeps codec setup in its header needs the encoder to put that setup in
    // extradata.
    if (context->oformat->flags & AVFMT_GLOBALHEADER) {
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    AVDictionary* options = nullptr;
    // preset and crf are encoder private options. Options the encoder does not take stay in the
    // dictionary and are freed unused.
    av_dict_set(&options, "preset", "ultrafast", 0);
    av_dict_set(&options, "crf", "8", 0);
    if (params.Codec == "libx265") {
        std::string x265 = "log-level=error";
        // x265 takes the mastering values through its own parameter string, with primaries in
        // green, blue, red order and luminance in units of 1/10000 cd/m². So 10000000 is 1000 and
        // 1 is 1/10000, the same as AddMastering.
        if (params.Mastering) {
            x265 +=
                ":master-display=G(8500,39850)B(6550,2300)R(35400,14600)WP(15635,16450)"
                "L(10000000,1):max-cll=1000,400";
        }
        av_dict_set(&options, "x265-params", x265.c_str(), 0);
    }
    const int opened = avcodec_open2(c, codec, &options);
    av_dict_free(&options);
    CheckColour(opened, "open " + params.Codec);
    // Copied only after opening, so the stream carries the extradata and tags the encoder settled
    // on.
    CheckColour(avcodec_parameters_from_context(stream->codecpar, c), "parameters");
    stream->time_base = c->time_base;
    // The side data goes on before the header is written.
    if (params.Mastering) {
        AddMastering(stream);
    }
    CheckColour(avio_open(&context->pb, path.c_str(), AVIO_FLAG_WRITE), "open " + path);
    CheckColour(avformat_write_header(context.get(), nullptr), "header");

    FramePtr frame(av_frame_alloc());
    PacketPtr packet(av_packet_alloc());
    frame->format = params.Format;
    frame->width = params.Width;
    frame->height = params.Height;
    CheckColour(av_frame_get_buffer(frame.get(), 0), "picture");
    DrawPatches(params, *frame);
    // Moves every ready packet into the file, rescaled to the stream's time base, which the muxer
    // may have changed while writing the header.
    auto drain = [&] {
        while (avcodec_receive_packet(c, packet.get()) >= 0) {
            av_packet_rescale_ts(packet.get(), c->time_base, stream->time_base);
            packet->stream_index = stream->index;
            CheckColour(av_interleaved_write_frame(context.get(), packet.get()), "write");
        }
    };
    for (int i = 0; i < params.Pictures; ++i) {
        frame->pts = i;
        CheckColour(avcodec_send_frame(c, frame.get()), "encode");
        drain();
    }
    // A null frame starts the flush, and the last drain collects the packets the encoder held
    // back.
    avcodec_send_frame(c, nullptr);
    drain();
    CheckColour(av_write_trailer(context.get()), "trailer");
    avio_closep(&context->pb);
}

// These values are stored in the frame unchanged, so they must lie within the sample range of the
// clip's format; PqClip reaches them through HlgClip.
std::vector<PatchColour> HdrPatches() {
    return {
        {64, 512, 512},  {300, 512, 512}, {500, 512, 512}, {650, 512, 512},
        {800, 512, 512}, {940, 512, 512}, {350, 420, 780}, {560, 370, 400},
        {250, 780, 470}, {560, 460, 590}, {600, 600, 380}, {800, 330, 560},
    };
}

}  // namespace

// Only the name, patches and mastering are set; the format, codec and colour tags keep the
// ColourClipParams defaults.
ColourClipParams HlgClip() {
    ColourClipParams params;
    params.Name = "colour-hlg";
    params.Patches = HdrPatches();
    params.Mastering = true;
    return params;
}

// Differs from HlgClip only in its name and transfer tag, so the two clips have the same samples
// and differ only in tagging.
ColourClipParams PqClip() {
    ColourClipParams params = HlgClip();
    params.Name = "colour-pq";
    params.Transfer = AVCOL_TRC_SMPTE2084;
    return params;
}

// 8-bit 4:2:0 H.264 at 1280x720 with all three colour tags set to BT.709; its patches are 8-bit
// codes.
ColourClipParams Bt709HdClip() {
    ColourClipParams params;
    params.Name = "colour-bt709-hd";
    params.Width = 1280;
    params.Height = 720;
    params.Pictures = 2;
    params.Format = AV_PIX_FMT_YUV420P;
    params.Codec = "libx264";
    params.Primaries = AVCOL_PRI_BT709;
    params.Transfer = AVCOL_TRC_BT709;
    params.Matrix = AVCOL_SPC_BT709;
    // Greys, then red, green, blue, cyan, magenta, yellow at 100% in BT.709 numbers.
    params.Patches = {
        {16, 128, 128},  {60, 128, 128},  {100, 128, 128}, {140, 128, 128},
        {180, 128, 128}, {235, 128, 128}, {63, 102, 240},  {173, 42, 26},
        {32, 240, 118},  {188, 154, 16},  {78, 214, 230},  {219, 16, 138},
    };
    return params;
}

// The path depends on Name alone, so the first call with a name writes the file and later calls in
// the process return the path without rewriting, even with other params. The lock makes concurrent
// callers wait until that file is complete.
std::string MakeColourClip(const ColourClipParams& params) {
    static std::mutex mutex;
    static std::set<std::string> made;
    const std::string path = TempPath(params.Name + ".mkv");
    std::lock_guard<std::mutex> lock(mutex);
    if (made.insert(path).second) {
        WriteClip(params, path);
    }
    return path;
}

// Returns the decoded frame at zero-based position index in the best video stream. It returns null
// if the file cannot be opened or decoded, has no video, or has fewer frames. Packets of other
// streams are skipped.
FramePtr DecodePicture(const std::string& path, int index) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) {
        return nullptr;
    }
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> input(
        raw, [](AVFormatContext* c) { avformat_close_input(&c); });
    if (avformat_find_stream_info(input.get(), nullptr) < 0) {
        return nullptr;
    }
    const AVCodec* codec = nullptr;
    const int video = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (video < 0) {
        return nullptr;
    }
    CodecContextPtr decoder(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(decoder.get(), input->streams[video]->codecpar);
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) {
        return nullptr;
    }
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    int seen = 0;
    // Counts every decoded frame; frames before the wanted one are unreferenced so the same
    // AVFrame can take the next.
    auto receive = [&]() {
        while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
            if (seen++ == index) {
                return true;
            }
            av_frame_unref(frame.get());
        }
        return false;
    };
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == video) {
            avcodec_send_packet(decoder.get(), packet.get());
            if (receive()) {
                return frame;
            }
        }
        av_packet_unref(packet.get());
    }
    // At end of file a null packet flushes the decoder, whose held-back frames may still include
    // the wanted one.
    avcodec_send_packet(decoder.get(), nullptr);
    return receive() ? std::move(frame) : nullptr;
}

// Runs one picture through the filter chain text and returns the first output frame in format, or
// null on any failure.
FramePtr FilterPicture(const AVFrame& picture, const std::string& chain, AVPixelFormat format) {
    FilterGraphPtr graph(avfilter_graph_alloc());
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    char args[160];
    // The buffer source is described by the picture's own size and format, with the format given
    // as its number.
    std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/25:pixel_aspect=1/1",
                  picture.width, picture.height, picture.format);
    if (avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), "in", args, nullptr,
                                     graph.get()) < 0 ||
        avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr,
                                     nullptr, graph.get()) < 0) {
        return nullptr;
    }
    // The sink accepts only this one format, so the graph converts to it.
    const AVPixelFormat formats[] = {format, AV_PIX_FMT_NONE};
    av_opt_set_int_list(sink, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN);
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    // The chain's open ends are joined to the source labelled in and the sink labelled out.
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink;
    const int parsed =
        avfilter_graph_parse_ptr(graph.get(), chain.c_str(), &inputs, &outputs, nullptr);
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (parsed < 0 || avfilter_graph_config(graph.get(), nullptr) < 0) {
        return nullptr;
    }
    FramePtr copy(av_frame_clone(&picture));
    // A pts of 0 fits the source's 1/25 time base, whatever the decoded frame carried.
    copy->pts = 0;
    // The null frame marks the end of the stream, so filters that hold pictures back release them
    // before the sink is read.
    if (av_buffersrc_add_frame(source, copy.get()) < 0 ||
        av_buffersrc_add_frame(source, nullptr) < 0) {
        return nullptr;
    }
    FramePtr result(av_frame_alloc());
    if (av_buffersink_get_frame(sink, result.get()) < 0) {
        return nullptr;
    }
    return result;
}

// Averages each plane over the middle half of each cell, trimming a quarter from each side so the
// edges between patches are left out. The result is scaled to 8-bit codes: a 10-bit 940 gives
// 940/4 = 235.
std::vector<PatchMean> PatchMeans(const AVFrame& picture) {
    const auto format = static_cast<AVPixelFormat>(picture.format);
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    const bool wide = d->comp[0].depth > 8;
    const double scale = 1.0 / (1 << (d->comp[0].depth - 8));
    std::vector<PatchMean> means;
    for (int row = 0; row < kPatchRows; ++row) {
        for (int column = 0; column < kPatchColumns; ++column) {
            const Cell c = CellOf(column, row, picture.width, picture.height);
            const int w = c.Right - c.Left, h = c.Bottom - c.Top;
            const Cell inner{c.Left + w / 4, c.Top + h / 4, c.Right - w / 4, c.Bottom - h / 4};
            double sums[3] = {0, 0, 0};
            long counts[3] = {0, 0, 0};
            for (int plane = 0; plane < 3; ++plane) {
                // Chroma planes use subsampled coordinates; luma uses full ones.
                const int sx = plane ? d->log2_chroma_w : 0;
                const int sy = plane ? d->log2_chroma_h : 0;
                for (int y = inner.Top >> sy; y < (inner.Bottom >> sy); ++y) {
                    for (int x = inner.Left >> sx; x < (inner.Right >> sx); ++x) {
                        sums[plane] += LoadSample(picture, plane, x, y, wide);
                        ++counts[plane];
                    }
                }
            }
            // The max with 1 keeps a cell too small to have an inner part from dividing by zero;
            // its mean is then 0.
            means.push_back(PatchMean{sums[0] / std::max(1L, counts[0]) * scale,
                                      sums[1] / std::max(1L, counts[1]) * scale,
                                      sums[2] / std::max(1L, counts[2]) * scale});
        }
    }
    return means;
}

// Converts limited-range 8-bit YCbCr to RGB on 0..255, using BT.709 weights or, for any other
// matrix, BT.601 weights. Example: Y 235 with Cb and Cr at 128 gives y = 1 and pb = pr = 0, so r =
// g = b = 255. Results can fall below 0 or above 255.
RgbMean ToRgb(const PatchMean& mean, AVColorSpace matrix) {
    const bool bt709 = matrix == AVCOL_SPC_BT709;
    const double kr = bt709 ? 0.2126 : 0.299;
    const double kb = bt709 ? 0.0722 : 0.114;
    const double y = (mean.Y - 16) / 219.0;
    const double pb = (mean.Cb - 128) / 224.0;
    const double pr = (mean.Cr - 128) / 224.0;
    const double r = y + 2 * (1 - kr) * pr;
    const double b = y + 2 * (1 - kb) * pb;
    // Green comes from y = kr*r + kg*g + kb*b with kg = 1 - kr - kb.
    const double g = (y - kr * r - kb * b) / (1 - kr - kb);
    return RgbMean{r * 255, g * 255, b * 255};
}

// Uses the same cells and inner half as PatchMeans, on packed 3-byte pixels. The stride is in
// bytes, and bytes are read as blue, green, red but returned as R, G, B.
std::vector<RgbMean> PatchMeansBgr(const unsigned char* pixels, int width, int height, int stride) {
    std::vector<RgbMean> means;
    for (int row = 0; row < kPatchRows; ++row) {
        for (int column = 0; column < kPatchColumns; ++column) {
            const Cell c = CellOf(column, row, width, height);
            const int w = c.Right - c.Left, h = c.Bottom - c.Top;
            double sums[3] = {0, 0, 0};
            long count = 0;
            for (int y = c.Top + h / 4; y < c.Bottom - h / 4; ++y) {
                for (int x = c.Left + w / 4; x < c.Right - w / 4; ++x) {
                    const unsigned char* pixel =
                        pixels + static_cast<ptrdiff_t>(y) * stride + 3 * x;
                    sums[0] += pixel[2];
                    sums[1] += pixel[1];
                    sums[2] += pixel[0];
                    ++count;
                }
            }
            // An empty inner part would divide by zero; with count 1 the sums, still 0, give a
            // mean of 0.
            count = std::max(1L, count);
            means.push_back(RgbMean{sums[0] / count, sums[1] / count, sums[2] / count});
        }
    }
    return means;
}

// Clamps each channel to 0..255 so that ToRgb results can be compared with 8-bit pixels.
std::vector<RgbMean> Clipped(std::vector<RgbMean> colours) {
    for (RgbMean& colour : colours) {
        colour.R = std::clamp(colour.R, 0.0, 255.0);
        colour.G = std::clamp(colour.G, 0.0, 255.0);
        colour.B = std::clamp(colour.B, 0.0, 255.0);
    }
    return colours;
}

// Returns the largest absolute channel difference over all patch pairs. If the vectors differ in
// length it returns 1e9, so any ordinary tolerance fails.
double LargestDifference(const std::vector<RgbMean>& a, const std::vector<RgbMean>& b) {
    double largest = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        largest = std::max({largest, std::abs(a[i].R - b[i].R), std::abs(a[i].G - b[i].G),
                            std::abs(a[i].B - b[i].B)});
    }
    return a.size() == b.size() ? largest : 1e9;
}

}  // namespace kavel::fixtures
