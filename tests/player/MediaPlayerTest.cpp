#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "PlayerTestSupport.h"
#include "engine/base/EngineLogger.h"
#include "engine/base/FFmpegLoader.h"
#include "player/PictureDrawing.h"
#include "support/ColourFixtures.h"
#include "support/MediaFixtures.h"

namespace kavel {
namespace {

using playertest::MemorySurface;
using playertest::PlayerRecorder;
using playertest::PlayerTest;
using playertest::ScopedEnvironment;
using playertest::WaitFor;

constexpr int Width = 160;
constexpr int Height = 120;

// One second of 160 x 120 video at 25 fps; every picture a key frame, so that seeks land on the
// exact picture.
std::string ShortClip() {
    return fixtures::MakeMedia({.Seconds = 1.0, .GopSize = 1});
}

int ShownCounter(const MemorySurface& surface) {
    const Bitmap picture = surface.Last();
    if (picture.Empty()) {
        return -1;
    }
    return fixtures::ReadFrameCounterBgr(picture.Data(), picture.Width(), picture.Height(),
                                         picture.Stride());
}

bool IsRed(const uint8_t* pixel) {
    return pixel[2] > 200 && pixel[1] < 60 && pixel[0] < 60;
}

class MediaPlayerTest : public PlayerTest {
protected:
    // The player goes first, before what it reports to.
    MemorySurface surface{Width, Height};
    PlayerRecorder recorder;
    MediaPlayer player;

    void SetUp() override {
        PlayerTest::SetUp();
        recorder.Attach(player);
    }

