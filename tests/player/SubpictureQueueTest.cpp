/*
 * Exercises the subpicture queue from both of its sides: a writer that waits for room and pushes
 * subtitles with their pts, and a display side that drops expired entries and blends the current
 * bitmap subtitle into a picture. The parameterised cases fix when the head of the queue counts as
 * over. The threaded test checks that a full queue holds the writer until a drop or Stop releases
 * it. The blending tests check that only a due bitmap subtitle yields a new frame and that the
 * input picture is left as it was. Every Push here follows a successful WaitForRoom.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "player/PictureDrawing.h"
#include "player/SubpictureQueue.h"

namespace kavel {
namespace {

// A text subtitle shown from pts + startMs to pts + endMs.
SubtitlePtr TextSubtitle(uint32_t startMs, uint32_t endMs) {
    SubtitlePtr subtitle(new AVSubtitle{});
    // Format 1 is FFmpeg's marker for a text subtitle, which gives WithCurrent nothing to blend.
    subtitle->format = 1;
    subtitle->start_display_time = startMs;
    subtitle->end_display_time = endMs;
    return subtitle;
}

// Polls until done() holds or two seconds have passed.
template <typename Done>
bool WaitUntil(Done done) {
    // The two-second bound keeps a writer that never wakes from hanging the suite; false lets the
    // caller's EXPECT fail instead.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // Yielding rather than sleeping keeps the poll quick while still letting the other thread
        // run.
        std::this_thread::yield();
    }
    return true;
}

// Pts is in seconds; StartMs and EndMs are millisecond offsets from it.
struct Queued {
    double Pts;
    uint32_t StartMs;
    uint32_t EndMs;
};

// Left is the Count expected after one DropExpired call at PicturePts.
struct DropCase {
    const char* Name;
    std::vector<Queued> Subtitles;
    double PicturePts;
    int Left;
};

class DropExpiredTest : public testing::TestWithParam<DropCase> {};

TEST_P(DropExpiredTest, DropsTheFirstOnceItsTimeIsOver) {
    const DropCase& c = GetParam();
    SubpictureQueue queue;
    for (const Queued& q : c.Subtitles) {
        ASSERT_TRUE(queue.WaitForRoom());
        queue.Push(TextSubtitle(q.StartMs, q.EndMs), q.Pts);
    }
    // Traces: PastItsEnd ends at 1.0 + 2.0 = 3.0, before 3.5, so it goes; BeforeItsEnd keeps it at
    // 2.5. In OvertakenByTheNext the second entry starts at 2.0, at or before 2.5, so the first
    // goes although it runs to 11.0. In NextNotYetDue the second starts at 3.0, so both stay. In
    // OnePerPicture both ended by 1.6, yet one call removes only the head.
    queue.DropExpired(c.PicturePts);
    EXPECT_EQ(queue.Count(), c.Left);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DropExpiredTest,
    testing::Values(DropCase{"Empty", {}, 5.0, 0},
                    DropCase{"BeforeItsEnd", {{1.0, 0, 2000}}, 2.5, 1},
                    DropCase{"PastItsEnd", {{1.0, 0, 2000}}, 3.5, 0},
                    DropCase{"OvertakenByTheNext", {{1.0, 0, 10000}, {2.0, 0, 1000}}, 2.5, 1},
                    DropCase{"NextNotYetDue", {{1.0, 0, 10000}, {2.0, 1000, 2000}}, 2.5, 2},
                    DropCase{"OnePerPicture", {{1.0, 0, 100}, {1.5, 0, 100}}, 9.0, 1}),
    [](const testing::TestParamInfo<DropCase>& info) { return std::string(info.param.Name); });

TEST(SubpictureQueueTest, FullQueueHoldsTheWriterUntilOneIsDroppedOrItStops) {
    SubpictureQueue queue;
    // Fills the queue to Capacity with pts 0, 1, 2 and so on, each lasting 0.1 s.
    for (int i = 0; i < SubpictureQueue::Capacity; ++i) {
        ASSERT_TRUE(queue.WaitForRoom());
        queue.Push(TextSubtitle(0, 100), i);
    }
    std::atomic<int> answer{-1};
    // answer stays -1 while the writer is blocked, then becomes 1 for room or 0 for a stop.
    std::thread writer([&] { answer = queue.WaitForRoom() ? 1 : 0; });
    // The writer is seen inside the wait, with the lock given up: it has run and is held.
    EXPECT_TRUE(WaitUntil([&] { return queue.Waiting() == 1 || answer != -1; }));
    EXPECT_EQ(queue.Waiting(), 1);
    EXPECT_EQ(answer, -1);
    // The head at pts 0 ended at 0.1, before 0.5, so it is dropped and the writer wakes. The next
    // entry starts at 1.0, so it is not overtaken.
    queue.DropExpired(0.5);
    writer.join();
    EXPECT_EQ(answer, 1);
    // Refills the queue to Capacity so that the second waiter blocks again.
    queue.Push(TextSubtitle(0, 100), 9.0);

    answer = -1;
    std::thread stopped([&] { answer = queue.WaitForRoom() ? 1 : 0; });
    EXPECT_TRUE(WaitUntil([&] { return queue.Waiting() == 1 || answer != -1; }));
    EXPECT_EQ(answer, -1);
    // Stop releases the waiting writer with false rather than with room.
    queue.Stop();
    stopped.join();
    EXPECT_EQ(answer, 0);
    // Once stopped, the display drops everything at once.
    queue.DropExpired(0.0);
    EXPECT_EQ(queue.Count(), 0);
}

// A grey 8 x 8 picture and an opaque red 2 x 2 bitmap subtitle at (2, 2), due 1 s after pts 1.
TEST(SubpictureQueueTest, BlendsADueBitmapSubtitleIntoACopy) {
    FramePtr overlay(AllocFrame());
    overlay->format = AV_PIX_FMT_YUV420P;
    overlay->width = 8;
    overlay->height = 8;
    ASSERT_GE(av_frame_get_buffer(overlay.get(), 0), 0);
    // Luma is 100 and chroma is neutral 128; the 4:2:0 chroma planes have half the rows, 4 instead
    // of 8.
    for (int plane = 0; plane < 3; ++plane) {
        std::memset(overlay->data[plane], plane == 0 ? 100 : 128,
                    static_cast<size_t>(overlay->linesize[plane]) * (plane == 0 ? 8 : 4));
    }

    SubtitlePtr subtitle(new AVSubtitle{});
    // Format 0 is FFmpeg's bitmap (graphics) subtitle.
    subtitle->format = 0;
    subtitle->start_display_time = 1000;
    subtitle->end_display_time = 5000;
    subtitle->num_rects = 1;
    subtitle->rects = static_cast<AVSubtitleRect**>(av_mallocz(sizeof(AVSubtitleRect*)));
    AVSubtitleRect* rect = static_cast<AVSubtitleRect*>(av_mallocz(sizeof(AVSubtitleRect)));
    subtitle->rects[0] = rect;
    rect->type = SUBTITLE_BITMAP;
    rect->x = 2;
    rect->y = 2;
    rect->w = 2;
    rect->h = 2;
    rect->nb_colors = 1;
    rect->linesize[0] = 2;
    rect->data[0] = static_cast<uint8_t*>(av_mallocz(4));  // every pixel palette entry 0
    // A full 256-entry palette of 4-byte ARGB entries, of which only entry 0 is set.
    rect->data[1] = static_cast<uint8_t*>(av_malloc(4 * 256));
    const uint32_t red = 0xFFFF0000u;
    std::memcpy(rect->data[1], &red, sizeof red);
    PaletteToYuva(*rect);

    SubpictureQueue queue;
    ASSERT_TRUE(queue.WaitForRoom());
    queue.Push(std::move(subtitle), 1.0);

    // The subtitle starts at 1.0 + 1.0 = 2.0, so at 1.5 nothing is due and the same frame comes
    // back.
    EXPECT_EQ(&queue.WithCurrent(*overlay, 1.5), overlay.get());
    // At 2.0 a different frame comes back. Its luma at (2, 2) is red's Y, its pixel (0, 0) keeps
    // 100, and the overlay's own pixel is unchanged, so blending wrote to a copy.
    const AVFrame& blended = queue.WithCurrent(*overlay, 2.0);
    ASSERT_NE(&blended, overlay.get());
    EXPECT_EQ(blended.data[0][2 * blended.linesize[0] + 2], RgbToYuv601(255, 0, 0).Y);
    EXPECT_EQ(blended.data[0][0], 100);
    EXPECT_EQ(overlay->data[0][2 * overlay->linesize[0] + 2], 100);
}

TEST(SubpictureQueueTest, TextSubtitlesAreNotBlended) {
    FramePtr overlay(AllocFrame());
    SubpictureQueue queue;
    ASSERT_TRUE(queue.WaitForRoom());
    queue.Push(TextSubtitle(0, 1000), 0.0);
    // The text subtitle is due at 0.5, but the input frame still comes back. The frame has no
    // buffer, so no pixel is touched.
    EXPECT_EQ(&queue.WithCurrent(*overlay, 0.5), overlay.get());
}

}  // namespace
}  // namespace kavel
