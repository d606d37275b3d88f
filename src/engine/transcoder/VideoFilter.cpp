/*
 * Builds one libavfilter graph that carries decoded video to an encoder's pixel format. Open
 * assembles the graph in a fixed order and configures it: a buffer source with the input size,
 * format and aspect, then the optional HDR-to-SDR text, the upright turn, crop, scale, colour
 * matrix and range conversion, the optional user text, and finally a buffersink that accepts a
 * single format. Send pushes frames into the source and Receive pulls them from the sink. Both
 * need a successful Open, as do the Output getters, and each Open throws away the previous graph.
 */
#include "engine/transcoder/VideoFilter.h"

#include <cstdio>

#include "engine/base/EngineLogger.h"
#include "engine/base/ErrorText.h"
#include "engine/base/FFmpegException.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

namespace kavel {

namespace {

// The filter that refused says why in the log, which the error text carries.
[[noreturn]] void FailOpen(const std::string& reason) {
    // Every failure while building the graph ends here, so the thrown message always begins with
    // "Error opening filters: ".
    throw FFmpegException(WithRecentErrorLines("Error opening filters: " + reason));
}

// Only negative library results fail; the step names the filter, giving messages such as "crop: "
// followed by the error text.
void CheckOpen(int result, const char* step) {
    if (result < 0) {
        FailOpen(std::string(step) + ": " + kavel::ErrorText(result));
    }
}

// Makes a one-entry in/out list that binds a text label to pad 0 of context; next is null, so the
// list never holds more than that entry.
FilterInOutPtr MakeInOut(const char* label, AVFilterContext* context) {
    FilterInOutPtr inOut(avfilter_inout_alloc());
    if (!inOut) {
        FailOpen("Not enough memory");
    }
    inOut->name = av_strdup(label);
    inOut->filter_ctx = context;
    inOut->pad_idx = 0;
    inOut->next = nullptr;
    return inOut;
}

}  // namespace

// Converts only when both descriptions state a matrix and a range, neither matrix is RGB, and the
// input is not PQ, HLG or linear. Example: BT.709 limited in and BT.601 limited out gives true;
// the same matrix and range on both sides gives false.
bool VideoFilterSettings::ConvertsColour() const {
    const ColourDescription& in = InputColour;
    const ColourDescription& out = OutputColour;
    if (in.Matrix == AVCOL_SPC_UNSPECIFIED || out.Matrix == AVCOL_SPC_UNSPECIFIED ||
        in.Range == AVCOL_RANGE_UNSPECIFIED || out.Range == AVCOL_RANGE_UNSPECIFIED ||
        in.Matrix == AVCOL_SPC_RGB || out.Matrix == AVCOL_SPC_RGB)
        return false;
    // An HDR picture is either tone-mapped before (ToSdrText) or kept as it is.
    if (in.IsPq() || in.IsHlg() || in.Transfer == AVCOL_TRC_LINEAR)
        return false;
    return in.Matrix != out.Matrix || in.Range != out.Range;
}

VideoFilter::VideoFilter() = default;
VideoFilter::~VideoFilter() = default;

// Any turn, crop, filter text, colour conversion, size change or format change needs a graph;
// 1920x1080 in and out with the same format and nothing else set gives true.
bool VideoFilter::PassesUnchanged(const VideoFilterSettings& settings) {
    return settings.Rotation == 0 && !settings.Crops() && settings.FilterText.empty() &&
           settings.ToSdrText.empty() && !settings.ConvertsColour() &&
           settings.InputWidth == settings.OutputWidth &&
           settings.InputHeight == settings.OutputHeight &&
           settings.InputFormat == settings.OutputFormat;
}

void VideoFilter::Open(const VideoFilterSettings& settings) {
    // source_ and sink_ point into the graph being dropped, so they are cleared with it.
    graph_.reset();
    source_ = sink_ = nullptr;
    settings_ = settings;
    ClearRecentErrorLines();

    graph_.reset(avfilter_graph_alloc());
    if (!graph_) {
        FailOpen("Not enough memory");
    }
    // Filters run on the task's thread; the codecs carry the task's thread count.
    graph_->nb_threads = 1;
    if (!settings.ScalerOptions.empty()) {
        // The graph frees this string along with itself, which is why it is copied with av_strdup.
        graph_->scale_sws_opts = av_strdup(settings.ScalerOptions.c_str());
    }

    AVRational aspect = settings.InputSampleAspect;
    // A missing or negative aspect, such as 0/0, becomes 0/1, which the buffer filter reads as
    // unknown.
    if (aspect.num <= 0 || aspect.den <= 0) {
        aspect = AVRational{0, 1};
    }
    char args[256];
    // The microsecond time base matches the pts that Send delivers, and the pixel format is passed
    // as its enum number. args is reused for every filter's options below.
    std::snprintf(args, sizeof args,
                  "video_size=%dx%d:pix_fmt=%d:time_base=1/1000000:pixel_aspect=%d/%d",
                  settings.InputWidth, settings.InputHeight, static_cast<int>(settings.InputFormat),
                  aspect.num, aspect.den);
    CheckOpen(avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "src", args,
                                           nullptr, graph_.get()),
              "buffer");

