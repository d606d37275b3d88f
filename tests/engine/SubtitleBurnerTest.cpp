#include "engine/transcoder/SubtitleBurner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "support/Frames.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace kavel {
namespace {

// A decoded picture subtitle event: one white rectangle on a DVD canvas (720 x 480), shown from
// the packet's time for shownMs (UINT32_MAX: until the next event); no rectangle only clears.
struct Event {
    int X = 0, Y = 0, Width = 0, Height = 0;
    uint32_t ShownMs = UINT32_MAX;
};

void AddEvent(SubtitleBurner& burner, const Event& event, int64_t start) {
    std::vector<uint8_t> indices(size_t(event.Width) * size_t(event.Height), 1);
    uint32_t palette[2] = {0x00000000, 0xffffffff};
    AVSubtitleRect rect{};
    rect.type = SUBTITLE_BITMAP;
    rect.x = event.X;
    rect.y = event.Y;
    rect.w = event.Width;
    rect.h = event.Height;
    rect.nb_colors = 2;
    rect.data[0] = indices.data();
    rect.linesize[0] = event.Width;
    rect.data[1] = reinterpret_cast<uint8_t*>(palette);
    AVSubtitleRect* rects[] = {&rect};
    AVSubtitle subtitle{};
    subtitle.num_rects = event.Width > 0 ? 1 : 0;
    subtitle.rects = rects;
    subtitle.end_display_time = event.ShownMs;
    burner.Add(subtitle, start);
}

// Where a dark 360 x 240 picture (half the canvas each way) came out white after the burner drew
// into it at pts.
struct Drawn {
    bool Any = false;
    PictureArea Bounds{1 << 20, 1 << 20, -1, -1};
};

Drawn DrawAt(SubtitleBurner& burner, int64_t pts, const PictureArea& kept) {
    FramePtr frame = fixtures::NewFrame(360, 240);
    for (int plane = 0; plane < 3; ++plane)
        for (int y = 0; y < (plane ? 120 : 240); ++y)
            std::memset(frame->data[plane] + y * frame->linesize[plane], plane ? 128 : 40,
                        plane ? 180 : 360);
    burner.Draw(*frame, pts, kept);
    Drawn drawn;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 360; ++x)
            if (frame->data[0][y * frame->linesize[0] + x] > 200) {
                drawn.Any = true;
                drawn.Bounds = {std::min(drawn.Bounds.Left, x), std::min(drawn.Bounds.Top, y),
                                std::max(drawn.Bounds.Right, x + 1),
                                std::max(drawn.Bounds.Bottom, y + 1)};
            }
    return drawn;
}

// Events are drawn while shown, scaled from their canvas, ended by their time or by the next
// event, and moved into the part of the picture a crop keeps.
TEST(SubtitleBurnerTest, DrawsEachEventWhileShownWhereItStands) {
    SubtitleBurner burner;
    burner.SetCanvas(720, 480);
    AddEvent(burner, {260, 400, 200, 40, 2000}, 1'000'000);  // 1 s to 3 s, bottom middle
    AddEvent(burner, {100, 20, 100, 20}, 2'000'000);         // from 2 s until the next one
    AddEvent(burner, {}, 4'000'000);                         // clears at 4 s
    const PictureArea whole{0, 0, 360, 240};
    struct Case {
        const char* Name;
        int64_t Pts;
        PictureArea Kept;
        bool Shown;
        PictureArea Where;
    };
    const Case cases[] = {
        {"before the first", 500'000, whole, false, {}},
        {"the first, at half the canvas's scale", 1'500'000, whole, true, {130, 200, 230, 220}},
        {"the first above a cropped-off bottom bar",
         1'500'000,
         {0, 0, 360, 210},
         true,
         {130, 190, 230, 210}},
        {"the second ends the first", 2'500'000, whole, true, {50, 10, 100, 20}},
        {"the second still, with no end of its own", 3'500'000, whole, true, {50, 10, 100, 20}},
        {"cleared", 4'500'000, whole, false, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Name);
        const Drawn drawn = DrawAt(burner, test.Pts, test.Kept);
        ASSERT_EQ(drawn.Any, test.Shown);
        if (!test.Shown)
            continue;
        EXPECT_EQ(drawn.Bounds.Left, test.Where.Left);
        EXPECT_EQ(drawn.Bounds.Top, test.Where.Top);
        EXPECT_EQ(drawn.Bounds.Right, test.Where.Right);
        EXPECT_EQ(drawn.Bounds.Bottom, test.Where.Bottom);
    }
    EXPECT_EQ(burner.EventCount(), 0u) << "past events are forgotten";
}

}  // namespace
}  // namespace kavel
