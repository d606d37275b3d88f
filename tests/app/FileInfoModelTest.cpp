/*
 * Checks the texts of the file information view in two ways. FileInfoTextsTest feeds the
 * formatting helpers fixed numbers and strings. FileInfoModelTest runs DescribeFile on clips made
 * by the media fixtures and compares each text field. Only FileInfoModelTest loads the engine
 * libraries, in SetUp, before any clip is described.
 */
#include "app/FileInfoModel.h"

#include "engine/base/FFmpegLoader.h"
#include "support/ColourFixtures.h"
#include "support/MediaFixtures.h"

#include <gtest/gtest.h>

using namespace kavel;

namespace {

// Builds a media clip from params and gives its path as a QString for DescribeFile.
QString Fixture(const fixtures::MediaParams& params) {
    return QString::fromStdString(fixtures::MakeMedia(params));
}

class FileInfoModelTest : public testing::Test {
protected:
    // ASSERT stops the test when the libraries fail to load, with the loader's reason in the
    // message.
    void SetUp() override { ASSERT_TRUE(LoadLibraries(EngineLibraries)) << LastLoadError(); }
};

// 45 characters stay whole. From 46 on, the name keeps its first 40 characters, then "...", the
// extension and two blanks; without an extension, ".." and two blanks follow.
TEST(FileInfoTextsTest, LongNamesAreShortenedFrom46Characters) {
    const QString name45 = QString(41, 'a') + ".mp4";
    const QString name46 = QString(42, 'b') + ".mp4";
    EXPECT_EQ(ShortFileName(name45), name45);
    EXPECT_EQ(ShortFileName(name46), QString(40, 'b') + "...mp4  ");
    EXPECT_EQ(ShortFileName(QString(50, 'c')), QString(40, 'c') + "..  ") << "no extension";
}

TEST(FileInfoTextsTest, DurationAndPictureCount) {
    // Durations are in microseconds with three decimals: 5,025,000 gives "5.025". 999 gives
    // "0.000", not "0.001", so the part below a millisecond is dropped rather than rounded.
    EXPECT_EQ(DurationSecondsText(5'025'000), "5.025 Second");
    EXPECT_EQ(DurationSecondsText(999), "0.000 Second");
    EXPECT_EQ(DurationSecondsText(3'600'000'000), "3600.000 Second");
    EXPECT_EQ(DurationSecondsText(-1), "") << "unknown";
    // Seconds times the rate: 10 s at 25/1 is 250, and 10.01 s at 30000/1001 is 300. An unknown
    // duration or a zero rate gives -1.
    EXPECT_EQ(PictureCount(10'000'000, 25, 1), 250);
    EXPECT_EQ(PictureCount(10'010'000, 30000, 1001), 300);
    EXPECT_EQ(PictureCount(-1, 25, 1), -1);
    EXPECT_EQ(PictureCount(1'000'000, 0, 1), -1);
}

TEST(FileInfoTextsTest, AudioFormatIsTheNameAfterAudio) {
    // The format is the word after "Audio: " on the first audio line, up to a comma or the line's
    // end; a comma on a later line does not count.
    EXPECT_EQ(AudioFormatFromDescription("Stream #0:0(eng), 1/25: Video: mpeg4, yuv420p\n"
                                         "Stream #0:1(eng), 1/44100: Audio: aac, 44100 Hz\n"),
              "aac");
    EXPECT_EQ(AudioFormatFromDescription("Stream #0:1: Audio: pcm_s16le\nnext line, x"),
              "pcm_s16le");
    EXPECT_EQ(AudioFormatFromDescription("Stream #0:0: Video: h264, yuv420p\n"), "");
}

TEST(FileInfoTextsTest, BitRatesHaveTheirUnitAndSizesAreAsShown) {
    // Whole kilobits with the rest dropped (1,411,200 gives 1411); below 1000 the value stays in
    // bit/s; 0 means unknown.
    EXPECT_EQ(BitRateText(96000), "96 kbit/s");
    EXPECT_EQ(BitRateText(1411200), "1411 kbit/s");
    EXPECT_EQ(BitRateText(800), "800 bit/s");
    EXPECT_EQ(BitRateText(0), "") << "unknown";
    EXPECT_EQ(ShownSizeText(320, 240, 0, 4.0 / 3.0), "320x240");
    // Turning 90° swaps width and height; 180° keeps them.
    EXPECT_EQ(ShownSizeText(640, 360, 90, 16.0 / 9.0), "360x640 (turned 90°)");
    EXPECT_EQ(ShownSizeText(640, 360, 180, 16.0 / 9.0), "640x360 (turned 180°)");
    // With a 16:9 aspect, 576 rows show 576 × 16 / 9 = 1024 wide, and the stored size is added
    // because it differs.
    EXPECT_EQ(ShownSizeText(720, 576, 0, 16.0 / 9.0), "1024x576 (720x576 stored)");
    EXPECT_EQ(ShownSizeText(720, 576, 0, -1), "720x576") << "aspect unknown";
    EXPECT_EQ(ShownSizeText(-1, -1, 0, -1), "");
}

TEST_F(FileInfoModelTest, DescribesAVideoWithSound) {
    const QString path = Fixture({.Seconds = 2.0,
                                  .Width = 320,
                                  .Height = 240,
                                  .FrameRate = {25, 1},
                                  .AudioStreams = 1,
                                  .Channels = 2,
                                  .SampleRate = 44100});
    const FileInfoTexts texts = DescribeFile(path);
    EXPECT_FALSE(texts.SourceName.isEmpty());
    EXPECT_TRUE(texts.FileLength.endsWith(" Second")) << texts.FileLength.toStdString();
    EXPECT_EQ(texts.Container, "QuickTime / MOV");
    EXPECT_EQ(texts.Format, "mpeg4") << "the video codec, not the container";
    EXPECT_EQ(texts.Resolution, "320x240");
    EXPECT_TRUE(texts.BitRate.endsWith(" kbit/s")) << texts.BitRate.toStdString();
    EXPECT_EQ(texts.FrameRate, "25");
    // 2 s at 25 pictures per second gives 50.
    EXPECT_EQ(texts.TotalFrame, "50") << "pictures, not the rate's denominator";
    // The description's text up to the comma: the codec with its profile and tag.
    EXPECT_TRUE(texts.AudioFormat.startsWith("aac (LC)")) << texts.AudioFormat.toStdString();
    EXPECT_FALSE(texts.AudioFormat.contains(","));
    EXPECT_EQ(texts.SampleRate, "44100 Hz");
    EXPECT_EQ(texts.Channel, "2");
    EXPECT_TRUE(texts.AudioBitRate.endsWith(" kbit/s")) << texts.AudioBitRate.toStdString();
}

// A file of sound alone shows its name, length, container and sound; the video group says
// there is none.
// Every track is listed with its language, title and default mark, not only the first of each
// kind that the groups show.
TEST_F(FileInfoModelTest, ListsEveryTrack) {
    // StreamLanguages follow the stream order: video, two audio tracks, then the subtitle.
    // DefaultAudioStream 1 counts from 0 among the audio streams, so it marks audio track 2, while
    // the track names count each kind from 1.
    const FileInfoTexts texts = DescribeFile(
        QString::fromStdString(fixtures::MakeMedia({.Container = "matroska",
                                                    .Seconds = 0.3,
                                                    .AudioStreams = 2,
                                                    .SubtitleStreams = 1,
                                                    .StreamLanguages = {"", "eng", "spa", "eng"},
                                                    .DefaultAudioStream = 1})));
    // An empty language shows as "no language".
    EXPECT_EQ(texts.Tracks, (QStringList{"video track 1 (no language, mpeg4)",
                                         "audio track 1 (eng, aac, 2 channels)",
                                         "audio track 2 (spa, aac, 2 channels, default)",
                                         "subtitle track 1 (eng, subrip)"}));
}

TEST_F(FileInfoModelTest, DescribesAudioFiles) {
    // One sound-only clip per container, with the container's long name and the codec its audio
    // format must start with.
    struct Case {
        fixtures::MediaParams params;
        const char* container;
        const char* codec;
    } cases[] = {
        {{.Container = "mp3", .Video = false, .AudioStreams = 1, .AudioCodec = "libmp3lame"},
         "MP2/3 (MPEG audio layer 2/3)",
         "mp3"},
        {{.Container = "flac", .Video = false, .AudioStreams = 1, .AudioCodec = "flac"},
         "raw FLAC",
         "flac"},
        {{.Container = "wav", .Video = false, .AudioStreams = 1, .AudioCodec = "pcm_s16le"},
         "WAV / WAVE (Waveform Audio)",
         "pcm_s16le"},
    };
    for (const Case& c : cases) {
        // Names the codec in any failure, since the loop runs every case in one test.
        SCOPED_TRACE(c.codec);
        const FileInfoTexts texts = DescribeFile(Fixture(c.params));
        EXPECT_FALSE(texts.SourceName.isEmpty());
        EXPECT_TRUE(texts.FileLength.startsWith("2.0")) << texts.FileLength.toStdString();
        EXPECT_EQ(texts.Container, c.container);
        EXPECT_FALSE(texts.HasVideo);
        // Without video, Format says "none" and every other video field stays blank.
        EXPECT_EQ(texts.Format, "none");
        EXPECT_TRUE(texts.Resolution.isEmpty() && texts.BitRate.isEmpty() &&
                    texts.FrameRate.isEmpty() && texts.TotalFrame.isEmpty());
        EXPECT_TRUE(texts.HasAudio);
        EXPECT_TRUE(texts.AudioFormat.startsWith(c.codec)) << texts.AudioFormat.toStdString();
        EXPECT_TRUE(texts.AudioBitRate.endsWith(" kbit/s")) << texts.AudioBitRate.toStdString();
        EXPECT_EQ(texts.SampleRate, "44100 Hz");
        EXPECT_EQ(texts.Channel, "2");
    }
}

// A phone's recording: H.264 in MP4, stored 640x360 and turned upright by its display matrix.
TEST_F(FileInfoModelTest, APhoneClipShowsItsCodecContainerAndUprightSize) {
    const FileInfoTexts texts = DescribeFile(Fixture({.Seconds = 1.0,
                                                      .Width = 640,
                                                      .Height = 360,
                                                      .VideoCodec = "libx264",
                                                      .Rotation = 90,
                                                      .AudioStreams = 1}));
    EXPECT_EQ(texts.Format, "h264");
    EXPECT_EQ(texts.Container, "QuickTime / MOV");
    EXPECT_EQ(texts.Resolution, "360x640 (turned 90°)");
    EXPECT_TRUE(texts.BitRate.endsWith(" kbit/s")) << texts.BitRate.toStdString();
    // Exactly "aac (LC)": the audio format here ends before any tag that follows the profile.
    EXPECT_EQ(texts.AudioFormat, "aac (LC)") << "without the container's tag";
}

TEST_F(FileInfoModelTest, ColoursNameTheTransferAndBitDepth) {
    // Each case builds its clip through a fixture function; the text gives dynamic range, bit
    // depth, primaries/transfer/matrix and range.
    const struct {
        fixtures::ColourClipParams (*Clip)();
        const char* Colour;
    } cases[] = {
        {&fixtures::HlgClip, "HDR (HLG), 10-bit, colours bt2020/arib-std-b67/bt2020nc, tv range"},
        {&fixtures::PqClip, "HDR (PQ), 10-bit, colours bt2020/smpte2084/bt2020nc, tv range"},
        {&fixtures::Bt709HdClip, "SDR, 8-bit, colours bt709/bt709/bt709, tv range"},
    };
    for (const auto& c : cases) {
        const FileInfoTexts texts =
            DescribeFile(QString::fromStdString(fixtures::MakeColourClip(c.Clip())));
        EXPECT_EQ(texts.Colour, c.Colour);
    }
    // A plain clip says what it leaves unsaid.
    EXPECT_EQ(DescribeFile(Fixture({.Seconds = 0.2})).Colour,
              "SDR, 8-bit, colours unknown/unknown/unknown, unknown range");
}

TEST_F(FileInfoModelTest, WhatIsUnknownStaysBlank) {
    // No file and a file that is no media show nothing at all.
    EXPECT_EQ(DescribeFile(QString()), FileInfoTexts{});
    EXPECT_EQ(DescribeFile(QString::fromStdString(fixtures::MakeRandomFile(4096))),
              FileInfoTexts{});

    // A video without sound: the audio group says so, its other fields are blank.
    const FileInfoTexts silent = DescribeFile(Fixture({.Seconds = 1.0}));
    // 160x120 is the size a fixture clip gets when none is given.
    EXPECT_EQ(silent.Resolution, "160x120");
    EXPECT_FALSE(silent.HasAudio);
    EXPECT_EQ(silent.AudioFormat, "none");
    EXPECT_TRUE(silent.AudioBitRate.isEmpty() && silent.SampleRate.isEmpty() &&
                silent.Channel.isEmpty());

    // No duration known: blank duration and picture count, never a garbage number.
    const FileInfoTexts endless =
        DescribeFile(QString::fromStdString(fixtures::MakeMedia(fixtures::NoDurationParams())));
    // Without a duration, both duration and picture count stay blank while the size is still read.
    EXPECT_EQ(endless.FileLength, "");
    EXPECT_EQ(endless.TotalFrame, "");
    EXPECT_EQ(endless.Resolution, "160x120");
}

TEST_F(FileInfoModelTest, AnNtscRateShowsItsDecimals) {
    const FileInfoTexts texts =
        DescribeFile(Fixture({.Container = "avi", .Seconds = 1.0, .FrameRate = {30000, 1001}}));
    // A rate that is not a whole number shows two decimals; a one-second clip at this rate counts
    // 30 pictures.
    EXPECT_EQ(texts.FrameRate, "29.97");
    EXPECT_EQ(texts.TotalFrame, "30");
}

}  // namespace
