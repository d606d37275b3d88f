/*
 * Checks the pixel routines of FrameEffects: ApplyColorAdjust for brightness, contrast and
 * saturation, ApplyExposure, BlendPicture, which lays a picture on a frame at an offset, and
 * ColorEffects, which applies the colour adjustment and exposure in one pass over bands of rows or
 * over channel rows. Small helpers build one-pixel and grey-ramp bitmaps and read a pixel back as
 * three channels in storage order. Exact cases pin the integer arithmetic, sweeps over every level
 * or pair of bytes hold the vector loops to the one-pixel results, and ForEachWideLoops repeats a
 * check with each set of loops the processor offers.
 */
#include "editing/FrameEffects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/WideLoops.h"

using namespace kavel;

namespace {

using Bgr = std::array<int, 3>;

// The channels are stored in the order given, channel 0 first.
Bitmap OnePixel(Bgr pixel) {
    Bitmap bitmap(1, 1);
    for (int c = 0; c < 3; ++c) bitmap.Pixel(0, 0)[c] = static_cast<uint8_t>(pixel[c]);
    return bitmap;
}

// Reads the three channels of one pixel, the top-left one unless told otherwise.
Bgr PixelOf(const Bitmap& bitmap, int x = 0, int y = 0) {
    const uint8_t* p = bitmap.Pixel(x, y);
    return {p[0], p[1], p[2]};
}

// Every level 0..255 once, as a grey row.
Bitmap GreyRamp() {
    Bitmap bitmap(256, 1);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) bitmap.Pixel(i, 0)[c] = static_cast<uint8_t>(i);
    return bitmap;
}

}  // namespace

// Going by the neutral cases, 256 for brightness and saturation with 0 for contrast leaves a pixel
// as it is. Saturation 512 doubles each channel's distance from the grey level (30+60+90)/3 = 60,
// so 30, 60, 90 become 0, 60, 120.
TEST(FrameEffectsTest, ColorAdjustPixels) {
    struct Case {
        const char* name;
        int brightness, contrast, saturation;
        Bgr in, out;
    } cases[] = {
        {"neutral keeps black", 256, 0, 256, {0, 0, 0}, {0, 0, 0}},
        {"neutral keeps white", 256, 0, 256, {255, 255, 255}, {255, 255, 255}},
        {"neutral keeps colour", 256, 0, 256, {10, 128, 250}, {10, 128, 250}},
        {"brightness 255 takes white to 254", 255, 0, 256, {255, 255, 255}, {254, 254, 254}},
        {"brightness 255 keeps black", 255, 0, 256, {0, 0, 0}, {0, 0, 0}},
        {"default brightness and saturation", 255, 0, 255, {30, 60, 90}, {29, 59, 89}},
        {"brightness 0 gives level 1", 0, 0, 256, {0, 128, 255}, {1, 1, 1}},
        {"brightness 512 doubles", 512, 0, 256, {0, 1, 127}, {0, 1, 253}},
        {"brightness 512 clips", 512, 0, 256, {128, 200, 255}, {255, 255, 255}},
        {"contrast pivot is 170", 256, 99, 256, {169, 170, 171}, {106, 170, 234}},
        {"contrast 100 acts as 99", 256, 100, 256, {169, 170, 171}, {106, 170, 234}},
        {"contrast -50", 256, -50, 256, {0, 255, 100}, {50, 230, 121}},
        {"contrast -100 flattens", 256, -100, 256, {0, 255, 100}, {170, 170, 170}},
        {"saturation 0 gives grey", 256, 0, 0, {30, 60, 90}, {60, 60, 60}},
        {"saturation 512 doubles the deviation", 256, 0, 512, {30, 60, 90}, {0, 60, 120}},
        {"saturation 512 clips", 256, 0, 512, {0, 100, 255}, {0, 82, 255}},
    };
    for (const Case& c : cases) {
        Bitmap bitmap = OnePixel(c.in);
        ApplyColorAdjust(bitmap, c.brightness, c.contrast, c.saturation);
        EXPECT_EQ(PixelOf(bitmap), c.out) << c.name;
    }
}

