/*
 * Reads the colour fields of stream parameters, frames and side data into ColourDescription, and
 * fills unset fields with defaults chosen by picture size and pixel format. From these it builds
 * zscale and tonemap filter graph text and readable summaries. WithAssumptions fills primaries
 * before the matrix, because the matrix it picks depends on the primaries already filled. Each
 * function works only on its arguments and keeps no state.
 */
#include "engine/picture/ColourDescription.h"

#include <cstdio>
#include <string>

extern "C" {
#include <libavcodec/codec_par.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/pixdesc.h>
}

namespace kavel {

namespace {

// The video range for the range filters' option ("limited" / "full").
const char* ZimgRange(AVColorRange range) {
    // Only JPEG range maps to "full"; unspecified is treated as limited.
    return range == AVCOL_RANGE_JPEG ? "full" : "limited";
}

bool IsJpegFormat(AVPixelFormat format) {
    return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P ||
           format == AV_PIX_FMT_YUVJ444P || format == AV_PIX_FMT_YUVJ440P ||
           format == AV_PIX_FMT_YUVJ411P;
}

bool IsRgbFormat(AVPixelFormat format) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    // A format with no descriptor counts as not RGB.
    return descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_RGB);
}

std::string NameOr(const char* name) {
    return name ? name : "unknown";
}

}  // namespace

bool ColourDescription::operator==(const ColourDescription& other) const {
    return Primaries == other.Primaries && Transfer == other.Transfer && Matrix == other.Matrix &&
           Range == other.Range;
}

ColourDescription StatedColour(const AVCodecParameters& parameters) {
    return ColourDescription{parameters.color_primaries, parameters.color_trc,
                             parameters.color_space, parameters.color_range};
}

ColourDescription StatedColour(const AVFrame& frame) {
    return ColourDescription{frame.color_primaries, frame.color_trc, frame.colorspace,
                             frame.color_range};
}

// Both sides must be below HD: 1280x544 is not standard definition, while 720x576 is.
bool IsStandardDefinition(int width, int height) {
    return width < 1280 && height < 720;
}

AVColorSpace AssumedMatrix(int width, int height) {
    return IsStandardDefinition(width, height) ? AVCOL_SPC_SMPTE170M : AVCOL_SPC_BT709;
}

ColourDescription WithAssumptions(ColourDescription colour, int width, int height,
                                  AVPixelFormat format) {
    const bool standard = IsStandardDefinition(width, height);
    const bool wideTransfer =
        colour.Transfer == AVCOL_TRC_BT2020_10 || colour.Transfer == AVCOL_TRC_BT2020_12;
    // Reserved values count as unstated. A PQ, HLG or BT.2020 transfer implies BT.2020 primaries.
    // Otherwise, standard-definition pictures of 576 lines take the 625-line primaries and other
    // standard-definition sizes take SMPTE 170M.
    if (colour.Primaries == AVCOL_PRI_UNSPECIFIED || colour.Primaries == AVCOL_PRI_RESERVED ||
        colour.Primaries == AVCOL_PRI_RESERVED0) {
        if (colour.IsPq() || colour.IsHlg() || wideTransfer)
            colour.Primaries = AVCOL_PRI_BT2020;
        else if (!standard)
            colour.Primaries = AVCOL_PRI_BT709;
        else
            colour.Primaries = height == 576 ? AVCOL_PRI_BT470BG : AVCOL_PRI_SMPTE170M;
    }
    if (colour.Transfer == AVCOL_TRC_UNSPECIFIED || colour.Transfer == AVCOL_TRC_RESERVED ||
        colour.Transfer == AVCOL_TRC_RESERVED0) {
        colour.Transfer = standard ? AVCOL_TRC_SMPTE170M : AVCOL_TRC_BT709;
    }
    // RGB formats get the RGB matrix even when another matrix is stated.
    if (IsRgbFormat(format)) {
        colour.Matrix = AVCOL_SPC_RGB;
    } else if (colour.Matrix == AVCOL_SPC_UNSPECIFIED || colour.Matrix == AVCOL_SPC_RESERVED) {
        // Reads the primaries filled above, so a PQ stream that states nothing ends with the
        // BT.2020 non-constant-luminance matrix. Example: a 720x480 yuv420p picture with nothing
        // stated becomes SMPTE 170M primaries, transfer and matrix, with video range.
        if (colour.Primaries == AVCOL_PRI_BT2020)
            colour.Matrix = AVCOL_SPC_BT2020_NCL;
        else if (!standard)
            colour.Matrix = AVCOL_SPC_BT709;
        else
            colour.Matrix = height == 576 ? AVCOL_SPC_BT470BG : AVCOL_SPC_SMPTE170M;
    }
    if (colour.Range == AVCOL_RANGE_UNSPECIFIED) {
        colour.Range =
            IsJpegFormat(format) || IsRgbFormat(format) ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    }
    return colour;
}

ColourDescription SdrBt709() {
    return ColourDescription{AVCOL_PRI_BT709, AVCOL_TRC_BT709, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG};
}

