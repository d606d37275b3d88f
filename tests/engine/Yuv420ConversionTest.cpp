#include "engine/picture/Yuv420Conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <utility>

#include "engine/picture/BytePermutes.h"
#include "engine/picture/FrameConverter.h"
#include "support/Frames.h"
#include "support/WideLoops.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace kavel {
namespace {

using fixtures::ForEachWideLoops;
using fixtures::NewFrame;

int PlaneWidth(const AVFrame& frame, int plane) {
    const int shift =
        plane == 0 ? 0 : av_pix_fmt_desc_get(AVPixelFormat(frame.format))->log2_chroma_w;
    return -((-frame.width) >> shift);
}
int PlaneHeight(const AVFrame& frame, int plane) {
    const int shift =
        plane == 0 ? 0 : av_pix_fmt_desc_get(AVPixelFormat(frame.format))->log2_chroma_h;
    return -((-frame.height) >> shift);
}

void FillRandom(AVFrame& frame, std::mt19937& random) {
    for (int plane = 0; plane < 3; ++plane)
        for (int y = 0; y < PlaneHeight(frame, plane); ++y)
            for (int x = 0; x < PlaneWidth(frame, plane); ++x)
                frame.data[plane][y * frame.linesize[plane] + x] = static_cast<uint8_t>(random());
}

void FillRandom(Bitmap& bitmap, std::mt19937& random) {
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width() * Bitmap::BytesPerPixel; ++x)
            bitmap.Row(y)[x] = static_cast<uint8_t>(random());
}

bool SamePlanes(const AVFrame& a, const AVFrame& b) {
    for (int plane = 0; plane < 3; ++plane)
        for (int y = 0; y < PlaneHeight(a, plane); ++y)
            if (std::memcmp(a.data[plane] + y * a.linesize[plane],
                            b.data[plane] + y * b.linesize[plane], PlaneWidth(a, plane)) != 0)
                return false;
    return true;
}

bool SamePixels(const Bitmap& a, const Bitmap& b) {
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.Row(y), b.Row(y), a.Width() * Bitmap::BytesPerPixel) != 0)
            return false;
    return true;
}

// The rows of a bitmap as rows of channels, two at a time, as the drawing holds them.
struct ChannelPair {
    std::vector<uint8_t> bytes;
    ChannelRow rows[2];
    explicit ChannelPair(int width) : bytes(6 * static_cast<size_t>(width)) {
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < 3; ++c) rows[r].Channel[c] = bytes.data() + (3 * r + c) * width;
            rows[r].Count = width;
        }
    }
};

// The vector loops must give the plain loops' bytes at every size, the edges included (odd
// widths and heights, widths just below and above the pixels of each vector loop, rows without
// padding), for every matrix, between samples and 24-bit pixels and between samples and rows
// of channels, with every set of loops this processor can take.
TEST(Yuv420ConversionTest, VectorLoopsMatchThePlainOnes) {
    std::mt19937 random(7);
    ForEachWideLoops([&] {
        for (int width : {1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 200, 641})
            for (int height : {1, 2, 3, 17})
                for (bool full : {false, true})
                    for (int matrix : {SWS_CS_ITU601, SWS_CS_ITU709, SWS_CS_BT2020}) {
                        const Yuv420Conversion conversion(full, sws_getCoefficients(matrix));
                        const std::string name =
                            std::to_string(width) + "x" + std::to_string(height) +
                            (full ? " full" : " limited") + " matrix " + std::to_string(matrix);
                        FramePtr frame = NewFrame(width, height);
                        FillRandom(*frame, random);
                        Bitmap fast(width, height), plain(width, height);
                        conversion.ToBitmapRows(*frame, fast, 0, height);
                        conversion.ToBitmapRowsPlain(*frame, plain, 0, height);
                        EXPECT_TRUE(SamePixels(fast, plain)) << "to RGB " << name;

                        ChannelPair pair(width);
                        for (int y = 0; y < height; y += 2) {
                            const int count = std::min(2, height - y);
                            conversion.ToChannelRows(*frame, y, pair.rows[0],
                                                     count == 2 ? &pair.rows[1] : nullptr);
                            for (int r = 0; r < count; ++r)
                                for (int x = 0; x < width; ++x)
                                    for (int c = 0; c < 3; ++c)
                                        ASSERT_EQ(pair.rows[r].Channel[c][x],
                                                  plain.Pixel(x, y + r)[c])
                                            << "to channels " << name << " at " << x << ","
                                            << y + r;
                        }

                        FillRandom(fast, random);
                        FramePtr fastFrame = NewFrame(width, height);
                        FramePtr plainFrame = NewFrame(width, height);
                        FramePtr channelFrame = NewFrame(width, height);
                        conversion.FromBitmapRows(fast, *fastFrame, 0, height);
                        conversion.FromBitmapRowsPlain(fast, *plainFrame, 0, height);
                        EXPECT_TRUE(SamePlanes(*fastFrame, *plainFrame)) << "from RGB " << name;
                        for (int y = 0; y < height; y += 2) {
                            const int count = std::min(2, height - y);
                            for (int r = 0; r < count; ++r)
                                for (int x = 0; x < width; ++x)
                                    for (int c = 0; c < 3; ++c)
                                        pair.rows[r].Channel[c][x] = fast.Pixel(x, y + r)[c];
                            conversion.FromChannelRows(pair.rows[0],
                                                       count == 2 ? &pair.rows[1] : nullptr,
                                                       *channelFrame, y);
                        }
                        EXPECT_TRUE(SamePlanes(*channelFrame, *plainFrame))
                            << "from channels " << name;
                    }
    });
}

