// Sources that are not a plain landscape clip with 48 kHz stereo sound in step with it: phone
// recordings turned by their display matrix, sound at other rates, an MP3 whose only picture is
// its cover, small pictures, one picture a second, and files that lack what the profile makes.
// Each is converted through the batch run with a profile's defaults and read back.

#include "common/Settings.h"
#include "engine/TranscoderTestSupport.h"
#include "engine/base/FFmpegLoader.h"
#include "engine/base/FileNames.h"
#include "engine/base/MainThread.h"
#include "engine/probe/MediaProbe.h"
#include "profiles/ProfileCatalog.h"
#include "profiles/ProfileTable.h"
#include "queue/BatchRun.h"
#include "queue/ConversionList.h"
#include "support/MediaFixtures.h"
#include "support/ProgramFixture.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

using namespace kavel;

namespace {

// What kinds of streams a file holds, and whether its pictures still carry a turn.
struct StreamKinds {
    bool Video = false;
    bool Audio = false;
    bool DisplayMatrix = false;
};

StreamKinds ReadStreamKinds(const std::string& path) {
    StreamKinds kinds;
    AVFormatContext* raw = nullptr;
    if (OpenInputFormat(&raw, path, nullptr, nullptr) < 0)
        return kinds;
    InputFormatPtr input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return kinds;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            kinds.Video = true;
            kinds.DisplayMatrix =
                kinds.DisplayMatrix ||
                av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr) != nullptr;
        }
        kinds.Audio = kinds.Audio || stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
    }
    return kinds;
}

// Share of the pictures whose counter could be read.
double ReadableShare(const fixtures::DecodedVideo& video) {
    if (video.Counters.empty())
        return 0;
    const auto readable = std::count_if(video.Counters.begin(), video.Counters.end(),
                                        [](int counter) { return counter >= 0; });
    return double(readable) / double(video.Counters.size());
}

fixtures::MediaParams Clip(double seconds) {
    return {.Seconds = seconds, .AudioStreams = 1};
}

fixtures::MediaParams CoverMp3() {
    return {.Container = "mp3",
            .Seconds = 3.0,
            .Width = 64,
            .Height = 64,
            .VideoCodec = "mjpeg",
            .AttachedPicture = true,
            .AudioStreams = 1,
            .AudioCodec = "libmp3lame"};
}

class AwkwardSourceTest : public ::testing::Test, protected test::ProgramFixture {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadLibraries(EngineLibraries)) << LastLoadError(); }

    void SetUp() override {
        settings_.SetOutPutDir(dir_.filePath("out"));
        QObject::connect(&run_, &BatchRun::TaskEnded, [this](int, int, const TerminateInfo& info) {
            taskError_ = info.ExceptionMsg;
        });
    }

    // Converts the source with the profile's catalog defaults; the output's path, or empty
    // when the run started nothing.
    std::string Convert(const std::string& source, int code, const QString& zoom = QString(),
                        int64_t trimStart = 0) {
        settings_.SetFormat(QString::number(code), QString::fromLatin1(FindProfile(code)->Name));
        RestoreDefaults(settings_.Ini(), catalog_, code);
        list_.Clear();
        list_.Add({QString::fromStdString(source)});
        list_.Row(0).Record.TrimStart = trimStart;
        run_.ZoomOverride = zoom;
        taskError_.clear();
        prompter_.messages.clear();
        if (!run_.Start())
            return {};
        WaitPumping([this] { return !run_.Running(); });
        run_.Finish();
        EXPECT_EQ(list_.Row(0).Progress, "100%") << taskError_;
        return list_.Row(0).Record.DestFile.toStdString();
    }

    QStringList Outputs() const { return QDir(dir_.filePath("out")).entryList(QDir::Files); }

    BatchRun run_{engine_, list_, settings_, catalog_, prompter_};
    std::string taskError_;
};