TEST(FrameEffectsTest, ColorAdjustWholeRange) {
    // The neutral values must hold for all 256 levels, and contrast -100 must flatten every one of
    // them to 170.
    Bitmap neutral = GreyRamp();
    ApplyColorAdjust(neutral, 256, 0, 256);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(PixelOf(neutral, i), (Bgr{i, i, i})) << i;

    Bitmap flat = GreyRamp();
    ApplyColorAdjust(flat, 256, -100, 256);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(PixelOf(flat, i), (Bgr{170, 170, 170})) << i;

    // Saturation 0 leaves each pixel's grey level, the third of its channels' sum, rounded
    // down: every sum of three bytes once.
    Bitmap sums(766, 1);
    for (int sum = 0; sum < 766; ++sum) {
        // Fills blue first, then green, then red: sum 600 is 255, 255, 90.
        const int b = std::min(sum, 255), g = std::min(sum - b, 255), r = sum - b - g;
        sums.Pixel(sum, 0)[0] = static_cast<uint8_t>(b);
        sums.Pixel(sum, 0)[1] = static_cast<uint8_t>(g);
        sums.Pixel(sum, 0)[2] = static_cast<uint8_t>(r);
    }
    ApplyColorAdjust(sums, 256, 0, 0);
    for (int sum = 0; sum < 766; ++sum)
        ASSERT_EQ(PixelOf(sums, sum), (Bgr{sum / 3, sum / 3, sum / 3})) << "sum " << sum;

    // With brightness and saturation away from neutral, contrast 100 must still act exactly as 99
    // on every level.
    Bitmap at99 = GreyRamp(), at100 = GreyRamp();
    ApplyColorAdjust(at99, 300, 99, 300);
    ApplyColorAdjust(at100, 300, 100, 300);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(PixelOf(at99, i), PixelOf(at100, i)) << i;
}

// In every listed case black and white stay put; exposure 128 lifts 128 to 208, and -128 takes 128
// to 0.
TEST(FrameEffectsTest, ExposureLevels) {
    struct Case {
        float exposure;
        int in, out;
    } cases[] = {
        {0, 0, 0},       {0, 77, 77},      {0, 255, 255},    {128, 0, 0},     {128, 128, 208},
        {128, 255, 255}, {64, 200, 229},   {512, 1, 8},      {-32, 200, 174}, {-64, 64, 10},
        {-128, 128, 0},  {-255, 254, 203}, {-255, 255, 255},
    };
    for (const Case& c : cases) {
        Bitmap bitmap = OnePixel({c.in, c.in, c.in});
        ApplyExposure(bitmap, c.exposure);
        EXPECT_EQ(PixelOf(bitmap), (Bgr{c.out, c.out, c.out}))
            << "exposure " << c.exposure << " level " << c.in;
    }
}

// Style 1 mixes as ((256 - alpha) * frame + alpha * picture) >> 8: at alpha 168, 100 and 200 give
// (8800 + 33600) >> 8 = 165. Style 2 and any other style multiply as frame * picture / 255: 200
// and 128 give 100.
TEST(FrameEffectsTest, BlendPixels) {
    struct Case {
        const char* name;
        int style, alpha;
        Bgr frame, picture, out;
    } cases[] = {
        {"alpha 0 keeps the frame", 1, 0, {10, 100, 250}, {200, 0, 30}, {10, 100, 250}},
        {"alpha 255 almost solid", 1, 255, {0, 100, 255}, {200, 200, 0}, {199, 199, 0}},
        {"alpha 168", 1, 168, {100, 100, 100}, {200, 0, 255}, {165, 34, 201}},
        {"multiply", 2, 168, {200, 255, 90}, {128, 0, 255}, {100, 0, 90}},
        {"white multiplies to nothing", 2, 0, {10, 128, 250}, {255, 255, 255}, {10, 128, 250}},
        {"white multiplies to nothing, any alpha",
         2,
         255,
         {10, 128, 250},
         {255, 255, 255},
         {10, 128, 250}},
        {"other styles multiply", 7, 168, {200, 255, 90}, {128, 0, 255}, {100, 0, 90}},
    };
    for (const Case& c : cases) {
        Bitmap frame = OnePixel(c.frame);
        BlendPicture(frame, OnePixel(c.picture), 0, 0, c.style, c.alpha);
        EXPECT_EQ(PixelOf(frame), c.out) << c.name;
    }
}

