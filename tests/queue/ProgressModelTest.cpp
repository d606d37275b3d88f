#include "queue/ProgressModel.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace kavel;
using namespace std::chrono_literals;

namespace {

Bitmap Solid(int width, int height, uint8_t blue, uint8_t green, uint8_t red) {
    Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* pixel = bitmap.Pixel(x, y);
            pixel[0] = blue;
            pixel[1] = green;
            pixel[2] = red;
        }
    return bitmap;
}

TEST(PreviewCanvasTest, DrawsTheFrameBetweenLightBlueMargins) {
    PreviewCanvas canvas;
    EXPECT_EQ(canvas.Image().pixelColor(200, 100), PreviewCanvas::Background);
    canvas.Draw(Bitmap());  // no frame yet: the fill stays
    EXPECT_EQ(canvas.Image().pixelColor(200, 100), PreviewCanvas::Background);

    canvas.Draw(Solid(640, 480, 0, 0, 255));
    EXPECT_EQ(canvas.Image().pixelColor(20, 100), PreviewCanvas::Background);
    EXPECT_EQ(canvas.Image().pixelColor(200, 100), QColor(255, 0, 0));
    EXPECT_EQ(canvas.Image().pixelColor(370, 100), PreviewCanvas::Background);

    // What a snapshot saves is what is shown.
    const Bitmap small = canvas.ToBitmap();
    ASSERT_EQ(small.Width(), 389);
    ASSERT_EQ(small.Height(), 210);
    EXPECT_EQ(small.Pixel(200, 100)[2], 255);
    EXPECT_EQ(small.Pixel(20, 100)[0], 0xF0);
}