// Flat colours against the scaler's exact conversion: the same samples from RGB but for a
// rare rounding step, and back to the colour within the one step that 8-bit samples lose. The
// matrices and ranges are the ones the frame asks for.
TEST(Yuv420ConversionTest, AgreesWithTheScalerOnFlatColors) {
    int offByOne = 0;
    const uint8_t colors[][3] = {{0, 0, 255}, {0, 255, 0},     {255, 0, 0},    {255, 255, 255},
                                 {0, 0, 0},   {128, 128, 128}, {30, 140, 250}, {200, 60, 90}};
    for (bool full : {false, true})
        for (AVColorSpace space : {AVCOL_SPC_BT470BG, AVCOL_SPC_BT709}) {
            const int* coefficients = sws_getCoefficients(space);
            const Yuv420Conversion conversion(full, coefficients);
            SwsContextPtr scaler(sws_getContext(16, 16, AV_PIX_FMT_BGR24, 16, 16,
                                                AV_PIX_FMT_YUV420P, SWS_BICUBIC | SWS_ACCURATE_RND,
                                                nullptr, nullptr, nullptr));
            ASSERT_TRUE(scaler);
            int* inverse = nullptr;
            int* table = nullptr;
            int sourceRange = 0, destinationRange = 0, brightness = 0, contrast = 0, saturation = 0;
            sws_getColorspaceDetails(scaler.get(), &inverse, &sourceRange, &table,
                                     &destinationRange, &brightness, &contrast, &saturation);
            sws_setColorspaceDetails(scaler.get(), inverse, sourceRange, coefficients, full ? 1 : 0,
                                     brightness, contrast, saturation);
            for (const auto& color : colors) {
                const std::string name = std::string(full ? "full" : "limited") + " space " +
                                         std::to_string(space) + " color " +
                                         std::to_string(color[0]) + "," + std::to_string(color[1]) +
                                         "," + std::to_string(color[2]);
                Bitmap bitmap(16, 16);
                for (int y = 0; y < 16; ++y)
                    for (int x = 0; x < 16; ++x) std::memcpy(bitmap.Pixel(x, y), color, 3);
                FramePtr own = NewFrame(16, 16);
                FramePtr reference = NewFrame(16, 16);
                conversion.FromBitmapRows(bitmap, *own, 0, 16);
                const uint8_t* source[4] = {bitmap.Data(), nullptr, nullptr, nullptr};
                const int stride[4] = {bitmap.Stride(), 0, 0, 0};
                sws_scale(scaler.get(), source, stride, 0, 16, reference->data,
                          reference->linesize);
                for (int plane = 0; plane < 3; ++plane) {
                    EXPECT_NEAR(own->data[plane][0], reference->data[plane][0], 1)
                        << name << " plane " << plane;
                    offByOne += own->data[plane][0] != reference->data[plane][0];
                }

                Bitmap back(16, 16);
                conversion.ToBitmapRows(*reference, back, 0, 16);
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(back.Pixel(8, 8)[c], color[c], 1) << name << " channel " << c;
            }
        }
    EXPECT_LE(offByOne, 3) << "of 96 samples";
}