// Wide rows take the vector loops: every pair of frame and picture bytes gives the one-pixel
// arithmetic of both styles.
TEST(FrameEffectsTest, BlendOfEveryPairOfBytes) {
    // 86 rows of 768 bytes give 66048 positions, so k runs through all 65536 values of (picture
    // byte, frame byte) as its high and low bytes.
    Bitmap frame(256, 86), picture(256, 86);
    for (int y = 0; y < 86; ++y)
        for (int i = 0; i < 256 * 3; ++i) {
            const int k = y * 256 * 3 + i;
            frame.Row(y)[i] = static_cast<uint8_t>(k & 255);
            picture.Row(y)[i] = static_cast<uint8_t>((k >> 8) & 255);
        }
    // Multiply is tried at alpha 0 only, since the single-pixel cases show alpha does not change
    // it.
    for (const auto& [style, alpha] : {std::pair{1, 0}, {1, 1}, {1, 168}, {1, 255}, {2, 0}}) {
        Bitmap blended = frame;
        BlendPicture(blended, picture, 0, 0, style, alpha);
        for (int y = 0; y < 86; ++y)
            for (int i = 0; i < 256 * 3; ++i) {
                const int f = frame.Row(y)[i], p = picture.Row(y)[i];
                const int expected =
                    style == 1 ? ((256 - alpha) * f + alpha * p) >> 8 : f * p / 255;
                ASSERT_EQ(blended.Row(y)[i], expected) << "style " << style << " alpha " << alpha
                                                       << " frame " << f << " picture " << p;
            }
    }
}

// Each picture pixel is unique, so a misplaced or mis-clipped copy shows.
TEST(FrameEffectsTest, BlendClipsAtTheFrameEdges) {
    // Channel 0 is x and channel 1 is y, so every picture pixel is unique; channel 2 is fixed at
    // 200.
    Bitmap picture(30, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            uint8_t* p = picture.Pixel(x, y);
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = 200;
        }
    struct Case {
        const char* name;
        int x, y;
    } cases[] = {{"larger than the frame at (10, 10)", 10, 10},
                 {"left of and above the frame", -5, -7},
                 {"beyond the right edge", 20, 0},
                 {"beyond the bottom edge", 0, 15},
                 {"far away", 1 << 30, 1 << 30},
                 {"far before", -(1 << 30), 0}};
    // Offsets near the ends of int's range must leave the frame untouched.
    for (const Case& c : cases) {
        Bitmap frame(20, 15);
        BlendPicture(frame, picture, c.x, c.y, 1, 128);
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 20; ++x) {
                const int px = x - c.x, py = y - c.y;
                const bool covered = px >= 0 && px < 30 && py >= 0 && py < 30;
                // The frame starts black, so alpha 128 halves each picture channel: 200 becomes
                // 100.
                const Bgr expected =
                    covered ? Bgr{px * 128 >> 8, py * 128 >> 8, 100} : Bgr{0, 0, 0};
                ASSERT_EQ(PixelOf(frame, x, y), expected) << c.name << " at " << x << "," << y;
            }
    }
}

