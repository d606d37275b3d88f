/*
 * Decides the colour description of each video output, and whether HDR input is kept or
 * tone-mapped to BT.709 SDR. ChooseColours starts from the input's stated colour with assumptions
 * filled in. It records the tone-mapping filter text and SDR pixel format on the InputStream, so
 * every output of that input shares them, and writes the result into the filter settings and the
 * encoder. JoinColours sets up the same tone-mapping for an output whose encoder colours are
 * already SDR. PassHdrMetadata turns HDR side data on the output stream into x265 or SVT-AV1
 * parameters.
 */
#include <cstring>

#include "engine/base/EngineLogger.h"
#include "engine/base/FFmpegException.h"
#include "engine/picture/ColourDescription.h"
#include "engine/transcoder/TranscoderHelpers.h"
#include "engine/transcoder/TranscoderRun.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace kavel {

namespace {

// The YUVJ formats are the full-range variants, so outputs in them are marked as JPEG range.
bool IsJpegRange(AVPixelFormat format) {
    return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P ||
           format == AV_PIX_FMT_YUVJ444P || format == AV_PIX_FMT_YUVJ440P ||
           format == AV_PIX_FMT_YUVJ411P;
}

// BT.470 BG and SMPTE 170M name the same matrix (BT.601).
bool SameMatrix(AVColorSpace a, AVColorSpace b) {
    auto bt601 = [](AVColorSpace m) { return m == AVCOL_SPC_BT470BG || m == AVCOL_SPC_SMPTE170M; };
    return a == b || (bt601(a) && bt601(b));
}

// The 8- or 10-bit planar YUV format with the source's chroma sampling, for tone-mapped
// pictures.
AVPixelFormat SdrFormatFor(AVPixelFormat source, bool deep) {
    // An unknown format counts as 4:2:0, and so does any subsampling other than 4:4:4 and 4:2:2,
    // such as 4:1:1 or 4:4:0.
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(source);
    const int w = descriptor ? descriptor->log2_chroma_w : 1;
    const int h = descriptor ? descriptor->log2_chroma_h : 1;
    if (w == 0 && h == 0)
        return deep ? AV_PIX_FMT_YUV444P10 : AV_PIX_FMT_YUV444P;
    if (w == 1 && h == 0)
        return deep ? AV_PIX_FMT_YUV422P10 : AV_PIX_FMT_YUV422P;
    return deep ? AV_PIX_FMT_YUV420P10 : AV_PIX_FMT_YUV420P;
}

// The stream's side data of `type`, viewed as T; null when it is missing or shorter than T.
template <typename T>
const T* StreamSideData(const AVStream& stream, AVPacketSideDataType type) {
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(&stream, type, &size);
    return data && size >= sizeof(T) ? reinterpret_cast<const T*>(data) : nullptr;
}

// Copies side data of one type byte for byte. Absent or empty data copies nothing, and a failed
// allocation throws.
void CopySideData(const AVStream& from, AVStream& to, AVPacketSideDataType type) {
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(&from, type, &size);
    if (!data || size == 0) {
        return;
    }
    uint8_t* copy = av_stream_new_side_data(&to, type, size);
    if (!copy) {
        throw FFmpegException("Not enough memory");
    }
    std::memcpy(copy, data, size);
}

// Adds name=value to the encoder's private dictionary option `option` (its other keys stay).
void AddToDictionaryOption(AVCodecContext* encoder, const char* option, const char* name,
                           const std::string& value) {
    // Does nothing when the encoder has no private options or none named `option`, so other
    // encoders are left untouched.
    if (!encoder->priv_data ||
        !av_opt_find(encoder->priv_data, option, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ)) {
        return;
    }
    AVDictionary* dictionary = nullptr;
    if (av_opt_get_dict_val(encoder->priv_data, option, 0, &dictionary) < 0) {
        return;
    }
    // A key already present, such as one the user set, is kept. The dictionary read here belongs
    // to this function and is freed after being written back.
    if (!av_dict_get(dictionary, name, nullptr, 0)) {
        av_dict_set(&dictionary, name, value.c_str(), 0);
    }
    av_opt_set_dict_val(encoder->priv_data, option, dictionary, 0);
    av_dict_free(&dictionary);
}

}  // namespace