// A frame large enough to be split into bands converts to the same pixels as one pass, both
// ways, with an odd height so the last band ends on a row without a partner.
TEST(Yuv420ConversionTest, BandsGiveTheSamePictureAsOnePass) {
    std::mt19937 random(11);
    FramePtr frame = NewFrame(1281, 723);
    FillRandom(*frame, random);
    const Yuv420Conversion conversion(false, sws_getCoefficients(SWS_CS_DEFAULT));
    FrameConverter converter;
    Bitmap banded, whole(1281, 723);
    ASSERT_TRUE(converter.ToBitmap(*frame, banded));
    conversion.ToBitmapRowsPlain(*frame, whole, 0, 723);
    EXPECT_TRUE(SamePixels(banded, whole));

    FillRandom(whole, random);
    FramePtr bandedFrame = NewFrame(1281, 723);
    FramePtr wholeFrame = NewFrame(1281, 723);
    ASSERT_TRUE(converter.FromBitmap(whole, *bandedFrame));
    conversion.FromBitmapRowsPlain(whole, *wholeFrame, 0, 723);
    EXPECT_TRUE(SamePlanes(*bandedFrame, *wholeFrame));
}

}  // namespace
}  // namespace kavel

namespace kavel {
namespace {

// A drawing that marks what it was given: the first step paints its area (as clipped by the
// picture) a flat colour, every row is inverted, the last step swaps the channels of its area.
struct MarkingDrawing {
    PictureArea first{-5, -3, 33, 17};
    PictureArea last{1270, 700, 1300, 800};  // over the right and bottom edges

