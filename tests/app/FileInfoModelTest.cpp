#include "app/FileInfoModel.h"

#include "engine/base/FFmpegLoader.h"
#include "support/MediaFixtures.h"

#include <gtest/gtest.h>

using namespace kavel;

namespace {

QString Fixture(const fixtures::MediaParams& params) {
    return QString::fromStdString(fixtures::MakeMedia(params));
}

class FileInfoModelTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(LoadLibraries(EngineLibraries)) << LastLoadError(); }
};

TEST(FileInfoTextsTest, LongNamesAreShortenedFrom46Characters) {
    const QString name45 = QString(41, 'a') + ".mp4";
    const QString name46 = QString(42, 'b') + ".mp4";
    EXPECT_EQ(ShortFileName(name45), name45);
    EXPECT_EQ(ShortFileName(name46), QString(40, 'b') + "...mp4  ");
    EXPECT_EQ(ShortFileName(QString(50, 'c')), QString(40, 'c') + "..  ") << "no extension";
}

TEST(FileInfoTextsTest, DurationAndPictureCount) {
    EXPECT_EQ(DurationSecondsText(5'025'000), "5.025 Second");
    EXPECT_EQ(DurationSecondsText(999), "0.000 Second");
    EXPECT_EQ(DurationSecondsText(3'600'000'000), "3600.000 Second");
    EXPECT_EQ(DurationSecondsText(-1), "") << "unknown";
    EXPECT_EQ(PictureCount(10'000'000, 25, 1), 250);
    EXPECT_EQ(PictureCount(10'010'000, 30000, 1001), 300);
    EXPECT_EQ(PictureCount(-1, 25, 1), -1);
    EXPECT_EQ(PictureCount(1'000'000, 0, 1), -1);
}

TEST(FileInfoTextsTest, AudioFormatIsTheNameAfterAudio) {
    EXPECT_EQ(AudioFormatFromDescription("Stream #0:0(eng), 1/25: Video: mpeg4, yuv420p\n"
                                         "Stream #0:1(eng), 1/44100: Audio: aac, 44100 Hz\n"),
              "aac");
    EXPECT_EQ(AudioFormatFromDescription("Stream #0:1: Audio: pcm_s16le\nnext line, x"),
              "pcm_s16le");
    EXPECT_EQ(AudioFormatFromDescription("Stream #0:0: Video: h264, yuv420p\n"), "");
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
    EXPECT_TRUE(texts.Format.contains("mp4")) << texts.Format.toStdString();
    EXPECT_EQ(texts.Resolution, "320x240");
    EXPECT_FALSE(texts.BitRate.isEmpty());
    EXPECT_EQ(texts.FrameRate, "25");
    EXPECT_EQ(texts.TotalFrame, "50") << "pictures, not the rate's denominator";
    // The description's text up to the comma: the codec with its profile and tag.
    EXPECT_TRUE(texts.AudioFormat.startsWith("aac (LC)")) << texts.AudioFormat.toStdString();
    EXPECT_FALSE(texts.AudioFormat.contains(","));
    EXPECT_EQ(texts.SampleRate, "44100");
    EXPECT_EQ(texts.Channel, "2");
    EXPECT_FALSE(texts.AudioBitRate.isEmpty());
}

TEST_F(FileInfoModelTest, WhatIsUnknownStaysBlank) {
    // An audio-only file shows nothing at all; so do no file and a file that is no media.
    const QString audioOnly =
        Fixture({.Container = "wav", .Video = false, .AudioStreams = 1, .AudioCodec = "pcm_s16le"});
    EXPECT_EQ(DescribeFile(audioOnly), FileInfoTexts{});
    EXPECT_EQ(DescribeFile(QString()), FileInfoTexts{});
    EXPECT_EQ(DescribeFile(QString::fromStdString(fixtures::MakeRandomFile(4096))),
              FileInfoTexts{});

    // A video without sound: the audio fields are blank.
    const FileInfoTexts silent = DescribeFile(Fixture({.Seconds = 1.0}));
    EXPECT_EQ(silent.Resolution, "160x120");
    EXPECT_TRUE(silent.AudioFormat.isEmpty() && silent.AudioBitRate.isEmpty() &&
                silent.SampleRate.isEmpty() && silent.Channel.isEmpty());

    // No duration known: blank duration and picture count, never a garbage number.
    const FileInfoTexts endless =
        DescribeFile(QString::fromStdString(fixtures::MakeMedia(fixtures::NoDurationParams())));
    EXPECT_EQ(endless.FileLength, "");
    EXPECT_EQ(endless.TotalFrame, "");
    EXPECT_EQ(endless.Resolution, "160x120");
}

TEST_F(FileInfoModelTest, AnNtscRateShowsItsDecimals) {
    const FileInfoTexts texts =
        DescribeFile(Fixture({.Container = "avi", .Seconds = 1.0, .FrameRate = {30000, 1001}}));
    EXPECT_EQ(texts.FrameRate, "29.97");
    EXPECT_EQ(texts.TotalFrame, "30");
}

}  // namespace
