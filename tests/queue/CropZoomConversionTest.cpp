// Every crop a row can hold, under every zoom and with profiles of each kind (MPEG-4, H.264,
// today's fitted sizes, a fixed-size MPEG-2 disc picture), converts, and the output shows the
// kept part of the picture where the zoom puts it: read back, the frame counter of the kept part
// reads in that rectangle, and a letterbox's or centred picture's bands are black.

#include "common/Settings.h"
#include "engine/base/FFmpegLoader.h"
#include "engine/base/FileNames.h"
#include "engine/base/LibraryHandles.h"
#include "profiles/ProfileTable.h"
#include "queue/ConversionList.h"
#include "support/MediaFixtures.h"
#include "support/ProgramFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

using namespace kavel;

namespace {

// The source: 240 x 180 with black bars of 24 rows above and below the counter, as a
// letterboxed recording has them.
constexpr int kWidth = 240;
constexpr int kHeight = 180;
constexpr int kBar = 24;

struct Box {
    double X = 0, Y = 0, W = 0, H = 0;
};

struct CropCase {
    const char* Name;
    int Up, Down, Left, Right;
};

constexpr CropCase kCrops[] = {
    {"none", 0, 0, 0, 0},
    {"top-and-bottom", kBar, kBar, 0, 0},
    {"left-and-right", 0, 0, 40, 40},
    {"one-side", kBar, 0, 0, 0},
    {"all-four", kBar, kBar, 20, 20},
    {"odd", 23, 25, 13, 7},
};

struct ProfileCase {
    int Code;
    int FrameWidth, FrameHeight;  // 0: a size fitted to the kept part
};

constexpr ProfileCase kProfiles[] = {
    {0, 320, 240},    // iPod MPEG-4
    {1, 320, 240},    // iPod H.264
    {601, 0, 0},      // today's H.264, fitted into 1280 x 720
    {401, 720, 480},  // MPEG-2 for a DVD
};

const char* const kZooms[] = {"full", "lbox", "pan", "center"};

// The first picture of a file's first video stream as 8-bit grey.
struct GreyPicture {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Pixels;
    int At(int x, int y) const { return Pixels[size_t(y) * size_t(Width) + size_t(x)]; }
};

GreyPicture FirstPicture(const std::string& path) {
    GreyPicture grey;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return grey;
    InputFormatPtr input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return grey;
    const AVCodec* codec = nullptr;
    const int video = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (video < 0)
        return grey;
    CodecContextPtr decoder(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(decoder.get(), input->streams[video]->codecpar);
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return grey;
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    bool got = false;
    while (!got && av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == video && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
            got = avcodec_receive_frame(decoder.get(), frame.get()) >= 0;
        av_packet_unref(packet.get());
    }
    if (!got) {
        avcodec_send_packet(decoder.get(), nullptr);
        got = avcodec_receive_frame(decoder.get(), frame.get()) >= 0;
    }
    if (!got)
        return grey;
    grey.Width = frame->width;
    grey.Height = frame->height;
    grey.Pixels.resize(size_t(grey.Width) * size_t(grey.Height));
    const SwsContextPtr scaler(
        sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                       frame->height, AV_PIX_FMT_GRAY8, SWS_POINT, nullptr, nullptr, nullptr));
    uint8_t* planes[] = {grey.Pixels.data()};
    const int strides[] = {grey.Width};
    sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
    return grey;
}

// Where the kept part lands in an output frame of width x height under the zoom, and the part
// of the source (in source pixels) that shows there.
struct Placement {
    Box Frame;
    Box Shown;
};

Placement Place(const char* zoom, const Box& kept, int width, int height) {
    const std::string z = zoom;
    Placement p{{0, 0, double(width), double(height)}, kept};
    const double fit = std::min(width / kept.W, height / kept.H);
    if (z == "lbox" || (z == "center" && fit < 1)) {
        p.Frame.W = kept.W * fit;
        p.Frame.H = kept.H * fit;
    } else if (z == "center") {
        p.Frame.W = kept.W;
        p.Frame.H = kept.H;
    } else if (z == "pan") {
        const double shape = double(width) / height;
        if (kept.W / kept.H > shape) {
            p.Shown.W = kept.H * shape;
            p.Shown.X += (kept.W - p.Shown.W) / 2;
        } else {
            p.Shown.H = kept.W / shape;
            p.Shown.Y += (kept.H - p.Shown.H) / 2;
        }
    }
    p.Frame.X = (width - p.Frame.W) / 2;
    p.Frame.Y = (height - p.Frame.H) / 2;
    return p;
}

// The counter's geometry: the part of the counter's area (between the bars) that shows, and
// the rectangle of the output it shows in.
fixtures::CounterGeometry CounterIn(const Placement& p) {
    const Box counter{0, kBar, kWidth, kHeight - 2.0 * kBar};
    const double left = std::max(p.Shown.X, counter.X);
    const double top = std::max(p.Shown.Y, counter.Y);
    const double right = std::min(p.Shown.X + p.Shown.W, counter.X + counter.W);
    const double bottom = std::min(p.Shown.Y + p.Shown.H, counter.Y + counter.H);
    const double scaleX = p.Frame.W / p.Shown.W, scaleY = p.Frame.H / p.Shown.H;
    fixtures::CounterGeometry g;
    g.SourceLeft = (left - counter.X) / counter.W;
    g.SourceRight = (right - counter.X) / counter.W;
    g.SourceTop = (top - counter.Y) / counter.H;
    g.SourceBottom = (bottom - counter.Y) / counter.H;
    g.PictureX = int(std::lround(p.Frame.X + (left - p.Shown.X) * scaleX));
    g.PictureY = int(std::lround(p.Frame.Y + (top - p.Shown.Y) * scaleY));
    g.PictureWidth = int(std::lround((right - left) * scaleX));
    g.PictureHeight = int(std::lround((bottom - top) * scaleY));
    return g;
}

class CropZoomConversionTest : public testing::Test, protected test::ProgramFixture {
protected:
    void SetUp() override { ASSERT_TRUE(LoadLibraries(EngineLibraries)) << LastLoadError(); }