    static void Visit(Bitmap& bitmap, const PictureArea& area,
                      const std::function<void(uint8_t*)>& pixel) {
        for (int y = std::max(area.Top, 0); y < std::min(area.Bottom, bitmap.Height()); ++y)
            for (int x = std::max(area.Left, 0); x < std::min(area.Right, bitmap.Width()); ++x)
                pixel(bitmap.Pixel(x, y));
    }
    // The rows' step as 24-bit pixels only, or also as channels, which the drawing may take
    // instead (counting the rows it was given), and with that the areas' steps as channels too.
    enum class Rows { None, Pixels, Channels, ChannelsDrawn };
    // The part of area in row y of a picture as wide as row.
    static void VisitRow(const ChannelRow& row, int y, const PictureArea& area,
                         const std::function<void(uint8_t&, uint8_t&, uint8_t&)>& pixel) {
        if (y < area.Top || y >= area.Bottom)
            return;
        for (int x = std::max(area.Left, 0); x < std::min(area.Right, row.Count); ++x)
            pixel(row.Channel[0][x], row.Channel[1][x], row.Channel[2][x]);
    }
    PictureDrawing Make(Rows rows, std::atomic<int>* channelRows = nullptr) const {
        PictureDrawing drawing;
        drawing.FirstAreas = {first};
        drawing.DrawFirst = [this](Bitmap& b) {
            Visit(b, first, [](uint8_t* p) { p[0] = 10, p[1] = 200, p[2] = 90; });
        };
        if (rows != Rows::None)
            drawing.EveryRow = [](Bitmap& b, int firstRow, int endRow) {
                for (int y = firstRow; y < endRow; ++y)
                    for (int i = 0; i < b.Width() * Bitmap::BytesPerPixel; ++i)
                        b.Row(y)[i] = static_cast<uint8_t>(255 - b.Row(y)[i]);
            };
        if (rows == Rows::ChannelsDrawn) {
            drawing.FirstRowChannels = [this](int y, const ChannelRow& row) {
                VisitRow(row, y, first,
                         [](uint8_t& b, uint8_t& g, uint8_t& r) { b = 10, g = 200, r = 90; });
            };
            drawing.LastRowChannels = [this](int y, const ChannelRow& row) {
                VisitRow(row, y, last, [](uint8_t& b, uint8_t&, uint8_t& r) { std::swap(b, r); });
            };
        }
        if (rows == Rows::Channels || rows == Rows::ChannelsDrawn)
            drawing.EveryRowChannels = [channelRows](const ChannelRow& row) {
                for (uint8_t* channel : row.Channel)
                    for (int x = 0; x < row.Count; ++x)
                        channel[x] = static_cast<uint8_t>(255 - channel[x]);
                if (channelRows)
                    ++*channelRows;
            };
        drawing.LastAreas = {last};
        drawing.DrawLast = [this](Bitmap& b) {
            Visit(b, last, [](uint8_t* p) { std::swap(p[0], p[2]); });
        };
        return drawing;
    }
};

// The old road: the whole frame to 24-bit, the steps in order, the whole frame back.
FramePtr WholeRoad(const AVFrame& source, const PictureDrawing& drawing) {
    FramePtr frame(av_frame_clone(&source));
    av_frame_make_writable(frame.get());
    FrameConverter converter;
    Bitmap bitmap;
    EXPECT_TRUE(converter.ToBitmap(*frame, bitmap));
    if (drawing.DrawFirst)
        drawing.DrawFirst(bitmap);
    if (drawing.EveryRow)
        drawing.EveryRow(bitmap, 0, bitmap.Height());
    if (drawing.DrawLast)
        drawing.DrawLast(bitmap);
    EXPECT_TRUE(converter.FromBitmap(bitmap, *frame));
    return frame;
}

// With a step on every row the result is the old road's, to the byte, whether the rows go as
// 24-bit pixels or as channels, with the areas' steps on the bitmap or on the channels; without,
// the samples of the 2x2 blocks the areas touch are the old road's and every other sample keeps its
// value (random samples lie partly outside what RGB can hold, so a trip through it would show). Odd
// sizes and areas over the edges; a small 4:2:0 frame drawn in place, with rows shorter than a wide
// vector and a last row alone; a 4:4:4 frame takes the scaler's road. With every set of loops
// this processor can take.
TEST(FrameConverterDrawTest, ConvertsOnlyWhatTheDrawingChanges) {
    ForEachWideLoops([&] {
        using Rows = MarkingDrawing::Rows;
        std::mt19937 random(5);
        FramePtr source = NewFrame(1281, 723);
        FillRandom(*source, random);
        FramePtr original = NewFrame(1281, 723);
        av_frame_copy(original.get(), source.get());
        const MarkingDrawing marking;
        FrameConverter converter;  // one for all: each call must stand on its own
        Bitmap bitmap;
        const int channelRowsExpected = ActiveWideLoops() >= WideLoops::Sse41 ? 723 : 0;

        for (const Rows rows : {Rows::Pixels, Rows::Channels, Rows::ChannelsDrawn, Rows::None}) {
            std::atomic<int> channelRows{0};
            const PictureDrawing drawing = marking.Make(rows, &channelRows);
            FramePtr frame(av_frame_clone(source.get()));
            ASSERT_TRUE(converter.Draw(*frame, bitmap, drawing));
            EXPECT_TRUE(SamePlanes(*source, *original)) << "a shared frame is copied first";
            FramePtr whole = WholeRoad(*source, drawing);
            if (rows != Rows::None) {
                EXPECT_TRUE(SamePlanes(*frame, *whole)) << static_cast<int>(rows);
                EXPECT_EQ(channelRows, rows == Rows::Pixels ? 0 : channelRowsExpected);
                continue;
            }
            auto touched = [&](int x, int y) {  // block coordinates
                for (const PictureArea& a : {marking.first, marking.last})
                    if (2 * x + 1 >= a.Left && 2 * x < a.Right && 2 * y + 1 >= a.Top &&
                        2 * y < a.Bottom)
                        return true;
                return false;
            };
            int kept = 0, drawn = 0;
            for (int plane = 0; plane < 3; ++plane)
                for (int y = 0; y < PlaneHeight(*frame, plane); ++y)
                    for (int x = 0; x < PlaneWidth(*frame, plane); ++x) {
                        const bool inside = plane == 0 ? touched(x / 2, y / 2) : touched(x, y);
                        const AVFrame& expected = inside ? *whole : *source;
                        ASSERT_EQ(frame->data[plane][y * frame->linesize[plane] + x],
                                  expected.data[plane][y * expected.linesize[plane] + x])
                            << "plane " << plane << " at " << x << "," << y;
                        ++(inside ? drawn : kept);
                    }
            EXPECT_GT(drawn, 600);
            EXPECT_GT(kept, 1000000);
        }

        MarkingDrawing small;
        small.first = {-4, 60, 10, 80};
        small.last = {90, -2, 120, 5};
        for (const Rows rows : {Rows::Channels, Rows::ChannelsDrawn})
            for (const AVPixelFormat format : {AV_PIX_FMT_YUV444P, AV_PIX_FMT_YUV420P}) {
                FramePtr frame = NewFrame(99, 67, format);
                FillRandom(*frame, random);
                FramePtr whole = WholeRoad(*frame, small.Make(rows));
                ASSERT_TRUE(converter.Draw(*frame, bitmap, small.Make(rows)));
                EXPECT_TRUE(SamePlanes(*frame, *whole)) << av_get_pix_fmt_name(format);
            }
    });
}

}  // namespace
}  // namespace kavel