double StatedPeakLuminance(const AVStream& stream) {
    size_t size = 0;
    const uint8_t* light = av_stream_get_side_data(&stream, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, &size);
    // The size check keeps the cast from reading past short side data. A MaxCLL of 0 falls through
    // to the mastering display.
    if (light && size >= sizeof(AVContentLightMetadata)) {
        const auto* level = reinterpret_cast<const AVContentLightMetadata*>(light);
        if (level->MaxCLL > 0)
            return level->MaxCLL;
    }
    const uint8_t* mastering =
        av_stream_get_side_data(&stream, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, &size);
    if (mastering && size >= sizeof(AVMasteringDisplayMetadata)) {
        const auto* display = reinterpret_cast<const AVMasteringDisplayMetadata*>(mastering);
        // A zero denominator counts as unstated; 1000/1 gives 1000.0.
        if (display->has_luminance && display->max_luminance.den > 0)
            return av_q2d(display->max_luminance);
    }
    return 0.0;
}

std::string ToSdrFilters(const ColourDescription& source, double peakLuminance,
                         AVPixelFormat format, AVColorSpace matrix) {
    // SDR sources need no conversion, so callers get an empty chain.
    if (!source.IsHdr())
        return {};
    const char* formatName = av_get_pix_fmt_name(format);
    if (!formatName)
        formatName = "yuv420p";
    // The filters take the libraries' numbers of the colour standards (those of H.273).
    char input[160];
    // Transfer, primaries and matrix go in as the enum's numbers; the range goes in by name.
    std::snprintf(input, sizeof input, "zscale=tin=%d:pin=%d:min=%d:rin=%s",
                  static_cast<int>(source.Transfer), static_cast<int>(source.Primaries),
                  static_cast<int>(source.Matrix), ZimgRange(source.Range));
    char output[96];
    const int codedMatrix = matrix == AVCOL_SPC_BT709 ? 1 : static_cast<int>(matrix);
    std::snprintf(output, sizeof output, "zscale=t=709:m=%d:r=limited,format=%s", codedMatrix,
                  formatName);
    // HDR without PQ or HLG means BT.2020 primaries with an SDR transfer. One zscale then maps the
    // gamut and codes the output, with no tone curve.
    if (!source.IsPq() && !source.IsHlg()) {
        // SDR in the wide gamut: the gamut is mapped, the tones stay.
        return std::string(input) + ":p=709:t=709:m=" + std::to_string(codedMatrix) +
               ":r=limited,format=" + formatName;
    }
    // Linear light, 1.0 = 100 cd/m² (SDR white); the gamut is mapped there too, so the curve
    // works on BT.709 colours, as the libraries' own chain does it in two steps.
    std::string chain = std::string(input) + ":t=linear:p=709:npl=100,format=gbrpf32le,";
    chain += "tonemap=hable:desat=0";
    if (peakLuminance > 0) {
        char peak[48];
        // The peak is given in units of 100 cd/m², so 1000 cd/m² becomes peak=10.0000. With no
        // stated peak the option is left out.
        std::snprintf(peak, sizeof peak, ":peak=%.4f", peakLuminance / 100.0);
        chain += peak;
    }
    // The second zscale takes the tone-mapped float picture to the BT.709 transfer, the chosen
    // matrix and video range, in the requested format.
    chain += ",";
    chain += output;
    return chain;
}

std::string DynamicRangeText(const ColourDescription& colour) {
    // HLG and PQ are tested before the BT.2020 primaries, so a PQ picture with BT.2020 primaries
    // reads "HDR (PQ)".
    if (colour.IsHlg())
        return "HDR (HLG)";
    if (colour.IsPq())
        return "HDR (PQ)";
    if (colour.IsHdr())
        return "HDR (BT.2020)";
    return "SDR";
}

std::string ColourText(const ColourDescription& colour) {
    // Unspecified fields and values the library has no name for both print "unknown".
    std::string text = NameOr(colour.Primaries == AVCOL_PRI_UNSPECIFIED
                                  ? nullptr
                                  : av_color_primaries_name(colour.Primaries));
    text += "/";
    text +=
        NameOr(colour.Transfer == AVCOL_TRC_UNSPECIFIED ? nullptr
                                                        : av_color_transfer_name(colour.Transfer));
    text += "/";
    text += NameOr(colour.Matrix == AVCOL_SPC_UNSPECIFIED ? nullptr
                                                          : av_color_space_name(colour.Matrix));
    text += ", ";
    // Any range other than JPEG or MPEG, unspecified included, prints "unknown".
    text += colour.Range == AVCOL_RANGE_JPEG   ? "pc"
            : colour.Range == AVCOL_RANGE_MPEG ? "tv"
                                               : "unknown";
    text += " range";
    return text;
}

std::string ColourSummary(const ColourDescription& colour, int bitDepth) {
    std::string text = DynamicRangeText(colour);
    // A bit depth of 0 or less is left out of the text.
    if (bitDepth > 0)
        text += ", " + std::to_string(bitDepth) + "-bit";
    return text + ", colours " + ColourText(colour);
}

}  // namespace kavel
