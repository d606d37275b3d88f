#pragma once

// Clips whose colours are known, for the tests of colour tags, matrices and HDR: a grid of
// 6 x 2 flat patches (greys on the top row, colours below) in every picture, coded with the
// colour description a camera writes. Made once per process in the fixture folder (see
// MediaFixtures.h); failures throw std::runtime_error.
//
//     std::string hlg = fixtures::MakeColourClip(fixtures::HlgClip());
//     FramePtr picture = fixtures::DecodePicture(hlg);
//     std::vector<fixtures::PatchMean> patches = fixtures::PatchMeans(*picture);

#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include "engine/base/LibraryHandles.h"

namespace kavel::fixtures {

constexpr int kPatchColumns = 6;
constexpr int kPatchRows = 2;

// Y, Cb, Cr of a patch at the clip's bit depth.
struct PatchColour {
    int Y = 0;
    int Cb = 0;
    int Cr = 0;
};

struct ColourClipParams {
    std::string Name;  // file stem, unique per clip
    int Width = 320;
    int Height = 180;
    int Pictures = 4;
    AVPixelFormat Format = AV_PIX_FMT_YUV420P10;
    std::string Codec = "libx265";
    std::string Container = "matroska";
    AVColorPrimaries Primaries = AVCOL_PRI_BT2020;
    AVColorTransferCharacteristic Transfer = AVCOL_TRC_ARIB_STD_B67;
    AVColorSpace Matrix = AVCOL_SPC_BT2020_NCL;
    AVColorRange Range = AVCOL_RANGE_MPEG;
    // kPatchColumns * kPatchRows, row by row.
    std::vector<PatchColour> Patches;
    // A 1000 cd/m² BT.2020 mastering display and light levels of 1000 / 400 cd/m², in the
    // container and in the pictures, as a phone writes them.
    bool Mastering = false;
};

// 320x180 HEVC Main10, BT.2020, HLG / PQ, with mastering metadata.
ColourClipParams HlgClip();
ColourClipParams PqClip();
// 1280x720 H.264, BT.709 throughout, pure red, green, blue and their mixtures.
ColourClipParams Bt709HdClip();

std::string MakeColourClip(const ColourClipParams& params);

// The picture at Index (decoding order) of the first video stream; null when there is none.
FramePtr DecodePicture(const std::string& path, int index = 0);

// A picture through a filter chain (graph text) into Format; null when the graph fails.
FramePtr FilterPicture(const AVFrame& picture, const std::string& chain, AVPixelFormat format);

// The mean Y, Cb, Cr of the inner half of every patch of a planar YUV picture of any size, on
// the 8-bit scale.
struct PatchMean {
    double Y = 0;
    double Cb = 0;
    double Cr = 0;
};
std::vector<PatchMean> PatchMeans(const AVFrame& picture);

// 8-bit R, G, B of a video-range Y, Cb, Cr mean read with the given matrix (BT.709 or BT.601).
struct RgbMean {
    double R = 0;
    double G = 0;
    double B = 0;
};
RgbMean ToRgb(const PatchMean& mean, AVColorSpace matrix);

// The mean R, G, B of the inner half of every patch of a 24-bit picture (blue, green, red bytes
// per pixel), as the players and the hooks hold it.
std::vector<RgbMean> PatchMeansBgr(const unsigned char* pixels, int width, int height, int stride);
// The colours held to 0..255, as a picture in 8-bit RGB shows them.
std::vector<RgbMean> Clipped(std::vector<RgbMean> colours);

// The largest difference of one channel between two lists of patch colours.
double LargestDifference(const std::vector<RgbMean>& a, const std::vector<RgbMean>& b);

}  // namespace kavel::fixtures