// The one-pass effects of a row give the two routines' pixels, whole or split into bands, and
// leave the frame alone where the record asks for nothing.
TEST(FrameEffectsTest, OnePassMatchesTheRoutinesInTurn) {
    // A fixed seed, so the noise is the same on each run.
    std::mt19937 random(3);
    Bitmap noise(640, 480);
    for (int y = 0; y < noise.Height(); ++y)
        for (int x = 0; x < noise.Width() * Bitmap::BytesPerPixel; ++x)
            noise.Row(y)[x] = static_cast<uint8_t>(random());
    struct Case {
        int brightness, contrast, saturation, exposure;
    } cases[] = {{300, 20, 320, 40}, {255, 0, 255, -80}, {100, -60, 0, 0}, {255, 0, 255, 0}};
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.brightness) + "/" + std::to_string(c.contrast) +
                                 "/" + std::to_string(c.saturation) + "/" +
                                 std::to_string(c.exposure);
        Bitmap expected = noise;
        // The reference runs each routine only when its values ask for it.
        if (ColorAdjustSet(c.brightness, c.contrast, c.saturation))
            ApplyColorAdjust(expected, c.brightness, c.contrast, c.saturation);
        if (c.exposure != 0)
            ApplyExposure(expected, static_cast<float>(c.exposure));
        const ColorEffects effects(c.brightness, c.contrast, c.saturation,
                                   static_cast<float>(c.exposure));
        Bitmap banded = noise;
        // 480 rows in bands of 97 leave a last band starting at 388 whose end, 485, lies past the
        // bitmap.
        for (int first = 0; first < banded.Height(); first += 97)
            effects.Apply(banded, first, first + 97);
        for (int y = 0; y < expected.Height(); ++y)
            ASSERT_EQ(std::memcmp(banded.Row(y), expected.Row(y), expected.Width() * 3), 0)
                << name << " row " << y;
        // Empty holds exactly for 255, 0, 255 and 0, the values the record asks nothing with.
        EXPECT_EQ(effects.Empty(),
                  c.brightness == 255 && c.contrast == 0 && c.saturation == 255 && c.exposure == 0);
    }
}

TEST(FrameEffectsTest, EmptyBitmapsAreLeftAlone) {
    // A default Bitmap has no pixels; neither routine nor a blend in either direction may change
    // anything.
    Bitmap empty;
    ApplyColorAdjust(empty, 300, 50, 300);
    ApplyExposure(empty, 100);
    Bitmap frame = OnePixel({1, 2, 3});
    BlendPicture(frame, empty, 0, 0, 1, 255);
    BlendPicture(empty, frame, 0, 0, 1, 255);
    EXPECT_EQ(PixelOf(frame), (Bgr{1, 2, 3}));
}

