#pragma once

// What a picture's numbers mean: its primaries, transfer, matrix and range, as a stream or a
// frame states them; which pictures are HDR; what players assume where a file says nothing; and
// the filter chain that turns an HDR picture into BT.709 SDR. The conversion, the player and the
// prober share it, so that the preview shows what the output will hold. Plain values: any
// thread.

#include <string>

extern "C" {
#include <libavutil/pixfmt.h>
}

struct AVCodecParameters;
struct AVStream;
struct AVFrame;

namespace kavel {

struct ColourDescription {
    AVColorPrimaries Primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic Transfer = AVCOL_TRC_UNSPECIFIED;
    AVColorSpace Matrix = AVCOL_SPC_UNSPECIFIED;
    AVColorRange Range = AVCOL_RANGE_UNSPECIFIED;

    bool IsPq() const { return Transfer == AVCOL_TRC_SMPTE2084; }
    bool IsHlg() const { return Transfer == AVCOL_TRC_ARIB_STD_B67; }
    // A high dynamic range transfer or the wide BT.2020 gamut: not for an 8-bit SDR player.
    bool IsHdr() const { return IsPq() || IsHlg() || Primaries == AVCOL_PRI_BT2020; }
    bool operator==(const ColourDescription& other) const;
    bool operator!=(const ColourDescription& other) const { return !(*this == other); }
};

// As the stream's parameters state it (unset fields stay unspecified).
ColourDescription StatedColour(const AVCodecParameters& parameters);
ColourDescription StatedColour(const AVFrame& frame);

// True for pictures below 1280x720 in both directions: players take those for standard
// definition, with BT.601 numbers.
bool IsStandardDefinition(int width, int height);

// The matrix a player of that picture size assumes: BT.601 (SMPTE 170M) below HD, BT.709 from
// HD up.
AVColorSpace AssumedMatrix(int width, int height);

// The description with what it leaves unset filled in as players do: by the picture's size
// class (BT.601 below HD, 625-line primaries for 576 lines; BT.709 from HD up), full range for
// the JPEG formats and RGB, the video range otherwise. A BT.2020 transfer without stated
// primaries takes BT.2020 primaries and matrix.
ColourDescription WithAssumptions(ColourDescription colour, int width, int height,
                                  AVPixelFormat format);

// The BT.709 SDR description of a tone-mapped picture (video range).
ColourDescription SdrBt709();

// The largest light level the source's metadata gives, in cd/m² (its content light level,
// else its mastering display's peak); 0 when it says nothing.
double StatedPeakLuminance(const AVStream& stream);

// The filter chain (filter graph text) that turns a picture of Source into BT.709 SDR of the
// given pixel format: PQ and HLG are tone-mapped with the Hable curve in linear light after the
// gamut is mapped to BT.709, at PeakLuminance (cd/m²) when it is above 0, else at the peak the
// frames' own metadata give; an SDR BT.2020 picture has only its gamut mapped. The result is
// coded with Matrix (BT.709, or BT.601 for a reader that assumes it, as the player's display
// does), video range. Empty when the source is not HDR.
std::string ToSdrFilters(const ColourDescription& source, double peakLuminance,
                         AVPixelFormat format, AVColorSpace matrix = AVCOL_SPC_BT709);

// "HDR (HLG)", "HDR (PQ)", "HDR (BT.2020)" or "SDR".
std::string DynamicRangeText(const ColourDescription& colour);
// "bt2020/arib-std-b67/bt2020nc, tv range": the libraries' names, "unknown" for what is unset.
std::string ColourText(const ColourDescription& colour);
// What the file information and --info say of a video stream: "HDR (HLG), 10-bit, colours
// bt2020/arib-std-b67/bt2020nc, tv range" (the bit depth left out when not above 0).
std::string ColourSummary(const ColourDescription& colour, int bitDepth);

}  // namespace kavel