    // The sink accepts only the encoder's pixel format, so the graph converts into it.
    sink_ = avfilter_graph_alloc_filter(graph_.get(), avfilter_get_by_name("buffersink"),
                                        "ffmpeg_output");
    if (!sink_) {
        FailOpen("Not enough memory");
    }
    // The list ends with AV_PIX_FMT_NONE, and it has to be set before the sink is initialised,
    // which is why the sink is allocated and initialised in two steps.
    const AVPixelFormat formats[] = {settings.OutputFormat, AV_PIX_FMT_NONE};
    CheckOpen(
        av_opt_set_int_list(sink_, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN),
        "buffersink");
    CheckOpen(avfilter_init_str(sink_, nullptr), "buffersink");

    // last is always the tail of the chain; each step links pad 0 of last into the new filter and
    // then moves last onto it.
    AVFilterContext* last = source_;
    // An empty options string is passed as null; a failed create or link throws with filterName as
    // the step.
    auto append = [&](const char* filterName, const char* instance, const std::string& options) {
        AVFilterContext* next = nullptr;
        CheckOpen(avfilter_graph_create_filter(&next, avfilter_get_by_name(filterName), instance,
                                               options.empty() ? nullptr : options.c_str(), nullptr,
                                               graph_.get()),
                  filterName);
        CheckOpen(avfilter_link(last, 0, next, 0), filterName);
        last = next;
    };

    if (!settings.ToSdrText.empty()) {
        // Linked like a user's text, between our source and the rest of the chain.
        AVFilterContext* mapped = nullptr;
        // The null filter gives the text's end a known context, so the later steps can continue
        // from it whatever the text's last filter turns out to be.
        CheckOpen(avfilter_graph_create_filter(&mapped, avfilter_get_by_name("null"), "to_sdr_out",
                                               nullptr, nullptr, graph_.get()),
                  "null");
        // outputs is our chain's open end, labelled "in"; inputs is the pad that the text's "out"
        // feeds.
        FilterInOutPtr outputs = MakeInOut("in", last);
        FilterInOutPtr inputs = MakeInOut("out", mapped);
        // avfilter_graph_parse_ptr replaces both lists with whatever stays unlinked, so the owners
        // let go before the call and take the results back afterwards, whether parsing succeeds or
        // fails.
        AVFilterInOut* rawInputs = inputs.release();
        AVFilterInOut* rawOutputs = outputs.release();
        // A text X becomes "[in]X[out]".
        const std::string text = "[in]" + settings.ToSdrText + "[out]";
        const int result =
            avfilter_graph_parse_ptr(graph_.get(), text.c_str(), &rawInputs, &rawOutputs, nullptr);
        inputs.reset(rawInputs);
        outputs.reset(rawOutputs);
        if (result < 0) {
            FailOpen("to SDR: " + kavel::ErrorText(result));
        }
        last = mapped;
    }
    // The turn comes first, so crop, scale and the zoom's padding see the upright picture.
    if (settings.Rotation == 90) {
        append("transpose", "upright", "dir=clock");
    } else if (settings.Rotation == 270) {
        append("transpose", "upright", "dir=cclock");
    } else if (settings.Rotation == 180) {
        // A half turn is a mirror on both axes; each filter needs its own instance name within the
        // graph.
        append("hflip", "upright_h", "");
        append("vflip", "upright_v", "");
    }
    if (settings.Crops()) {
        // Example: a 1920x1080 input turned by 90 stands 1080x1920 upright; with CropLeft and
        // CropRight at 40 the options are "1000:1920:40:0".
        const int width = settings.UprightWidth() - settings.CropLeft - settings.CropRight;
        const int height = settings.UprightHeight() - settings.CropTop - settings.CropBottom;
        std::snprintf(args, sizeof args, "%d:%d:%d:%d", width, height, settings.CropLeft,
                      settings.CropTop);
        append("crop", "cropping", args);
    }
    // This is worked out even without a crop, in which case it equals the upright size; scale is
    // added only when the output differs, so 1080x1920 to 720x1280 gives "720:1280".
    const int croppedWidth = settings.UprightWidth() - settings.CropLeft - settings.CropRight;
    const int croppedHeight = settings.UprightHeight() - settings.CropTop - settings.CropBottom;
    if (settings.OutputWidth != croppedWidth || settings.OutputHeight != croppedHeight) {
        std::snprintf(args, sizeof args, "%d:%d", settings.OutputWidth, settings.OutputHeight);
        append("scale", "scale", args);
    }
    if (settings.ConvertsColour()) {
        // On the scaled picture, where it costs least; primaries and transfer stay.
        const ColourDescription& in = settings.InputColour;
        const ColourDescription& out = settings.OutputColour;
        // The input primaries and transfer are given for both sides, so only the matrix and the
        // range change.
        std::snprintf(args, sizeof args,
                      "ispace=%d:space=%d:irange=%d:range=%d:iprimaries=%d:primaries=%d:itrc=%d:"
                      "trc=%d",
                      static_cast<int>(in.Matrix), static_cast<int>(out.Matrix),
                      static_cast<int>(in.Range), static_cast<int>(out.Range),
                      static_cast<int>(in.Primaries), static_cast<int>(in.Primaries),
                      static_cast<int>(in.Transfer), static_cast<int>(in.Transfer));
        append("colorspace", "colour_matrix", args);
    }