    // One row per crop case, each with a source of its own (the list holds a file once).
    void AddRows() {
        list_.Clear();
        for (const CropCase& crop : kCrops) {
            list_.Add({QString::fromStdString(
                fixtures::MakeMedia({.FileStem = std::string("crop-") + crop.Name,
                                     .Seconds = 0.2,
                                     .Width = kWidth,
                                     .Height = kHeight,
                                     .GopSize = 1,
                                     .BarTop = kBar,
                                     .BarBottom = kBar}))});
            FilesRecord& record = list_.Row(list_.Count() - 1).Record;
            record.CropTop = crop.Up;
            record.CropBottom = crop.Down;
            record.CropLeft = crop.Left;
            record.CropRight = crop.Right;
        }
        ASSERT_EQ(list_.Count(), int(std::size(kCrops)));
    }
};

TEST_F(CropZoomConversionTest, EveryCropUnderEveryZoomShowsTheKeptPartInTheZoomsFrame) {
    for (const ProfileCase& profile : kProfiles) {
        settings_.SetFormat(QString::number(profile.Code),
                            QString::fromLatin1(FindProfile(profile.Code)->Name));
        for (const char* zoom : kZooms) {
            AddRows();
            const std::string messages = Convert(QString::fromLatin1(zoom));
            for (int row = 0; row < list_.Count(); ++row) {
                const CropCase& crop = kCrops[row];
                SCOPED_TRACE(testing::Message() << "profile " << profile.Code << ", zoom " << zoom
                                                << ", crop " << crop.Name);
                ASSERT_EQ(list_.Row(row).Progress, "100%")
                    << list_.Row(row).FailReason.toStdString() << messages;
                const std::string output = list_.Row(row).Record.DestFile.toStdString();
                const GreyPicture picture = FirstPicture(output);
                ASSERT_GT(picture.Width, 0);
                if (profile.FrameWidth > 0) {
                    EXPECT_EQ(picture.Width, profile.FrameWidth);
                    EXPECT_EQ(picture.Height, profile.FrameHeight);
                }
                const Box kept{double(crop.Left), double(crop.Up),
                               double(kWidth - crop.Left - crop.Right),
                               double(kHeight - crop.Up - crop.Down)};
                const Placement placed = Place(zoom, kept, picture.Width, picture.Height);
                const fixtures::DecodedVideo video =
                    fixtures::DecodeVideo(output, CounterIn(placed));
                ASSERT_FALSE(video.Counters.empty());
                EXPECT_EQ(video.Counters.front(), 0);
                EXPECT_EQ(std::count(video.Counters.begin(), video.Counters.end(), -1), 0);
                // The bands beside a letterboxed or centred picture are black.
                const Box& frame = placed.Frame;
                if (frame.X >= 4) {
                    EXPECT_LT(picture.At(int(frame.X / 2), picture.Height / 2), 40);
                }
                if (frame.Y >= 4) {
                    EXPECT_LT(picture.At(picture.Width / 2, int(frame.Y / 2)), 40);
                }
            }
        }
    }
}

}  // namespace
