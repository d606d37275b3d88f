// Seeking in the preview player beyond the intra-only clips: files whose key pictures are far
// apart, seeks while playing, after the end and relative to the clock, an open that starts
// paused, and a file whose sound goes on after its last picture. Every picture carries the number
// of its source frame, so a check names the exact picture on show.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PlayerTestSupport.h"
#include "support/MediaFixtures.h"

namespace kavel {
namespace {

using playertest::PlayerRecorder;
using playertest::PlayerTest;
using playertest::WaitFor;

constexpr int Width = 160;
constexpr int Height = 120;
constexpr int64_t FrameUs = 40000;  // 25 fps

// Keeps the frame number of every picture it is shown, in order.
class CountingSurface : public VideoSurface {
public:
    void ClientSize(int& width, int& height) const override {
        width = Width;
        height = Height;
    }
    void ShowPicture(const Bitmap& picture) override {
        const int counter = fixtures::ReadFrameCounterBgr(picture.Data(), picture.Width(),
                                                          picture.Height(), picture.Stride());
        {
            std::lock_guard lock(mutex_);
            counters_.push_back(counter);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(ShowMs));
    }
    // A slow display: the time each picture takes to show.
    int ShowMs = 0;
    std::vector<int> Counters() const {
        std::lock_guard lock(mutex_);
        return counters_;
    }
    size_t Count() const {
        std::lock_guard lock(mutex_);
        return counters_.size();
    }
    int Last() const {
        std::lock_guard lock(mutex_);
        return counters_.empty() ? -2 : counters_.back();
    }

private:
    mutable std::mutex mutex_;
    std::vector<int> counters_;
};

// 3 s with sound whose only key pictures are frames 0 and 60: a seek to any other picture lands
// on a key picture before it and must decode its way to the picture asked for.
std::string LongGopClip() {
    return fixtures::MakeMedia({.Seconds = 3.0, .GopSize = 60, .AudioStreams = 1});
}

class PlayerSeekTest : public PlayerTest {
protected:
    CountingSurface surface;
    PlayerRecorder recorder;
    MediaPlayer player;

    void SetUp() override {
        PlayerTest::SetUp();
        recorder.Attach(player);
    }