// A 160 x 120 recording turned a quarter is a 120 x 160 portrait: stretched, letterboxed or
// centred, its counter reads upright where the zoom put it, and the output needs no turn.
TEST_F(AwkwardSourceTest, PicturesComeOutUprightWhereTheZoomPutsThem) {
    struct Case {
        int Rotation;
        int Code;
        const char* Zoom;
        int Width, Height;
        fixtures::CounterGeometry Where;
    };
    const Case cases[] = {
        {90, 0, "full", 320, 240, {}},
        {270, 404, "full", 640, 480, {}},
        {180, 409, "full", 720, 576, {}},
        {90, 0, "lbox", 320, 240, {.PictureX = 70, .PictureWidth = 180}},
        {90,
         408,
         "center",
         720,
         480,
         {.PictureX = 300, .PictureY = 160, .PictureWidth = 120, .PictureHeight = 160}},
        // A picture smaller than the frame is centred at its own size.
        {0,
         0,
         "center",
         320,
         240,
         {.PictureX = 80, .PictureY = 60, .PictureWidth = 160, .PictureHeight = 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Rotation) + " degrees, profile " + std::to_string(c.Code) +
                     ", " + c.Zoom);
        fixtures::MediaParams params = Clip(1.0);
        params.Rotation = c.Rotation;
        const std::string output = Convert(fixtures::MakeMedia(params), c.Code, c.Zoom);
        ASSERT_FALSE(output.empty()) << prompter_.messages.join("; ").toStdString();
        const fixtures::DecodedVideo video = fixtures::DecodeVideo(output, c.Where);
        EXPECT_EQ(video.Width, c.Width);
        EXPECT_EQ(video.Height, c.Height);
        EXPECT_GE(ReadableShare(video), 0.9);
        // A grid upside down still reads as some number: the order tells it apart.
        std::vector<int> readable;
        std::copy_if(video.Counters.begin(), video.Counters.end(), std::back_inserter(readable),
                     [](int counter) { return counter >= 0; });
        if (readable.empty()) {
            ADD_FAILURE() << "no picture's counter could be read";
            continue;
        }
        EXPECT_EQ(readable.front(), 0);
        EXPECT_TRUE(std::is_sorted(readable.begin(), readable.end()));
        EXPECT_GE(readable.back(), 20);
        EXPECT_FALSE(ReadStreamKinds(output).DisplayMatrix);
    }
}

// DV frames carry exactly their norm's share of 48 kHz stereo sound: sound at any rate and with
// any number of channels is converted to it, for the whole clip.
TEST_F(AwkwardSourceTest, DvTakesSoundAtAnyRate) {
    struct Source {
        int SampleRate;
        int Channels;
    };
    for (const Source& source : {Source{44100, 2}, Source{32000, 2}, Source{8000, 1}}) {
        fixtures::MediaParams params = Clip(2.0);
        params.SampleRate = source.SampleRate;
        params.Channels = source.Channels;
        const std::string clip = fixtures::MakeMedia(params);
        for (const auto& [code, pictures] : {std::pair{408, 60}, std::pair{409, 50}}) {
            SCOPED_TRACE(std::to_string(source.SampleRate) + " Hz, " +
                         std::to_string(source.Channels) + " channels, profile " +
                         std::to_string(code));
            const std::string output = Convert(clip, code);
            ASSERT_FALSE(output.empty()) << prompter_.messages.join("; ").toStdString();
            const fixtures::DecodedAudio audio = fixtures::DecodeAudio(output);
            EXPECT_EQ(audio.SampleRate, 48000);
            EXPECT_EQ(audio.Channels, 2);
            EXPECT_NEAR(double(audio.Samples), 2.0 * 48000, 0.03 * 48000);
            EXPECT_NEAR(audio.ToneHz, 440.0, 10.0);
            EXPECT_NEAR(double(fixtures::DecodeVideo(output).Counters.size()), pictures, 1.0);
        }
    }
    // Sound that ends long before the pictures: every picture still gets its share, as
    // silence, however far behind the sound is.
    const std::string quietEnd = fixtures::MakeMedia(
        {.Seconds = 14.0, .Width = 64, .Height = 48, .AudioStreams = 1, .AudioSeconds = {1.0}});
    const std::string output = Convert(quietEnd, 409);
    ASSERT_FALSE(output.empty()) << prompter_.messages.join("; ").toStdString();
    EXPECT_NEAR(double(fixtures::DecodeVideo(output).Counters.size()), 350, 1.0);
    EXPECT_NEAR(double(fixtures::DecodeAudio(output).Samples), 14.0 * 48000, 0.01 * 48000);
}