TEST(NewsLineTest, ClickOpensOnlyWebAddressesWithTheProductAndVersion) {
    NewsLine news;
    news.Rotate();  // an empty list shows nothing and never fails
    EXPECT_EQ(news.Text(), "");
    EXPECT_EQ(news.ClickAddress("Kavel"), "");

    news.SetEntries({{"Web", "http://example.com/news"},
                     {"Secure", "https://example.com/a"},
                     {"Local", "file:///etc/passwd"},
                     {"Bare", "www.example.com"},
                     {"Sneaky", "javascript:alert('http')"}},
                    "1.100");
    struct Case {
        int index;
        QString text, address;
    } cases[] = {
        {0, "Web", "http://example.com/news?Kavel 1.100"},
        {1, "Secure", "https://example.com/a?Kavel 1.100"},
        {2, "Local", ""},
        {3, "Bare", ""},
        {4, "Sneaky", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        news.Rotate([&](int count) {
            EXPECT_EQ(count, 5);
            return c.index;
        });
        EXPECT_EQ(news.Text(), c.text);
        EXPECT_EQ(news.ClickAddress("Kavel"), c.address);
    }
}

class ProgressModelTest : public testing::Test {
protected:
    static ProgressView View(int task, int64_t current, int64_t total, int frames = 0) {
        ProgressInfo info;
        info.TaskIndex = task;
        info.CurrentDuration = current;
        info.TotalDuration = total;
        info.TotalSize = 2500000;
        info.FrameNumber = frames;
        // The engine's own rate counts paused time; the window computes its own.
        info.FPS = 1;
        return BatchRun::MakeView(info, 2, "/videos/clip.mp4");
    }

    ProgressModel model_;
    const ProgressModel::Clock::time_point t0_{};
};

TEST_F(ProgressModelTest, LabelsAndBarFollowTheReports) {
    model_.Begin({10000000, 20000000}, t0_);
    EXPECT_EQ(model_.Time(), "");
    EXPECT_EQ(model_.Percent(), 0);
    EXPECT_EQ(model_.SpeedText(), "");
    EXPECT_EQ(model_.TimeLeftText(), "");

    model_.Update(View(0, 5000000, 10000000), t0_ + 2s);
    EXPECT_EQ(model_.Time(), "0:00:05");
    EXPECT_EQ(model_.Length(), "0:00:10");
    EXPECT_EQ(model_.Size(), "2500 kb");
    EXPECT_EQ(model_.Progress(), "[1/2]");
    EXPECT_EQ(model_.Output(), "/videos/clip.mp4");
    EXPECT_EQ(model_.Percent(), 50);
    model_.TaskEnded(0, true, t0_ + 4s);
    EXPECT_EQ(model_.Percent(), 100);
}

TEST_F(ProgressModelTest, SpeedAndTimeLeftForTheFileAndTheBatch) {
    model_.Begin({10000000, 20000000}, t0_);
    // 5 s of media in 2 s: 2.5 times real time; 5 s left take 2 s, the next 20 s take 8 s.
    model_.Update(View(0, 5000000, 10000000, 124), t0_ + 2s);
    EXPECT_DOUBLE_EQ(model_.RealTimeFactor(), 2.5);
    EXPECT_EQ(model_.SpeedText(), "62 fps, 2.5× real time");
    EXPECT_EQ(model_.FileSecondsLeft(), 2);
    EXPECT_EQ(model_.BatchSecondsLeft(), 10);
    EXPECT_EQ(model_.TimeLeftText(), "0:00:02 for this file, 0:00:10 for all");

    // Ten seconds of pause cost no speed, neither in frames nor in media time, also for a
    // report that comes while paused.
    model_.SetPaused(true, t0_ + 2s);
    EXPECT_TRUE(model_.ResumeEnabled());
    EXPECT_FALSE(model_.PauseEnabled());
    EXPECT_EQ(model_.SpeedText(), "Paused");
    model_.Update(View(0, 5000000, 10000000, 124), t0_ + 7s);
    EXPECT_EQ(model_.SpeedText(), "Paused");
    EXPECT_DOUBLE_EQ(model_.RealTimeFactor(), 2.5);
    EXPECT_EQ(model_.FileSecondsLeft(), 2);
    model_.SetPaused(false, t0_ + 12s);
    model_.Update(View(0, 7500000, 10000000, 186), t0_ + 13s);
    EXPECT_DOUBLE_EQ(model_.RealTimeFactor(), 2.5);
    EXPECT_EQ(model_.SpeedText(), "62 fps, 2.5× real time");

    // The second file: its own speed, nothing after it.
    model_.TaskEnded(0, true, t0_ + 14s);
    EXPECT_EQ(model_.SpeedText(), "");
    model_.Update(View(1, 4000000, 20000000), t0_ + 16s);
    EXPECT_EQ(model_.SpeedText(), "2.0× real time");
    EXPECT_EQ(model_.TimeLeftText(), "0:00:08 for this file, 0:00:08 for all");
}

// The end of a task comes on a thread of its own and may arrive after the next file's first
// report; it must not fill the bar of the file that is converting now.
TEST_F(ProgressModelTest, ALateEndLeavesTheNextFilesBarAlone) {
    model_.Begin({10000000, 10000000}, t0_);
    model_.Update(View(0, 9000000, 10000000), t0_ + 3s);
    model_.Update(View(1, 2000000, 10000000), t0_ + 4s);
    model_.TaskEnded(0, true, t0_ + 4s);
    EXPECT_EQ(model_.Percent(), 20);
    EXPECT_EQ(model_.Progress(), "[2/2]");
    EXPECT_NE(model_.SpeedText(), "");
    model_.Update(View(0, 10000000, 10000000), t0_ + 5s);  // a report of the ended file
    EXPECT_EQ(model_.Percent(), 20);
}

TEST_F(ProgressModelTest, NothingIsEstimatedWithoutALength) {
    model_.Begin({-1, 20000000}, t0_);
    model_.Update(View(0, 5000000, -1), t0_ + 2s);
    EXPECT_EQ(model_.Percent(), 0);
    EXPECT_EQ(model_.TimeLeftText(), "");
    EXPECT_EQ(model_.SpeedText(), "2.5× real time");

    // A later file of unknown length: the file's own estimate only.
    model_.Begin({10000000, -1}, t0_);
    model_.Update(View(0, 5000000, 10000000), t0_ + 2s);
    EXPECT_EQ(model_.TimeLeftText(), "0:00:02 for this file");
}

// Two files at once out of four: the batch's counts, the running list, the file on show (the
// one started last unless the user picked another), the batch's time left from the throughput
// of the whole run, and a pause that holds the next file's start.
TEST_F(ProgressModelTest, SeveralFilesAtOnceShowTheBatchAndThePickedFile) {
    const auto view = [](int task, int64_t current) {
        ProgressInfo info;
        info.TaskIndex = task;
        info.CurrentDuration = current;
        info.TotalDuration = 10000000;
        return BatchRun::MakeView(info, 4, QStringLiteral("/videos/f%1.mp4").arg(task));
    };
    model_.Begin({10000000, 10000000, 10000000, 10000000}, t0_, 2,
                 {"/videos/f0.mp4", "/videos/f1.mp4", "/videos/f2.mp4", "/videos/f3.mp4"});
    EXPECT_EQ(model_.BatchText(), "0 of 4 done, 2 running, 2 waiting");
    EXPECT_EQ(model_.ShownTask(), 1);
    ASSERT_EQ(model_.RunningFiles().size(), 2u);
    EXPECT_EQ(model_.RunningFiles()[0].Name, "f0.mp4");
    EXPECT_EQ(model_.RunningFiles()[0].Percent, -1);

    // 5 s and 3 s of media in 2 s: the run converts 4 s of media a second; 32 s are left.
    model_.Update(view(0, 5000000), t0_ + 2s);
    EXPECT_EQ(model_.Output(), "/videos/f0.mp4");  // the only one that reported so far
    model_.Update(view(1, 3000000), t0_ + 2s);
    EXPECT_EQ(model_.Output(), "/videos/f1.mp4");
    EXPECT_EQ(model_.Progress(), "[2/4]");
    EXPECT_EQ(model_.Percent(), 30);
    EXPECT_EQ(model_.BatchSecondsLeft(), 8);
    EXPECT_EQ(model_.TimeLeftText(), "0:00:05 for this file, 0:00:08 for all");
    EXPECT_EQ(model_.RunningFiles()[0].Percent, 50);
    EXPECT_EQ(model_.ElapsedText(t0_ + 65s), "0:01:05");

    model_.Pick(0);
    EXPECT_EQ(model_.ShownTask(), 0);
    EXPECT_EQ(model_.Output(), "/videos/f0.mp4");
    EXPECT_EQ(model_.Percent(), 50);
    EXPECT_EQ(model_.SpeedText(), "2.5× real time");

    // The picked file ends: the next one starts, and the one started last is on show.
    model_.TaskEnded(0, true, t0_ + 3s);
    EXPECT_EQ(model_.BatchText(), "1 of 4 done, 2 running, 1 waiting");
    EXPECT_EQ(model_.ShownTask(), 2);
    EXPECT_EQ(model_.Output(), "/videos/f0.mp4");  // until the new file reports
    EXPECT_EQ(model_.Percent(), 100);

    // A file that ends during a pause leaves its place to the next one at Resume.
    model_.SetPaused(true, t0_ + 4s);
    model_.TaskEnded(1, false, t0_ + 4s);
    EXPECT_EQ(model_.BatchText(), "1 of 4 done, 1 failed, 1 running, 1 waiting");
    model_.SetPaused(false, t0_ + 9s);
    EXPECT_EQ(model_.BatchText(), "1 of 4 done, 1 failed, 2 running, 0 waiting");
    ASSERT_EQ(model_.RunningFiles().size(), 2u);
    EXPECT_EQ(model_.RunningFiles()[1].Task, 3);
    EXPECT_EQ(model_.ShownTask(), 3);
}

}  // namespace