// The combined effects of a row on a table of colours (the extremes, the primaries, greys and
// mixed colours), against the results the effects gave before they were reworked for speed:
// each channel may move by one level at most. The sets push every stage into its limits:
// saturation and brightness at both ends, contrast flattening and steepening, exposure both
// ways.
TEST(FrameEffectsTest, ColourTableKeepsItsResults) {
    // Each Case's out array lists the results for these ten colours, in this order.
    const Bgr colours[] = {{0, 0, 0},     {255, 255, 255}, {255, 0, 0},   {0, 255, 0},
                           {0, 0, 255},   {1, 128, 254},   {200, 30, 90}, {128, 128, 128},
                           {254, 1, 127}, {60, 200, 250}};
    struct Case {
        int brightness, contrast, saturation;
        float exposure;
        Bgr out[10];
    } cases[] = {
        {300,
         20,
         320,
         40,
         {{0, 0, 0},
          {255, 255, 255},
          {255, 0, 0},
          {0, 255, 0},
          {0, 0, 255},
          {0, 180, 255},
          {255, 5, 128},
          {180, 180, 180},
          {255, 0, 179},
          {47, 250, 255}}},
        {512,
         0,
         512,
         0,
         {{0, 0, 0},
          {255, 255, 255},
          {255, 0, 0},
          {0, 255, 0},
          {0, 0, 255},
          {0, 255, 255},
          {255, 0, 147},
          {255, 255, 255},
          {255, 0, 253},
          {0, 255, 255}}},
        {0,
         -100,
         0,
         0,
         {{170, 170, 170},
          {170, 170, 170},
          {170, 170, 170},
          {170, 170, 170},
          {170, 170, 170},
          {170, 170, 170},
          {170, 170, 170},
          {170, 170, 170},
          {170, 170, 170},
          {170, 170, 170}}},
        {256,
         70,
         256,
         512,
         {{0, 0, 0},
          {255, 255, 255},
          {255, 0, 0},
          {0, 255, 0},
          {0, 0, 255},
          {0, 239, 255},
          {255, 0, 0},
          {239, 239, 239},
          {255, 0, 237},
          {0, 255, 255}}},
        {200,
         -30,
         380,
         -40,
         {{8, 8, 8},
          {160, 160, 160},
          {160, 8, 8},
          {8, 160, 8},
          {8, 8, 160},
          {8, 64, 160},
          {152, 8, 40},
          {64, 64, 64},
          {160, 8, 64},
          {10, 124, 160}}},
        {255,
         0,
         255,
         -255,
         {{0, 0, 0},
          {255, 255, 255},
          {255, 0, 0},
          {0, 255, 0},
          {0, 0, 255},
          {0, 0, 203},
          {0, 0, 0},
          {0, 0, 0},
          {203, 0, 0},
          {0, 0, 11}}},
        {400,
         60,
         0,
         200,
         {{0, 0, 0},
          {255, 255, 255},
          {213, 213, 213},
          {213, 213, 213},
          {213, 213, 213},
          {252, 252, 252},
          {241, 241, 241},
          {252, 252, 252},
          {252, 252, 252},
          {255, 255, 255}}},
    };
    // Seventy pixels hold each colour seven times, enough for a vector loop to take some of them.
    for (const Case& c : cases) {
        const ColorEffects effects(c.brightness, c.contrast, c.saturation, c.exposure);
        // All colours in one row, wide enough for any vector loop, and each one alone.
        Bitmap row(10 * 7, 1);
        for (int i = 0; i < 10 * 7; ++i)
            for (int ch = 0; ch < 3; ++ch)
                row.Pixel(i, 0)[ch] = static_cast<uint8_t>(colours[i % 10][ch]);
        effects.Apply(row, 0, 1);
        for (int i = 0; i < 10 * 7; ++i) {
            Bitmap single = OnePixel(colours[i % 10]);
            effects.Apply(single, 0, 1);
            // The row and the lone pixel are each held to the table within one level per channel.
            for (const Bgr& got : {PixelOf(row, i), PixelOf(single)})
                for (int ch = 0; ch < 3; ++ch)
                    EXPECT_LE(std::abs(got[ch] - c.out[i % 10][ch]), 1)
                        << "brightness " << c.brightness << ", contrast " << c.contrast
                        << ", saturation " << c.saturation << ", exposure " << c.exposure
                        << ": colour " << i % 10 << " channel " << ch;
        }
    }
}

namespace {

// A bitmap's pixels rearranged as channel rows ([row][channel][x]) and back.
using Channels = std::vector<std::array<std::vector<uint8_t>, 3>>;

// Splits each row into three planes, one per channel, in the layout ApplyChannels takes.
Channels ChannelsOf(const Bitmap& bitmap) {
    Channels rows(bitmap.Height());
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int c = 0; c < 3; ++c)
            for (int x = 0; x < bitmap.Width(); ++x) rows[y][c].push_back(bitmap.Pixel(x, y)[c]);
    return rows;
}