// An MP3's cover is no video stream to convert: video profiles show it for the whole sound at
// their own rate, audio profiles take the sound alone.
TEST_F(AwkwardSourceTest, CoverIsAStillPictureForTheWholeSound) {
    const std::string mp3 = fixtures::MakeMedia(CoverMp3());
    for (const auto& [code, rate] : {std::pair{0, 29.97}, std::pair{403, 29.97},
                                     std::pair{404, 29.97}, std::pair{409, 25.0}}) {
        SCOPED_TRACE(code);
        // Stretched over the whole frame, so that the picture's counter can be read back.
        const std::string output = Convert(mp3, code, "full");
        ASSERT_FALSE(output.empty()) << prompter_.messages.join("; ").toStdString();
        const fixtures::DecodedVideo video = fixtures::DecodeVideo(output);
        EXPECT_NEAR(double(video.Counters.size()), 3.0 * rate, 0.05 * 3.0 * rate);
        EXPECT_GE(ReadableShare(video), 0.9);
        for (int counter : video.Counters) EXPECT_TRUE(counter == 0 || counter == -1) << counter;
        EXPECT_NEAR(double(fixtures::DecodeAudio(output).Samples) /
                        fixtures::DecodeAudio(output).SampleRate,
                    3.0, 0.1);
    }
    for (int code : {500, 502}) {
        SCOPED_TRACE(code);
        const std::string output = Convert(mp3, code);
        ASSERT_FALSE(output.empty()) << prompter_.messages.join("; ").toStdString();
        const StreamKinds kinds = ReadStreamKinds(output);
        EXPECT_FALSE(kinds.Video);
        EXPECT_TRUE(kinds.Audio);
    }
}

// One picture a second: the last one is shown for its whole second, in a container with
// timestamps as in DV, which repeats pictures.
TEST_F(AwkwardSourceTest, LastPictureOfALowRateSourceLastsItsDuration) {
    fixtures::MediaParams params = Clip(3.0);
    params.FrameRate = {1, 1};
    const std::string clip = fixtures::MakeMedia(params);
    for (const auto& [code, rate] : {std::pair{0, 30000.0 / 1001}, std::pair{409, 25.0}}) {
        SCOPED_TRACE(code);
        const std::string output = Convert(clip, code);
        ASSERT_FALSE(output.empty()) << prompter_.messages.join("; ").toStdString();
        const fixtures::DecodedVideo video = fixtures::DecodeVideo(output);
        ASSERT_FALSE(video.PtsUS.empty());
        const double end =
            double(*std::max_element(video.PtsUS.begin(), video.PtsUS.end())) / 1e6 + 1.0 / rate;
        EXPECT_NEAR(end, 3.0, 0.05);
        EXPECT_EQ(video.Counters.back(), 2);
    }
}