    void OpenPausedAt(const std::string& path, int frame) {
        ASSERT_TRUE(player.Open(path, &surface)) << player.LastErrorMessage();
        ASSERT_TRUE(WaitFor([&] { return surface.Count() > 0; }));
        player.Pause();
        player.Seek(frame * FrameUs, 0, true);
        ASSERT_TRUE(WaitFor([&] { return surface.Last() == frame; }))
            << "shows " << surface.Last() << " instead of " << frame;
    }
};

// Paused, every seek shows the picture asked for, whichever key picture it decodes from.
TEST_F(PlayerSeekTest, APausedSeekShowsTheExactPicture) {
    OpenPausedAt(LongGopClip(), 0);
    for (const int frame : {40, 59, 61, 70, 10, 1}) {
        SCOPED_TRACE(frame);
        player.Seek(frame * FrameUs, 0, true);
        EXPECT_TRUE(WaitFor([&] { return surface.Last() == frame; })) << "shows " << surface.Last();
        EXPECT_TRUE(WaitFor([&] {
            return std::abs(recorder.LastPosition() - frame * FrameUs) < 20000;
        })) << recorder.LastPosition();
        EXPECT_EQ(player.State(), psPause);
    }
}

// Playing, a seek goes on from the picture asked for: nothing of what lies between the key
// picture and the target is shown on the way.
TEST_F(PlayerSeekTest, ASeekWhilePlayingGoesOnFromThePictureAskedFor) {
    ASSERT_TRUE(player.Open(LongGopClip(), &surface)) << player.LastErrorMessage();
    ASSERT_TRUE(WaitFor([&] { return surface.Last() >= 3; }));
    const size_t before = surface.Count();
    const int showing = surface.Last();
    constexpr int target = 45;
    player.Seek(target * FrameUs, 0, false);
    ASSERT_TRUE(WaitFor([&] { return surface.Last() >= target; })) << surface.Last();
    ASSERT_TRUE(WaitFor([&] { return recorder.Saw(psEnd); }));
    const std::vector<int> counters = surface.Counters();
    bool reached = false;
    for (size_t i = before; i < counters.size(); ++i) {
        if (counters[i] >= target && !reached) {
            reached = true;
            EXPECT_LE(counters[i], target + 2) << "the pictures after the target were skipped";
        }
        // Before the target only pictures queued before the seek (the ones after the one on
        // show); after it, only pictures from the target on.
        if (reached)
            EXPECT_GE(counters[i], target) << "at " << i;
        else
            EXPECT_GE(counters[i], showing) << "a picture between the key and the target";
    }
    EXPECT_EQ(counters.back(), 74);
}

// A relative seek moves from the picture on show by the time asked, both ways.
TEST_F(PlayerSeekTest, SeekByMovesFromThePictureOnShow) {
    OpenPausedAt(LongGopClip(), 30);
    const struct {
        double delta;
        int frame;
    } steps[] = {{0.8, 50}, {-0.4, 40}, {0.4, 50}, {-1.6, 10}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.delta);
        player.SeekBy(step.delta, 0, true);
        EXPECT_TRUE(WaitFor([&] { return surface.Last() == step.frame; }))
            << "shows " << surface.Last();
        EXPECT_EQ(player.State(), psPause);
    }
}

// After the end the file stays open: a seek back shows that picture, and playing goes on from
// there to a second end.
TEST_F(PlayerSeekTest, ASeekBackAfterTheEndPlaysOnFromThere) {
    ASSERT_TRUE(player.Open(fixtures::MakeMedia({.Seconds = 1.0, .GopSize = 10}), &surface))
        << player.LastErrorMessage();
    ASSERT_TRUE(WaitFor([&] { return recorder.Saw(psEnd) && surface.Last() == 24; }))
        << "shows " << surface.Last();
    player.Seek(13 * FrameUs, 0, true);
    ASSERT_TRUE(WaitFor([&] { return surface.Last() >= 13; }));
    const std::vector<int> counters = surface.Counters();
    EXPECT_NE(std::find(counters.begin(), counters.end(), 13), counters.end());
    ASSERT_TRUE(WaitFor([&] { return recorder.Count(psEnd) == 2 && surface.Last() == 24; }))
        << "no second end, shows " << surface.Last();
    EXPECT_TRUE(WaitFor([&] { return recorder.LastPosition() == recorder.Duration; }))
        << recorder.LastPosition();
}

// The end comes once the last picture is on show, not as soon as the decoder has taken the last
// packet with pictures still to come; a display too slow for the pictures (so that they are
// skipped) still ends on the last one.
class PlayerEndTest : public PlayerSeekTest, public ::testing::WithParamInterface<int> {};

TEST_P(PlayerEndTest, TheEndComesWithTheLastPictureOnShow) {
    surface.ShowMs = GetParam();
    ASSERT_TRUE(player.Open(fixtures::MakeMedia({.Seconds = 1.0, .GopSize = 10}), &surface))
        << player.LastErrorMessage();
    ASSERT_TRUE(WaitFor([&] { return recorder.Saw(psEnd); }));
    EXPECT_EQ(surface.Last(), 24);
}

INSTANTIATE_TEST_SUITE_P(Display, PlayerEndTest, ::testing::Values(0, 70));

// An open that starts paused shows the first picture and waits there; a seek keeps it paused,
// and Resume plays it to the end.
TEST_F(PlayerSeekTest, OpeningPausedShowsTheFirstPictureAndWaits) {
    ASSERT_TRUE(player.Open(LongGopClip(), &surface, true)) << player.LastErrorMessage();
    ASSERT_TRUE(WaitFor([&] { return recorder.Saw(psPause); }));
    ASSERT_TRUE(WaitFor([&] { return surface.Count() > 0; }));
    EXPECT_EQ(surface.Last(), 0);
    EXPECT_EQ(player.State(), psPause);
    player.Seek(20 * FrameUs, 0, true);
    EXPECT_TRUE(WaitFor([&] { return surface.Last() == 20; })) << "shows " << surface.Last();
    EXPECT_EQ(player.State(), psPause);
    const std::vector<int> counters = surface.Counters();
    for (const int counter : counters) EXPECT_TRUE(counter == 0 || counter == 20) << counter;
    player.Resume();
    ASSERT_TRUE(WaitFor([&] { return recorder.Saw(psEnd); }));
    EXPECT_EQ(surface.Last(), 74);
}

// A seek asked for while the one before it still waits for the read thread (a click on the bar
// and the drag that follows) is not lost: the picture shown is the last one asked for.
TEST_F(PlayerSeekTest, TheLastOfSeveralQuickSeeksIsWhereThePictureStays) {
    ASSERT_TRUE(player.Open(LongGopClip(), &surface, true)) << player.LastErrorMessage();
    ASSERT_TRUE(WaitFor([&] { return recorder.Saw(psPause); }));
    ASSERT_TRUE(WaitFor([&] { return surface.Count() > 0; }));
    for (const int target : {60, 40, 10}) {
        player.Seek(target * FrameUs, 0, false);
    }
    EXPECT_TRUE(WaitFor([&] { return surface.Last() == 10; })) << "shows " << surface.Last();
    EXPECT_EQ(player.State(), psPause);
}

// Paused, the picture that an open or a seek decodes is shown however late it comes: a slow
// decoding (here a hook that takes its time over pictures 0 and 20) must not make the display
// drop it as late, for the next one or for nothing new.
TEST_F(PlayerSeekTest, PausedTheFirstPictureIsShownHoweverLateItComes) {
    player.SetHook(true);
    player.SetOnHook([](MediaPlayer&, Bitmap&, int64_t pts) {
        const int64_t frame = (pts + FrameUs / 2) / FrameUs;
        if (frame == 0 || frame == 20) {
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
        }
    });
    ASSERT_TRUE(player.Open(LongGopClip(), &surface, true)) << player.LastErrorMessage();
    ASSERT_TRUE(WaitFor([&] { return recorder.Saw(psPause) && surface.Count() > 0; }));
    EXPECT_EQ(surface.Last(), 0);
    player.Seek(20 * FrameUs, 0, true);
    EXPECT_TRUE(WaitFor([&] { return surface.Last() == 20; })) << "shows " << surface.Last();
    EXPECT_EQ(player.State(), psPause);
}

// Sound that goes on after the last picture: the picture stays on show, the position follows the
// sound to its end, and the end comes once, when the sound has ended.
TEST_F(PlayerSeekTest, SoundThatOutlastsThePicturesPlaysToItsEnd) {
    const std::string path = fixtures::MakeMedia(
        {.Seconds = 0.6, .GopSize = 1, .AudioStreams = 1, .AudioSeconds = {1.6}});
    ASSERT_TRUE(player.Open(path, &surface)) << player.LastErrorMessage();
    EXPECT_GT(recorder.Duration, 1500000);
    ASSERT_TRUE(WaitFor([&] { return recorder.Saw(psEnd); }));
    EXPECT_EQ(surface.Last(), 14) << "the last picture stays on show";
    EXPECT_GE(recorder.LastPosition(), 1500000) << "ended before the sound did";
    EXPECT_EQ(recorder.Count(psEnd), 1);
}

}  // namespace
}  // namespace kavel