// The inverse of ChannelsOf, taking the width from the first row's first plane, so rows must not
// be empty.
Bitmap BitmapOf(const Channels& rows) {
    Bitmap bitmap(static_cast<int>(rows[0][0].size()), static_cast<int>(rows.size()));
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int c = 0; c < 3; ++c)
            for (int x = 0; x < bitmap.Width(); ++x) bitmap.Pixel(x, y)[c] = rows[y][c][x];
    return bitmap;
}

}  // namespace

// Long rows go through the vector loops where the processor has them, single pixels through
// the table loops, both as 24-bit pixels and as channel rows: all must give the same bytes for
// any pixel and any values, with every set of loops this processor can take.
TEST(FrameEffectsTest, LongRowsMatchSinglePixels) {
    // Seed 3 again, so the noise rows repeat from run to run.
    std::mt19937 random(3);
    // Rows of noise, then smooth rows as pictures mostly have (slow ramps, flat runs with a jump
    // now and then, levels near black and near white), whose vectors the table loops may take
    // along a shorter road.
    Bitmap noise(333, 8);
    // Rows 0 to 3 are noise; 333 pixels is odd, so no vector width divides a row and every loop
    // leaves a tail.
    for (int y = 0; y < 4; ++y)
        for (int i = 0; i < noise.Width() * 3; ++i)
            noise.Row(y)[i] = static_cast<uint8_t>(random());
    // Row 4 is a slow ramp, row 5 flat runs that jump every 40 pixels, row 6 levels 0 to 8 and row
    // 7 levels 247 to 255.
    for (int x = 0; x < noise.Width(); ++x) {
        for (int c = 0; c < 3; ++c) {
            noise.Pixel(x, 4)[c] = static_cast<uint8_t>((x / 2 + 60 * c) % 256);
            noise.Pixel(x, 5)[c] = static_cast<uint8_t>(x / 40 % 2 ? 200 - 30 * c : 20 + 30 * c);
            noise.Pixel(x, 6)[c] = static_cast<uint8_t>(random() % 9);
            noise.Pixel(x, 7)[c] = static_cast<uint8_t>(247 + random() % 9);
        }
    }
    // The sets cover both ends of each value, the neutral 256 values, the defaults with exposure,
    // and odd values between.
    struct Values {
        int brightness, contrast, saturation;
        float exposure;
    } sets[] = {{300, 20, 320, 40}, {512, 0, 512, 0},    {0, -100, 0, 0},  {255, 0, 255, 77},
                {256, 99, 1, -255}, {37, -12, 500, 512}, {256, 0, 256, 0}, {255, 0, 255, -20}};
    // The check runs once for each set of loops this processor can take.
    fixtures::ForEachWideLoops([&] {
        for (const Values& v : sets) {
            const ColorEffects effects(v.brightness, v.contrast, v.saturation, v.exposure);
            Bitmap rows = noise;
            // The whole bitmap is done in one band.
            effects.Apply(rows, 0, rows.Height());
            Channels channels = ChannelsOf(noise);
            // Each row's three planes and its width go through ApplyChannels.
            for (auto& row : channels)
                effects.ApplyChannels(
                    {{row[0].data(), row[1].data(), row[2].data()}, noise.Width()});
            const Bitmap fromChannels = BitmapOf(channels);
            for (int y = 0; y < noise.Height(); ++y)
                for (int x = 0; x < noise.Width(); ++x) {
                    // Each pixel alone is the reference; unlike the colour table, both roads must
                    // match it byte for byte.
                    Bitmap single = OnePixel(PixelOf(noise, x, y));
                    effects.Apply(single, 0, 1);
                    for (const Bitmap* road : {static_cast<const Bitmap*>(&rows), &fromChannels})
                        ASSERT_EQ(PixelOf(*road, x, y), PixelOf(single))
                            << "brightness " << v.brightness << ", contrast " << v.contrast
                            << ", saturation " << v.saturation << ", exposure " << v.exposure
                            << " at " << x << "," << y << (road == &rows ? "" : " as channels");
                }
        }
    });
}