// Fills settings.InputColour, settings.OutputColour and the encoder's four colour fields for one
// video output. HDR survives only into deep YUV output, with HdrToSdr off and no other output of
// this input having chosen tone-mapping. Otherwise the input gets a tone-mapping filter text once,
// settings.InputFormat becomes the SDR pixel format, and the pictures are treated as BT.709 SDR
// from then on. Example: 10-bit PQ into 8-bit yuv420p is tone-mapped with yuv420p as SdrFormat.
void TranscoderRun::ChooseColours(OutputStream& output, InputStream& input,
                                  VideoFilterSettings& settings) {
    AVCodecContext* encoder = output.Encoder.get();
    const AVCodecParameters* parameters = input.Stream->codecpar;
    const ColourDescription source = WithAssumptions(StatedColour(*parameters), parameters->width,
                                                     parameters->height, settings.InputFormat);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(encoder->pix_fmt);
    const bool rgbOutput = descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_RGB);
    const bool deep = descriptor && descriptor->comp[0].depth > 8;
    // An input whose pictures another output already has tone-mapped gives SDR to all.
    const bool keep =
        source.IsHdr() && deep && !rgbOutput && !state_.HdrToSdr && input.ToSdrText.empty();

    ColourDescription picture = source;
    if (source.IsHdr() && !keep) {
        // Only the first output to tone-map this input builds the filter text; later outputs reuse
        // it and its format.
        if (input.ToSdrText.empty()) {
            input.SdrFormat = SdrFormatFor(settings.InputFormat, deep);
            input.ToSdrText =
                ToSdrFilters(source, StatedPeakLuminance(*input.Stream), input.SdrFormat);
            Log(llVerbose, "Stream #%d.%d: %s tone-mapped to BT.709 SDR", input.FileIndex,
                input.StreamIndex, DynamicRangeText(source).c_str());
        }
        settings.InputFormat = input.SdrFormat;
        picture = SdrBt709();
    }

    ColourDescription target = picture;
    // RGB output always uses the RGB matrix at full range, whatever the input was.
    if (rgbOutput) {
        target.Matrix = AVCOL_SPC_RGB;
        target.Range = AVCOL_RANGE_JPEG;
    } else {
        // Kept HDR keeps its own matrix. An SDR picture gets the size-dependent matrix unless it
        // already names the same one, with BT.470 BG and SMPTE 170M counting as equal.
        if (!keep) {
            // The matrix the device assumes for the output's size.
            const AVColorSpace assumed = AssumedMatrix(settings.OutputWidth, settings.OutputHeight);
            if (!SameMatrix(assumed, picture.Matrix)) {
                target.Matrix = assumed;
            }
        }
        // Range follows the output pixel format, not the input.
        target.Range = IsJpegRange(encoder->pix_fmt) ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    }
    // What an option set on the encoder says wins.
    if (encoder->color_primaries != AVCOL_PRI_UNSPECIFIED)
        target.Primaries = encoder->color_primaries;
    if (encoder->color_trc != AVCOL_TRC_UNSPECIFIED)
        target.Transfer = encoder->color_trc;
    if (encoder->colorspace != AVCOL_SPC_UNSPECIFIED)
        target.Matrix = encoder->colorspace;
    if (encoder->color_range != AVCOL_RANGE_UNSPECIFIED)
        target.Range = encoder->color_range;

    // The filters convert from picture to target. The encoder fields receive the target too, so
    // JoinColours and PassHdrMetadata later read the final choice.
    settings.InputColour = picture;
    settings.OutputColour = target;
    encoder->color_primaries = target.Primaries;
    encoder->color_trc = target.Transfer;
    encoder->colorspace = target.Matrix;
    encoder->color_range = target.Range;
    // Mastering display and light level data are carried over only when HDR is kept.
    if (keep) {
        CopySideData(*input.Stream, *output.Stream, AV_PKT_DATA_MASTERING_DISPLAY_METADATA);
        CopySideData(*input.Stream, *output.Stream, AV_PKT_DATA_CONTENT_LIGHT_LEVEL);
    }
}