    void OpenAndWaitForPicture(const std::string& path) {
        ASSERT_TRUE(player.Open(path, &surface)) << player.LastErrorMessage();
        ASSERT_TRUE(WaitFor([&] { return surface.Shown() > 0 && !recorder.Positions.empty(); }));
    }
};

TEST_F(MediaPlayerTest, PlaysAFileFromOpenToEnd) {
    ASSERT_TRUE(player.Open(ShortClip(), &surface)) << player.LastErrorMessage();
    EXPECT_EQ(recorder.FileOpens, 1);
    EXPECT_NEAR(static_cast<double>(recorder.Duration), 1000000.0, 50000.0);
    EXPECT_EQ(recorder.FrameWidth, Width);
    EXPECT_EQ(recorder.FrameHeight, Height);
    EXPECT_EQ(player.ScreenWidth(), Width);
    EXPECT_EQ(player.ScreenHeight(), Height);

    ASSERT_TRUE(WaitFor([&] { return recorder.Saw(psEnd); })) << "no end";
    ASSERT_FALSE(recorder.States.empty());
    EXPECT_EQ(recorder.States.front(), psPlay);
    ASSERT_GE(recorder.Positions.size(), 3u);
    for (size_t i = 1; i < recorder.Positions.size(); ++i) {
        EXPECT_GE(recorder.Positions[i], recorder.Positions[i - 1]);
    }
    EXPECT_TRUE(WaitFor([&] { return recorder.LastPosition() == recorder.Duration; }));
    EXPECT_EQ(recorder.Count(psEnd), 1);

    player.Stop(true);
    EXPECT_TRUE(WaitFor([&] { return recorder.Saw(psStop); }));
    EXPECT_EQ(player.State(), psStop);
}

TEST_F(MediaPlayerTest, PauseThenResumeGoesOnToTheEnd) {
    OpenAndWaitForPicture(ShortClip());
    player.Pause();
    player.Pause();
    ASSERT_TRUE(WaitFor([&] { return recorder.Saw(psPause); }));
    EXPECT_EQ(player.State(), psPause);
    player.Resume();
    player.Resume();
    ASSERT_TRUE(WaitFor([&] { return recorder.Saw(psEnd); }));
    EXPECT_EQ(recorder.Count(psPause), 1);
    EXPECT_EQ(recorder.Count(psResume), 1);
}

TEST_F(MediaPlayerTest, SeekWhilePausedShowsTheNewPlaceAndStaysPaused) {
    OpenAndWaitForPicture(ShortClip());
    player.Pause();
    player.Seek(600000, 0, true);
    ASSERT_TRUE(WaitFor([&] { return ShownCounter(surface) == 15; }))
        << "shows " << ShownCounter(surface);
    ASSERT_TRUE(WaitFor([&] {
        return recorder.LastPosition() >= 560000 && recorder.LastPosition() <= 640000;
    })) << recorder.LastPosition();
    EXPECT_EQ(player.State(), psPause);
    EXPECT_FALSE(recorder.Saw(psResume));
    EXPECT_FALSE(recorder.Saw(psEnd));
}

// Steps by one picture forward and back while paused, found by its time: with a key picture
// every picture, with key pictures 2 s apart (a step back decodes from the one before), and with
// pictures coded out of order. At the first and last picture a step stays where it is.
TEST_F(MediaPlayerTest, StepShowsTheNextAndThePreviousPictureWhilePaused) {
    struct Case {
        const char* name;
        fixtures::MediaParams params;
    };
    const Case cases[] = {
        {"every picture a key", {.Seconds = 1.0, .GopSize = 1}},
        {"keys far apart", {.FileStem = "far-keys", .Seconds = 3.0, .GopSize = 50}},
        {"reordered",
         {.FileStem = "reordered", .Seconds = 1.0, .VideoCodec = "libx264", .MaxBFrames = 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(player.Open(fixtures::MakeMedia(c.params), &surface, true))
            << player.LastErrorMessage();
        ASSERT_TRUE(WaitFor([&] { return player.State() == psPause; }));
        player.Seek(0, 0, true);
        ASSERT_TRUE(WaitFor([&] { return ShownCounter(surface) == 0; })) << ShownCounter(surface);
        const int last = int(c.params.Seconds * 25) - 1;
        const auto shown = [&] {
            int64_t pts = -1;
            const Bitmap& frame = player.CurrentFrame(pts);
            const int counter = fixtures::ReadFrameCounterBgr(frame.Data(), frame.Width(),
                                                              frame.Height(), frame.Stride());
            EXPECT_EQ(pts, int64_t(counter) * 40000) << counter;
            EXPECT_EQ(ShownCounter(surface), counter);
            return counter;
        };
        // Back at the first picture stays there.
        EXPECT_TRUE(player.Step(false));
        EXPECT_EQ(shown(), 0);
        for (int i = 1; i <= 3; ++i) {
            EXPECT_TRUE(player.Step(true));
            EXPECT_EQ(shown(), i);
        }
        // Far from the key picture before it, a step back still lands on the one before.
        player.Seek(int64_t(last - 3) * 40000, 0, true);
        ASSERT_TRUE(WaitFor([&] { return ShownCounter(surface) > 3; }));
        const int from = shown();
        EXPECT_TRUE(player.Step(false));
        EXPECT_EQ(shown(), from - 1);
        EXPECT_TRUE(player.Step(false));
        EXPECT_EQ(shown(), from - 2);
        while (shown() < last && player.Step(true)) {
        }
        EXPECT_EQ(shown(), last);
        EXPECT_TRUE(player.Step(true));
        EXPECT_EQ(shown(), last);
        EXPECT_EQ(player.State(), psPause);
        EXPECT_FALSE(recorder.Saw(psEnd));
        EXPECT_TRUE(WaitFor([&] { return player.Position() == int64_t(last) * 40000; }))
            << player.Position();
        // Playing on after a step back goes on from the picture after it.
        EXPECT_TRUE(player.Step(false));
        player.Resume();
        EXPECT_FALSE(player.Step(true));
        ASSERT_TRUE(WaitFor([&] { return recorder.Saw(psEnd); }));
        player.Stop(true);
        recorder.States.clear();
    }
}

TEST_F(MediaPlayerTest, SeekBeyondTheDurationLandsAtTheDuration) {
    OpenAndWaitForPicture(ShortClip());
    player.Seek(10000000, 0, false);
    ASSERT_TRUE(WaitFor([&] { return recorder.Saw(psEnd); }));
    EXPECT_TRUE(WaitFor([&] { return recorder.LastPosition() == recorder.Duration; }))
        << recorder.LastPosition();
}

TEST_F(MediaPlayerTest, RewindWithAnyFrameThenPauseShowsTheFirstPicture) {
    OpenAndWaitForPicture(ShortClip());
    ASSERT_TRUE(WaitFor([&] { return ShownCounter(surface) >= 5; }));
    player.Seek(0, 4, false);
    player.Pause();
    ASSERT_TRUE(WaitFor([&] { return ShownCounter(surface) == 0; }))
        << "shows " << ShownCounter(surface);
    int64_t pts = -1;
    const Bitmap& frame = player.CurrentFrame(pts);
    EXPECT_EQ(
        fixtures::ReadFrameCounterBgr(frame.Data(), frame.Width(), frame.Height(), frame.Stride()),
        0);
    EXPECT_EQ(pts, 0);
    EXPECT_EQ(player.State(), psPause);
}

TEST_F(MediaPlayerTest, SoundOnlyFileDrawsAWaveformAndEnds) {
    const std::string path = fixtures::MakeMedia({.Container = "wav",
                                                  .Seconds = 1.0,
                                                  .Video = false,
                                                  .AudioStreams = 1,
                                                  .AudioCodec = "pcm_s16le"});
    ASSERT_TRUE(player.Open(path, &surface)) << player.LastErrorMessage();
    EXPECT_EQ(recorder.FrameWidth, -1);
    EXPECT_EQ(recorder.FrameHeight, -1);
    auto lit = [&] {
        const Bitmap picture = surface.Last();
        for (int y = 0; y < picture.Height(); ++y) {
            for (int x = 0; x < picture.Width(); ++x) {
                if (picture.Pixel(x, y)[0] != 0) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_TRUE(WaitFor(lit));
    ASSERT_TRUE(WaitFor([&] { return recorder.Saw(psEnd); }));
    EXPECT_EQ(player.CurrentFrame().Width(), 0);
}

// Planar float sound from the decoder goes through the converter to 16-bit output, and the
// sound's clock leads the pictures to the end.
TEST_F(MediaPlayerTest, VideoWithCompressedSoundPlaysToTheEnd) {
    player.SetAudioVolume(64);
    const std::string path = fixtures::MakeMedia({.Seconds = 1.0, .AudioStreams = 1});
    OpenAndWaitForPicture(path);
    EXPECT_EQ(recorder.FrameWidth, Width);
    ASSERT_TRUE(WaitFor([&] { return recorder.Saw(psEnd); }));
    EXPECT_GT(recorder.Positions.size(), 3u);
    EXPECT_GT(ShownCounter(surface), 15);
    EXPECT_GT(recorder.LastPosition(), 800000);
}

TEST_F(MediaPlayerTest, FileWithOnlySubtitlesFails) {
    const std::string path = fixtures::WriteFile(
        "only.srt",
        "1\n00:00:00,000 --> 00:00:01,000\nHello\n\n2\n00:00:01,000 --> 00:00:02,000\nWorld\n\n");
    EXPECT_FALSE(player.Open(path, &surface));
    EXPECT_EQ(player.LastErrorMessage(), path + ": could not open codecs, no stream to play.");
    EXPECT_EQ(recorder.FileOpens, 0);
    int64_t pts = 0;
    EXPECT_TRUE(player.CurrentFrame(pts).Empty());
}

TEST_F(MediaPlayerTest, MissingFileFailsWithTheLibraryText) {
    const std::string path = fixtures::TempPath("missing.mp4");
    EXPECT_FALSE(player.Open(path, &surface));
    EXPECT_EQ(player.LastErrorMessage(), path + ": No such file or directory");
}

TEST_F(MediaPlayerTest, HookDrawingIsShown) {
    player.SetHook(true);
    player.SetOnHook([](MediaPlayer&, Bitmap& bitmap, int64_t) {
        for (int y = 20; y < 60; ++y) {
            for (int x = 20; x < 60; ++x) {
                uint8_t* pixel = bitmap.Pixel(x, y);
                pixel[0] = 0;
                pixel[1] = 0;
                pixel[2] = 255;
            }
        }
    });
    OpenAndWaitForPicture(ShortClip());
    EXPECT_TRUE(WaitFor([&] { return IsRed(surface.Last().Pixel(40, 40)); }));
}

// The hook paints the whole picture red before it throws: not one red pixel may reach the screen,
// and every picture shown still reads as the source's.
TEST_F(MediaPlayerTest, ThrowingHookLeavesThePictureAsDecoded) {
    player.SetHook(true);
    std::atomic<int> calls{0};
    player.SetOnHook([&](MediaPlayer&, Bitmap& bitmap, int64_t) {
        ++calls;
        for (int y = 0; y < bitmap.Height(); ++y) {
            for (int x = 0; x < bitmap.Width(); ++x) {
                uint8_t* pixel = bitmap.Pixel(x, y);
                pixel[0] = 0;
                pixel[1] = 0;
                pixel[2] = 255;
            }
        }
        throw std::runtime_error("hook failed");
    });
    int redPixels = 0;
    int unreadable = 0;
    int lastShown = 0;
    auto inspect = [&] {
        if (surface.Shown() == lastShown) {
            return;
        }
        lastShown = surface.Shown();
        const Bitmap picture = surface.Last();
        for (int y = 0; y < picture.Height(); ++y) {
            for (int x = 0; x < picture.Width(); ++x) {
                redPixels += IsRed(picture.Pixel(x, y));
            }
        }
        unreadable += fixtures::ReadFrameCounterBgr(picture.Data(), picture.Width(),
                                                    picture.Height(), picture.Stride()) < 0;
    };
    OpenAndWaitForPicture(ShortClip());
    ASSERT_TRUE(WaitFor([&] {
        inspect();
        return recorder.Saw(psEnd);
    }));
    inspect();
    EXPECT_GT(calls, 3);
    EXPECT_EQ(redPixels, 0);
    EXPECT_EQ(unreadable, 0);
}

// A wider drawing area shows the picture centred between black bars; an aspect of -1 then
// stretches it over the whole area.
TEST_F(MediaPlayerTest, ResizeAndAspectChangeRedrawThePausedPicture) {
    OpenAndWaitForPicture(ShortClip());
    player.Pause();
    ASSERT_TRUE(WaitFor([&] { return recorder.Saw(psPause); }));
    auto litAt = [&](int x) {
        const Bitmap picture = surface.Last();
        if (picture.Width() != 2 * Width) {
            return false;
        }
        int sum = 0;
        for (int y = 0; y < picture.Height(); ++y) {
            const uint8_t* pixel = picture.Pixel(x, y);
            sum += pixel[0] + pixel[1] + pixel[2];
        }
        return sum > 0;
    };
    player.SurfaceResized(2 * Width, Height);
    ASSERT_TRUE(WaitFor([&] { return surface.Last().Width() == 2 * Width; }));
    EXPECT_EQ(player.ScreenWidth(), 2 * Width);
    EXPECT_FALSE(litAt(10));
    EXPECT_TRUE(litAt(Width));
    player.SetAspectRatio(-1.0f);
    EXPECT_TRUE(WaitFor([&] { return litAt(10); }));
    EXPECT_EQ(player.State(), psPause);
}

// A 4:3 picture in drawing areas of the preview pane's size and others: centred in its fitted
// rectangle, with nothing drawn beside it (the scaler writes whole groups of pixels, which must
// not reach the black margins or beyond the area).
TEST_F(MediaPlayerTest, PictureIsCentredWithBlackMarginsInAnyArea) {
    OpenAndWaitForPicture(ShortClip());
    player.Pause();
    ASSERT_TRUE(WaitFor([&] { return recorder.Saw(psPause); }));
    const auto columnLit = [](const Bitmap& picture, int x) {
        for (int y = 0; y < picture.Height(); ++y) {
            const uint8_t* pixel = picture.Pixel(x, y);
            if (pixel[0] + pixel[1] + pixel[2] > 0)
                return true;
        }
        return false;
    };
    for (const auto& [width, height] :
         {std::pair{243, 171}, std::pair{237, 171}, std::pair{300, 100}, std::pair{161, 171}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        player.SurfaceResized(width, height);
        ASSERT_TRUE(WaitFor([&] {
            const Bitmap shown = surface.Last();
            return shown.Width() == width && shown.Height() == height;
        }));
        const Bitmap picture = surface.Last();
        int left = 0;
        while (left < width && !columnLit(picture, left)) ++left;
        int right = width;
        while (right > left && !columnLit(picture, right - 1)) --right;
        const PictureRect fitted = FitPicture(width, height, double(Width) / Height);
        EXPECT_EQ(left, fitted.X);
        EXPECT_EQ(right, fitted.X + fitted.Width);
        EXPECT_LE(std::abs(left - (width - right)), 1);
    }
}

TEST_F(MediaPlayerTest, CurrentFrameIsEmptyWithNothingOpen) {
    int64_t pts = 0;
    const Bitmap& frame = player.CurrentFrame(pts);
    EXPECT_EQ(frame.Width(), 0);
    EXPECT_EQ(frame.Height(), 0);
    EXPECT_EQ(pts, -1);
}

TEST_F(MediaPlayerTest, CurrentFrameHasTheDecodedSize) {
    OpenAndWaitForPicture(ShortClip());
    int64_t pts = -1;
    const Bitmap& frame = player.CurrentFrame(pts);
    EXPECT_EQ(frame.Width(), Width);
    EXPECT_EQ(frame.Height(), Height);
    EXPECT_GE(pts, 0);
    EXPECT_GE(
        fixtures::ReadFrameCounterBgr(frame.Data(), frame.Width(), frame.Height(), frame.Stride()),
        0);
}

// A phone recording stores its pictures sideways with a display matrix; the preview turns them
// upright as the conversion does: the grabbed frame is portrait, its counter reads upright, and
// the frame size reported at open is the upright one.
TEST_F(MediaPlayerTest, TurnedRecordingPlaysUpright) {
    for (const int rotation : {90, 270, 180}) {
        SCOPED_TRACE(rotation);
        const std::string path =
            fixtures::MakeMedia({.Seconds = 1.0, .GopSize = 1, .Rotation = rotation});
        MemorySurface turned{Width, Height};
        ASSERT_TRUE(player.Open(path, &turned)) << player.LastErrorMessage();
        ASSERT_TRUE(WaitFor([&] { return turned.Shown() > 0; }));
        const bool sideways = rotation != 180;
        EXPECT_EQ(recorder.FrameWidth, sideways ? Height : Width);
        EXPECT_EQ(recorder.FrameHeight, sideways ? Width : Height);
        const Bitmap& frame = player.CurrentFrame();
        EXPECT_EQ(frame.Width(), sideways ? Height : Width);
        EXPECT_EQ(frame.Height(), sideways ? Width : Height);
        EXPECT_GE(fixtures::ReadFrameCounterBgr(frame.Data(), frame.Width(), frame.Height(),
                                                frame.Stride()),
                  0);
        player.Stop(true);
    }
}

// A phone's HLG recording previews tone-mapped as an 8-bit conversion maps it, so that the colours
// the editors draw with look as they will in the output: the shown picture's patches are those
// of the libraries' own tone mapping (read as RGB, held to 0..255) within the conversion's
// tolerance.
TEST_F(MediaPlayerTest, HdrRecordingPreviewsToneMapped) {
    const std::string path = fixtures::MakeColourClip(fixtures::HlgClip());
    ASSERT_TRUE(player.Open(path, &surface)) << player.LastErrorMessage();
    ASSERT_TRUE(WaitFor([&] { return surface.Shown() > 0; }));
    const Bitmap& frame = player.CurrentFrame();
    ASSERT_EQ(frame.Width(), 320);
    const auto shown =
        fixtures::PatchMeansBgr(frame.Data(), frame.Width(), frame.Height(), frame.Stride());
    player.Stop(true);

    FramePtr original = fixtures::DecodePicture(path);
    ASSERT_TRUE(original);
    FramePtr reference = fixtures::FilterPicture(
        *original,
        "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=hable:desat=0,"
        "zscale=t=bt709:m=bt709:r=tv,format=yuv420p",
        AV_PIX_FMT_YUV420P);
    ASSERT_TRUE(reference);
    std::vector<fixtures::RgbMean> expected;
    for (const fixtures::PatchMean& mean : fixtures::PatchMeans(*reference))
        expected.push_back(fixtures::ToRgb(mean, AVCOL_SPC_BT709));
    EXPECT_LE(fixtures::LargestDifference(fixtures::Clipped(expected), shown), 6.0);
}

// A machine without a sound device still previews the pictures, silently.
// A sound device that cannot be opened (no sound server yet, a busy or unplugged device) costs
// that file its sound only: the next open tries the device again, so a sound-only file still
// plays. Run alone, this is the first open of the process.
TEST_F(MediaPlayerTest, AFailedSoundDeviceIsTriedAgainAtTheNextOpen) {
    const std::string withSound =
        fixtures::MakeMedia({.Seconds = 1.0, .GopSize = 1, .AudioStreams = 1});
    const std::string soundOnly = fixtures::MakeMedia({.Container = "wav",
                                                       .Seconds = 1.0,
                                                       .Video = false,
                                                       .AudioStreams = 1,
                                                       .AudioCodec = "pcm_s16le"});
    {
        ScopedEnvironment brokenDevice("SDL_AUDIODRIVER", "no-such-driver");
        ASSERT_TRUE(player.Open(withSound, &surface)) << player.LastErrorMessage();
        ASSERT_TRUE(WaitFor([&] { return surface.Shown() > 0 && ShownCounter(surface) >= 5; }));
        ASSERT_TRUE(WaitFor([&] { return recorder.Saw(psEnd); }));
    }
    recorder.States.clear();
    ASSERT_TRUE(player.Open(soundOnly, &surface)) << player.LastErrorMessage();
    ASSERT_TRUE(WaitFor([&] { return recorder.Saw(psEnd); }));
    EXPECT_GE(recorder.LastPosition(), 900000) << "ended before the sound did";
}

TEST_F(MediaPlayerTest, StopWithWaitEndsPlayback) {
    OpenAndWaitForPicture(fixtures::MakeMedia({.Seconds = 2.0}));
    player.Stop(true);
    EXPECT_EQ(player.State(), psStop);
    EXPECT_TRUE(WaitFor([&] { return recorder.Saw(psStop); }));
    EXPECT_FALSE(recorder.Saw(psEnd));
    int64_t pts = 0;
    EXPECT_TRUE(player.CurrentFrame(pts).Empty());
    EXPECT_EQ(player.Position(), -1);
}

TEST_F(MediaPlayerTest, OpeningASecondFileStopsTheFirst) {
    OpenAndWaitForPicture(fixtures::MakeMedia({.Seconds = 2.0}));
    ASSERT_TRUE(player.Open(ShortClip(), &surface)) << player.LastErrorMessage();
    EXPECT_EQ(recorder.FileOpens, 2);
    ASSERT_TRUE(WaitFor([&] { return recorder.Saw(psEnd); }));
    // First file: psPlay ... psStop; second: psPlay ... psEnd. The event ring keeps only the
    // latest of a burst of states, so when the event thread is slow the first file's psStop may
    // give way to the second's psPlay; the order and the single end hold either way.
    ASSERT_GE(recorder.States.size(), 3u);
    EXPECT_EQ(recorder.States.front(), psPlay);
    EXPECT_EQ(recorder.States.back(), psEnd);
    EXPECT_LE(recorder.Count(psStop), 1);
    EXPECT_EQ(recorder.Count(psPlay), 2);
    EXPECT_EQ(recorder.Count(psEnd), 1);
    EXPECT_NEAR(static_cast<double>(recorder.Duration), 1000000.0, 50000.0);
}

// In one log with the lines of conversions running meanwhile, the player's own lines stand apart
// by their prefix and name a sender.
TEST_F(MediaPlayerTest, LogsItsLinesWithItsPrefix) {
    struct Line {
        const void* sender;
        std::string Text;
    };
    std::vector<Line> lines;
    EngineLogger& logger = EngineLogger::Instance();
    logger.SetLogLevel(llInfo);
    logger.SetOnLog([&](const void* sender, uint32_t, LogLevel, const std::string& text) {
        lines.push_back({sender, text});
    });
    struct Detach {
        ~Detach() { EngineLogger::Instance().SetOnLog(nullptr); }
    } detach;

    const std::string path = ShortClip();
    ASSERT_TRUE(player.Open(path, &surface)) << player.LastErrorMessage();
    ASSERT_TRUE(WaitFor([&] { return recorder.Saw(psEnd); }));
    player.Stop(true);
    const auto end = std::find_if(lines.begin(), lines.end(), [&](const Line& line) {
        return line.Text == "player: reach end of file: " + path;
    });
    ASSERT_NE(end, lines.end());
    EXPECT_NE(end->sender, nullptr);
}

TEST_F(MediaPlayerTest, OpenFailsWithoutLibraries) {
    UnloadLibraries(MediaPlayer::PlayerLibraries);
    EXPECT_FALSE(player.LibrariesLoaded());
    EXPECT_FALSE(player.Open(ShortClip(), &surface));
    EXPECT_EQ(player.LastErrorMessage(), "libav or libsdl not loaded.");
    ASSERT_TRUE(player.LoadLibraries(""));
    EXPECT_TRUE(player.Open(ShortClip(), &surface)) << player.LastErrorMessage();
}

}  // namespace
}  // namespace kavel
