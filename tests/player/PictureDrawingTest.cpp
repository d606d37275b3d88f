/*
 * Checks the picture helpers against fixed numbers: where FitPicture places a picture of a given
 * aspect in an area, which aspect DisplayAspect picks, RgbToYuv601's studio-range colours,
 * BlendSubtitleRect on a small YUV 4:2:0 frame, and the waveform drawing. Each test builds its
 * input by hand and compares exact pixels or fields, so a change in rounding shows up directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/base/LibraryHandles.h"
#include "player/PictureDrawing.h"

namespace kavel {
namespace {

struct FitCase {
    const char* Name;
    int AreaWidth;
    int AreaHeight;
    double Aspect;
    PictureRect Expected;
};

class FitPictureTest : public testing::TestWithParam<FitCase> {};

TEST_P(FitPictureTest, FitsAndCentres) {
    const FitCase& c = GetParam();
    const PictureRect rect = FitPicture(c.AreaWidth, c.AreaHeight, c.Aspect);
    EXPECT_EQ(rect.X, c.Expected.X);
    EXPECT_EQ(rect.Y, c.Expected.Y);
    EXPECT_EQ(rect.Width, c.Expected.Width);
    EXPECT_EQ(rect.Height, c.Expected.Height);
}

// The expected rectangles fix the rounding. For WideInSquare, 200 / (16/9) = 112.5 gives height
// 112 and Y = (200 - 112) / 2 = 44. For HeightMadeEven, height 201 becomes 200 with Y = 50. For
// WidthMadeEven, width 75 becomes 74 and X = (101 - 74) / 2 = 13.5, truncated to 13.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitPictureTest,
    testing::Values(FitCase{"SameAspect", 160, 120, 4.0 / 3.0, {0, 0, 160, 120}},
                    FitCase{"WideInSquare", 200, 200, 16.0 / 9.0, {0, 44, 200, 112}},
                    FitCase{"HeightMadeEven", 201, 300, 1.0, {0, 50, 201, 200}},
                    FitCase{"NarrowInWide", 320, 120, 4.0 / 3.0, {80, 0, 160, 120}},
                    FitCase{"WidthMadeEven", 101, 75, 1.0, {13, 0, 74, 75}},
                    FitCase{"NoArea", 0, 0, 1.0, {0, 0, 0, 0}}),
    [](const testing::TestParamInfo<FitCase>& info) { return std::string(info.param.Name); });

// Per these cases, a positive first argument is returned as it is. Zero gives 160/120, and a
// fourth argument of 2 doubles that. A negative first argument gives 3.0, which is 300/100.
TEST(DisplayAspectTest, FollowsTheSetting) {
    EXPECT_DOUBLE_EQ(DisplayAspect(2.0f, 160, 120, 0, 1, 300, 100), 2.0);
    EXPECT_DOUBLE_EQ(DisplayAspect(0.0f, 160, 120, 0, 1, 300, 100), 160.0 / 120.0);
    EXPECT_DOUBLE_EQ(DisplayAspect(0.0f, 160, 120, 2, 1, 300, 100), 2 * 160.0 / 120.0);
    EXPECT_DOUBLE_EQ(DisplayAspect(-1.0f, 160, 120, 0, 1, 300, 100), 3.0);
}

struct ColourCase {
    int Red, Green, Blue;
    int Y, Cb, Cr;
};

TEST(RgbToYuv601Test, StudioRange) {
    // In studio range black maps to Y 16 and white to Y 235, both with neutral chroma 128. A
    // tolerance of 1 allows for rounding.
    const ColourCase cases[] = {
        {0, 0, 0, 16, 128, 128},  {255, 255, 255, 235, 128, 128}, {255, 0, 0, 82, 90, 240},
        {0, 255, 0, 145, 54, 34}, {0, 0, 255, 41, 240, 110},
    };
    for (const ColourCase& c : cases) {
        const YuvColor color = RgbToYuv601(c.Red, c.Green, c.Blue);
        EXPECT_NEAR(color.Y, c.Y, 1) << c.Red << "," << c.Green << "," << c.Blue;
        EXPECT_NEAR(color.Cb, c.Cb, 1) << c.Red << "," << c.Green << "," << c.Blue;
        EXPECT_NEAR(color.Cr, c.Cr, 1) << c.Red << "," << c.Green << "," << c.Blue;
    }
}

// A 4 x 4 subtitle rectangle at (2, 2) in a grey 8 x 8 picture: opaque white left half,
// transparent right half.
TEST(BlendSubtitleRectTest, BlendsLumaPerPixelAndChromaPerBlock) {
    FramePtr frame(AllocFrame());
    AVFrame* picture = frame.get();
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = 8;
    picture->height = 8;
    ASSERT_GE(av_frame_get_buffer(picture, 0), 0);
    // Luma rows are set to grey 100 and chroma to neutral 128. In 4:2:0 the chroma planes have
    // half the rows, so 4 here.
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane == 0 ? 8 : 4;
        std::memset(picture->data[plane], plane == 0 ? 100 : 128,
                    static_cast<size_t>(picture->linesize[plane]) * rows);
    }
    std::vector<uint8_t> indexes(16);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            indexes[y * 4 + x] = x < 2 ? 1 : 0;
        }
    }
    uint32_t palette[2] = {0x00000000u, 0xFFFF0000u};  // transparent, opaque red
    AVSubtitleRect rect{};
    rect.type = SUBTITLE_BITMAP;
    rect.x = 2;
    rect.y = 2;
    rect.w = 4;
    rect.h = 4;
    rect.nb_colors = 2;
    rect.data[0] = indexes.data();
    rect.linesize[0] = 4;
    rect.data[1] = reinterpret_cast<uint8_t*>(palette);

    // The palette is converted before blending, in the same order the test uses.
    PaletteToYuva(rect);
    BlendSubtitleRect(*picture, rect);

    const YuvColor red = RgbToYuv601(255, 0, 0);
    // Pixel (2, 2) lies in the opaque left half, so it takes red's luma. Pixel (4, 2) is in the
    // transparent half and (0, 0) is outside the rectangle, so both keep 100.
    EXPECT_EQ(picture->data[0][2 * picture->linesize[0] + 2], red.Y);
    EXPECT_EQ(picture->data[0][2 * picture->linesize[0] + 4], 100);
    EXPECT_EQ(picture->data[0][0], 100);
    // Chroma block (1, 1) covers pixels 2..3 of rows 2..3: all opaque red.
    EXPECT_EQ(picture->data[2][1 * picture->linesize[2] + 1], red.Cr);
    // Block (2, 1) is fully transparent.
    EXPECT_EQ(picture->data[2][1 * picture->linesize[2] + 2], 128);
}

TEST(WaveformTest, DrawsTheToneAndTheBandLine) {
    std::vector<int16_t> history(4096);
    for (size_t i = 0; i < history.size(); ++i) {
        // Each value repeats for two entries because of i / 2. It switches between +16000 and
        // -16000 every 20 pairs, giving a square wave.
        history[i] = static_cast<int16_t>((i / 2) % 40 < 20 ? 16000 : -16000);
    }
    Bitmap area(64, 40);
    const int start = WaveformStart(history.data(), static_cast<int>(history.size()), 2000, 2, 128);
    DrawWaveform(area, history.data(), static_cast<int>(history.size()), start, 2);
    int white = 0;
    for (int y = 0; y < area.Height(); ++y) {
        for (int x = 0; x < area.Width(); ++x) {
            white += area.Pixel(x, y)[0] == 0xFF;
        }
    }
    EXPECT_GT(white, area.Width());  // more than the line between the bands
    // Pixel (5, 20) is at mid-height of the 40-row area, where the line between the bands lies.
    EXPECT_EQ(area.Pixel(5, 20)[1], 0xFF);
}

}  // namespace
}  // namespace kavel