// For an output whose encoder colours are already set. When the input is HDR, the output is
// written as SDR and no output has yet asked for tone-mapping, records the filter text and SDR
// format on the input. The 10-bit format is chosen only when the encoder's format is deeper than 8
// bits.
void TranscoderRun::JoinColours(const OutputStream& output, InputStream& input) {
    const AVCodecContext* encoder = output.Encoder.get();
    const ColourDescription written{encoder->color_primaries, encoder->color_trc,
                                    encoder->colorspace, encoder->color_range};
    const AVCodecParameters* parameters = input.Stream->codecpar;
    // An unknown input format is taken as yuv420p when filling in the colour assumptions.
    const auto format = parameters->format < 0 ? AV_PIX_FMT_YUV420P
                                               : static_cast<AVPixelFormat>(parameters->format);
    const ColourDescription source =
        WithAssumptions(StatedColour(*parameters), parameters->width, parameters->height, format);
    if (!source.IsHdr() || written.IsHdr() || !input.ToSdrText.empty()) {
        return;
    }
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(encoder->pix_fmt);
    input.SdrFormat = SdrFormatFor(format, descriptor && descriptor->comp[0].depth > 8);
    input.ToSdrText = ToSdrFilters(source, StatedPeakLuminance(*input.Stream), input.SdrFormat);
}

// Passes HDR metadata from the output stream's side data to libx265 or libsvtav1 as private
// parameters. Other encoders, SDR colours, or a missing stream or codec leave the encoder
// untouched. AddToDictionaryOption keeps any key the user already set.
void TranscoderRun::PassHdrMetadata(OutputStream& output) {
    AVCodecContext* encoder = output.Encoder.get();
    const ColourDescription colour{encoder->color_primaries, encoder->color_trc,
                                   encoder->colorspace, encoder->color_range};
    if (!colour.IsHdr() || !output.Stream || !output.Codec) {
        return;
    }
    const auto* display = StreamSideData<AVMasteringDisplayMetadata>(
        *output.Stream, AV_PKT_DATA_MASTERING_DISPLAY_METADATA);
    const auto* light =
        StreamSideData<AVContentLightMetadata>(*output.Stream, AV_PKT_DATA_CONTENT_LIGHT_LEVEL);
    // Only these two encoders are handled, matched by name.
    const bool hevc = std::strcmp(output.Codec->name, "libx265") == 0;
    const bool av1 = std::strcmp(output.Codec->name, "libsvtav1") == 0;
    if (!hevc && !av1) {
        return;
    }
    // Chromaticities: red, green, blue, white; x265 counts in 1/50000, SVT-AV1 takes decimals.
    auto point = [](AVRational value, int scale) {
        // Scales a ratio and rounds half up: a white x of 0.3127 in 1/50000 gives 15635, and a
        // 1000 cd/m² peak in 1/10000 gives 10000000.
        return static_cast<long>(av_q2d(value) * scale + 0.5);
    };
    // Both primaries and luminance must be present. The string lists green, blue, red, hence
    // indices 1, 2, 0 of display_primaries.
    if (display && display->has_primaries && display->has_luminance) {
        const auto& p = display->display_primaries;
        const auto& w = display->white_point;
        std::string text;
        if (hevc) {
            text = FormatText("G(%ld,%ld)B(%ld,%ld)R(%ld,%ld)WP(%ld,%ld)L(%ld,%ld)",
                              point(p[1][0], 50000), point(p[1][1], 50000), point(p[2][0], 50000),
                              point(p[2][1], 50000), point(p[0][0], 50000), point(p[0][1], 50000),
                              point(w[0], 50000), point(w[1], 50000),
                              point(display->max_luminance, 10000),
                              point(display->min_luminance, 10000));
            AddToDictionaryOption(encoder, "x265-params", "master-display", text);
        } else {
            text = FormatText("G(%.4f,%.4f)B(%.4f,%.4f)R(%.4f,%.4f)WP(%.4f,%.4f)L(%.4f,%.4f)",
                              av_q2d(p[1][0]), av_q2d(p[1][1]), av_q2d(p[2][0]), av_q2d(p[2][1]),
                              av_q2d(p[0][0]), av_q2d(p[0][1]), av_q2d(w[0]), av_q2d(w[1]),
                              av_q2d(display->max_luminance), av_q2d(display->min_luminance));
            AddToDictionaryOption(encoder, "svtav1-params", "mastering-display", text);
        }
    }
    if (light) {
        // MaxCLL then MaxFALL, under x265's or SVT-AV1's own key name.
        const std::string text = FormatText("%u,%u", light->MaxCLL, light->MaxFALL);
        AddToDictionaryOption(encoder, hevc ? "x265-params" : "svtav1-params",
                              hevc ? "max-cll" : "content-light", text);
    }
    // hdr10 is requested only when the transfer is PQ.
    if (hevc && colour.IsPq()) {
        AddToDictionaryOption(encoder, "x265-params", "hdr10", "1");
    }
}

}  // namespace kavel