    if (settings.FilterText.empty()) {
        // With no user text, the chain's tail feeds the sink directly.
        CheckOpen(avfilter_link(last, 0, sink_, 0), "link");
    } else {
        // The text's "in" is fed by our chain, its "out" feeds the sink.
        FilterInOutPtr outputs = MakeInOut("in", last);
        // Same binding as the HDR text, except that "out" is the sink, so the user's text ends the
        // chain.
        FilterInOutPtr inputs = MakeInOut("out", sink_);
        AVFilterInOut* rawInputs = inputs.release();
        AVFilterInOut* rawOutputs = outputs.release();
        const int result = avfilter_graph_parse_ptr(graph_.get(), settings.FilterText.c_str(),
                                                    &rawInputs, &rawOutputs, nullptr);
        inputs.reset(rawInputs);
        outputs.reset(rawOutputs);
        if (result < 0) {
            FailOpen(kavel::ErrorText(result));
        }
    }
    // Configuration negotiates formats and can insert conversions to reach the sink's single
    // format; a mismatch the text leaves behind fails here.
    const int configured = avfilter_graph_config(graph_.get(), nullptr);
    if (configured < 0) {
        FailOpen(kavel::ErrorText(configured));
    }
}

// Reads the negotiated size, which the user's text can make differ from settings.OutputWidth;
// sink_ is null until Open has created it.
int VideoFilter::OutputWidth() const {
    return av_buffersink_get_w(sink_);
}
int VideoFilter::OutputHeight() const {
    return av_buffersink_get_h(sink_);
}
AVRational VideoFilter::OutputSampleAspect() const {
    return av_buffersink_get_sample_aspect_ratio(sink_);
}

void VideoFilter::Send(const AVFrame* frame) {
    // KEEP_REF makes the graph take its own reference, so the caller keeps its frame; AVERROR_EOF,
    // returned once the end has been marked, is ignored.
    const int result = av_buffersrc_add_frame_flags(source_, const_cast<AVFrame*>(frame),
                                                    AV_BUFFERSRC_FLAG_KEEP_REF);
    if (result < 0 && result != AVERROR_EOF) {
        throw FFmpegException(kavel::ErrorText("Error while filtering", result));
    }
}

bool VideoFilter::Receive(AVFrame* frame) {
    const int result = av_buffersink_get_frame(sink_, frame);
    // EAGAIN means the graph needs more input and EOF means it is drained; both return false, so
    // the caller cannot tell them apart from this result alone.
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
        return false;
    }
    if (result < 0) {
        throw FFmpegException(kavel::ErrorText("Error while filtering", result));
    }
    return true;
}

}  // namespace kavel