// A file that lacks what the profile makes, or whose trim starts after its end, is named with
// the reason and no output file is made.
TEST_F(AwkwardSourceTest, WhatCannotBeConvertedIsSaidBeforeAnyOutput) {
    const std::string videoOnly = fixtures::MakeMedia({.Seconds = 0.5});
    const std::string audioOnly = fixtures::MakeMedia({.Container = "wav",
                                                       .Seconds = 0.5,
                                                       .Video = false,
                                                       .AudioStreams = 1,
                                                       .AudioCodec = "pcm_s16le"});
    const std::string clip = fixtures::MakeMedia(Clip(2.0));
    struct Case {
        std::string Source;
        int Code;
        int64_t TrimStart;
        const char* Reason;
    };
    const Case cases[] = {
        {videoOnly, 500, 0, "has no sound to convert"},
        {videoOnly, 502, 0, "has no sound to convert"},
        {audioOnly, 408, 0, "has no pictures"},
        {audioOnly, 409, 0, "has no pictures"},
        {clip, 0, 5000000, "the trim starts after the end of the file (00:00:02.0"},
        {clip, 500, 2500000, "the trim starts after the end of the file (00:00:02.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Code) + " " + c.Reason);
        EXPECT_EQ(Convert(c.Source, c.Code, QString(), c.TrimStart), "");
        ASSERT_EQ(prompter_.messages.size(), 1);
        const QString message = prompter_.messages[0];
        EXPECT_TRUE(message.contains(QString::fromStdString(c.Source))) << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String(c.Reason))) << message.toStdString();
        EXPECT_TRUE(Outputs().isEmpty()) << Outputs().join(", ").toStdString();
    }
    // What the source has is enough: an audio-only file still converts to a video profile.
    EXPECT_FALSE(Convert(audioOnly, 0).empty());
}

// A fresh installation converts a portrait phone clip without squashing it: no profile and no
// zoom stored, so the default profile letterboxes its 360 x 640 pictures into 320 x 240, with
// black bars at the sides and the grid of the picture where an unstretched picture puts it.
TEST(FreshInstallationTest, PortraitClipKeepsItsShapeWithTheDefaults) {
    ASSERT_TRUE(LoadLibraries(EngineLibraries)) << LastLoadError();
    QTemporaryDir dir;
    test::ScriptedPrompter prompter;
    Program program(prompter, dir.filePath("settings.ini"),
                    QStringLiteral(KAVEL_SOURCE_DIR "/data/kaveliphoneformat.ini"));
    program.Settings().SetOutPutDir(dir.filePath("out"));
    const std::string clip = fixtures::MakeMedia({.Seconds = 0.5, .Width = 360, .Height = 640});
    ConversionList& list = program.List();
    list.Add({QString::fromStdString(clip)});
    ASSERT_EQ(list.Count(), 1);
    BatchRun run(program.Engine(), list, program.Settings(), program.Catalog(), prompter);
    ASSERT_TRUE(run.Start()) << prompter.messages.join("; ").toStdString();
    WaitPumping([&] { return !run.Running(); });
    run.Finish();
    ASSERT_EQ(list.Row(0).Progress, "100%");
    EXPECT_EQ(program.Settings().FormatCode(), "1");

    const std::string output = list.Row(0).Record.DestFile.toStdString();
    const kavel::testing::GrayPicture picture = kavel::testing::FirstPicture(output);
    ASSERT_EQ(picture.Width, 320);
    ASSERT_EQ(picture.Height, 240);
    // Columns of the bars are black (the grid's darkest cells are well above it).
    const auto black = [&](int x) { return picture.Mean(x, 0, 1, picture.Height) < 24; };
    int left = 0;
    while (left < picture.Width && black(left)) ++left;
    int right = picture.Width;
    while (right > left && black(right - 1)) --right;
    const double shown = 240.0 * 360 / 640;  // 135: the picture's width at the frame's height
    EXPECT_NEAR(right - left, shown, 4);
    EXPECT_NEAR(left, (picture.Width - shown) / 2, 3);
    const fixtures::DecodedVideo video = fixtures::DecodeVideo(
        output, {.PictureX = left, .PictureWidth = right - left, .PictureHeight = 240});
    ASSERT_FALSE(video.Counters.empty());
    EXPECT_EQ(video.Counters.front(), 0);
}

}  // namespace
