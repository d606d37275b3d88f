#include "editing/BorderDetection.h"

#include "engine/base/FFmpegLoader.h"
#include "engine/probe/FrameSampler.h"
#include "support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace kavel;

namespace kavel {
// In CropModelTest.cpp.
std::ostream& operator<<(std::ostream& out, const CropMargins& m);
}  // namespace kavel

namespace {

// A grey picture with black bars of the given sizes.
Bitmap Barred(int width, int height, const CropMargins& bars, uint8_t grey = 128) {
    Bitmap picture(width, height);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = picture.Row(y);
        std::memset(row, 0, static_cast<size_t>(width) * Bitmap::BytesPerPixel);
        if (y < bars.Up || y >= height - bars.Down)
            continue;
        std::memset(row + bars.Left * Bitmap::BytesPerPixel, grey,
                    static_cast<size_t>(width - bars.Left - bars.Right) * Bitmap::BytesPerPixel);
    }
    return picture;
}

// The bars are what every picture shows: a dark scene that reaches further into one picture
// gives way, a picture black all over (a fade) is passed over, and odd bars round down to even.
TEST(BorderDetectionTest, TakesTheBarsEveryPictureShowsRoundedDownToEven) {
    const std::vector<Bitmap> pictures = {
        Barred(200, 100, {21, 11, 7, 5}),
        Barred(200, 100, {40, 11, 30, 5}),  // a dark scene at the top and left
        Barred(200, 100, {0, 0, 0, 0}, 0),  // black all over
        Barred(200, 100, {21, 12, 7, 6}),
    };
    EXPECT_EQ(BorderDetection::Borders(pictures[1]), (CropMargins{40, 11, 30, 5}));
    EXPECT_EQ(BorderDetection::Detect(pictures), (CropMargins{20, 10, 6, 4}));
    // A few noisy pixels in a bar's row still leave it black; a dark grey row is picture.
    Bitmap noisy = Barred(200, 100, {10, 0, 0, 0});
    std::memset(noisy.Row(3) + 30, 255, 3 * Bitmap::BytesPerPixel);
    EXPECT_EQ(BorderDetection::Borders(noisy).Up, 10);
    EXPECT_EQ(BorderDetection::Borders(Barred(200, 100, {10, 0, 0, 0}, 20)).Up, 10);
    EXPECT_EQ(BorderDetection::Detect({Barred(200, 100, {}, 0)}), CropMargins{});
    EXPECT_EQ(BorderDetection::Detect({}), CropMargins{});
}

class BorderClipTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadLibraries(EngineLibraries)); }
};

// Generated recordings with known bars, coded lossily, and one without any.
TEST_F(BorderClipTest, FindsLetterboxAndPillarboxBarsAndNoneWhereThereAreNone) {
    struct Case {
        const char* name;
        int width, height;
        CropMargins bars;
        CropMargins found;
    };
    const Case cases[] = {
        {"letterbox", 320, 240, {30, 31, 0, 0}, {30, 30, 0, 0}},
        {"pillarbox", 320, 240, {0, 0, 40, 44}, {0, 0, 40, 44}},
        {"plain", 320, 240, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string clip = fixtures::MakeMedia({.FileStem = std::string("bars-") + c.name,
                                                      .Width = c.width,
                                                      .Height = c.height,
                                                      .VideoCodec = "libx264",
                                                      .GopSize = 25,
                                                      .BarTop = c.bars.Up,
                                                      .BarBottom = c.bars.Down,
                                                      .BarLeft = c.bars.Left,
                                                      .BarRight = c.bars.Right});
        FrameSampler sampler;
        const std::vector<Bitmap> pictures = sampler.Sample(clip, BorderSearch::Pictures);
        ASSERT_EQ(pictures.size(), size_t(BorderSearch::Pictures)) << sampler.LastError();
        EXPECT_EQ(BorderDetection::Detect(pictures), c.found);
    }
}

// The pictures come from places spread through the file, each the one due at its place even
// when the key pictures lie far apart.
TEST_F(BorderClipTest, TheSamplerTakesPicturesSpreadThroughTheFile) {
    const std::string clip =
        fixtures::MakeMedia({.FileStem = "spread", .Seconds = 2.0, .GopSize = 50});
    FrameSampler sampler;
    const std::vector<Bitmap> pictures = sampler.Sample(clip, 5);
    ASSERT_EQ(pictures.size(), 5u) << sampler.LastError();
    std::vector<int> counters;
    for (const Bitmap& p : pictures)
        counters.push_back(
            fixtures::ReadFrameCounterBgr(p.Data(), p.Width(), p.Height(), p.Stride()));
    // 50 pictures, sampled at 0.2, 0.6, 1.0, 1.4 and 1.8 s.
    EXPECT_EQ(counters, (std::vector<int>{5, 15, 25, 35, 45}));

    EXPECT_TRUE(sampler
                    .Sample(fixtures::MakeMedia({.Container = "wav",
                                                 .Video = false,
                                                 .AudioStreams = 1,
                                                 .AudioCodec = "pcm_s16le"}),
                            3)
                    .empty());
    EXPECT_FALSE(sampler.LastError().empty());
}

}  // namespace
