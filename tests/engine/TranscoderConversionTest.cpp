// Whole conversions of generated clips, read back and checked.

#include <gtest/gtest.h>

#include <cmath>

#include "TranscoderTestSupport.h"
#include "support/MediaFixtures.h"

namespace kavel {
namespace {

using testing::Convert;
using testing::ReadFacts;

// One row of the conversion table: how to make the source, the options for the output, the output
// file's extension, and what the output must read back as. The codec strings are compared with the
// names reported by ReadFacts, so they must match those names exactly.
struct ConversionCase {
    const char* Name;
    fixtures::MediaParams Source;
    testing::Options OutputOptions;
    const char* Extension;
    // The number of non-data streams the output must have. The test skips streams whose Kind is
    // "data", so a disc format's navigation stream does not count towards this number.
    int StreamCount;
    // Video expectations (codec empty = no video stream).
    const char* VideoCodec;
    int Width;
    int Height;
    // Frames per second. Besides being checked within 0.01, it sets the tolerance on video length
    // (one frame period). It is only read when VideoCodec is non-empty, so audio-only rows can
    // leave it at 0 without dividing by zero.
    double FrameRate;
    const char* PixelFormat;
    // Audio expectations (codec empty = no audio stream).
    const char* AudioCodec;
    int SampleRate;
    int Channels;
    // The expected length shared by the video and audio checks. Both streams of a row are held to
    // the same number, each with its own tolerance.
    double Seconds;
};

// One second of the fixture's default picture stream plus one audio stream, with every other
// parameter left at its default. Rows that set no size expect 160x120 at 25 fps, and the
// stream_copy row expects mpeg4 with aac at 44100 Hz in stereo, so the table assumes the fixture
// yields those.
fixtures::MediaParams ClipWithTone() {
    fixtures::MediaParams params;
    params.Seconds = 1.0;
    params.AudioStreams = 1;
    return params;
}

// An audio-only WAV source holding one second of pcm_s16le. Only the aac_adts row uses it, so that
// conversion starts from a source with no video.
fixtures::MediaParams ToneOnly() {
    fixtures::MediaParams params;
    params.Container = "wav";
    params.Video = false;
    params.Seconds = 1.0;
    params.AudioStreams = 1;
    params.AudioCodec = "pcm_s16le";
    return params;
}

// An empty fixture. Each test instance gets its row through GetParam.
class ConversionTable : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionTable, OutputReadsBackAsAsked) {
    const ConversionCase& c = GetParam();
    // Each instance generates its own source, so no row depends on files left behind by another.
    const std::string source = fixtures::MakeMedia(c.Source);
    // The name is built from the row's Name and Extension, so every row writes a separate file and
    // failures can be traced to a row.
    const std::string output =
        fixtures::TempPath(std::string("conversion_") + c.Name + "." + c.Extension);
    const auto result = Convert(source, {}, output, c.OutputOptions);
    // If the conversion fails, ASSERT stops the test here and prints the engine's error text,
    // because no output exists to read. Finished is only an EXPECT, so the output is still
    // inspected when that flag is false.
    ASSERT_TRUE(result.Transcoded) << result.Error;
    EXPECT_TRUE(result.Finished);

    const auto facts = ReadFacts(output);
    // Every later check reads facts, so an unreadable output ends the test here.
    ASSERT_TRUE(facts.Readable);
    // Navigation packets of disc formats read back as a data stream; they are not counted.
    int mediaStreams = 0;
    for (const auto& stream : facts.Streams) {
        // The bool comparison adds 1 for each stream whose Kind is anything other than "data".
        mediaStreams += stream.Kind != "data";
    }
    EXPECT_EQ(mediaStreams, c.StreamCount);
    // First returns nullptr when the output has no stream of that kind, which the else branch
    // relies on to prove video is absent.
    const auto* video = facts.First("video");
    // Testing only the first character treats an empty codec string as "no video expected".
    if (c.VideoCodec[0]) {
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->Codec, c.VideoCodec);
        EXPECT_EQ(video->Width, c.Width);
        EXPECT_EQ(video->Height, c.Height);
        EXPECT_NEAR(video->FrameRate, c.FrameRate, 0.01);
        EXPECT_EQ(video->PixelFormat, c.PixelFormat);
        // The allowed error is one frame period plus a small epsilon to absorb rounding. At 25 fps
        // this is 0.04 + 1e-6 seconds, so a one-second clip may read back anywhere from about 0.96
        // to 1.04 s.
        EXPECT_NEAR(video->Seconds, c.Seconds, 1.0 / c.FrameRate + 1e-6);
    } else {
        EXPECT_EQ(video, nullptr);
    }
    const auto* audio = facts.First("audio");
    // This mirrors the video block. With 2048 samples at 44100 Hz lasting about 0.046 s, the 0.1 s
    // tolerance below allows roughly two frames of padding.
    if (c.AudioCodec[0]) {
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(audio->Codec, c.AudioCodec);
        EXPECT_EQ(audio->SampleRate, c.SampleRate);
        EXPECT_EQ(audio->Channels, c.Channels);
        // An audio frame holds up to 2048 samples, plus the encoder's priming.
        EXPECT_NEAR(audio->Seconds, c.Seconds, 0.1);
    } else {
        EXPECT_EQ(audio, nullptr);
    }
}

// Rows give the ConversionCase fields in declaration order. Unset fields come from encoder or
// target defaults; for example, the h264_ipod row sets only the channel count, so it expects the
// source's 44100 Hz with one channel. The mp3_only row starts from a clip with video but expects a
// single stream, and the mpeg1 row sets "r" to 25, the same rate the clip already has.
INSTANTIATE_TEST_SUITE_P(
    Formats, ConversionTable,
    ::testing::Values(
        ConversionCase{"mpeg4_mp4",
                       ClipWithTone(),
                       {{"vcodec", "mpeg4"}, {"s", "176x144"}, {"ar", "48000"}},
                       "mp4",
                       2,
                       "mpeg4",
                       176,
                       144,
                       25,
                       "yuv420p",
                       "aac",
                       48000,
                       2,
                       1.0},
        ConversionCase{"h264_ipod_mp4",
                       ClipWithTone(),
                       {{"vcodec", "libx264"}, {"vpre", "ipod320"}, {"s", "320x240"}, {"ac", "1"}},
                       "mp4",
                       2,
                       "h264",
                       320,
                       240,
                       25,
                       "yuv420p",
                       "aac",
                       44100,
                       1,
                       1.0},
        ConversionCase{"mpeg1_mpg",
                       ClipWithTone(),
                       {{"vcodec", "mpeg1video"}, {"r", "25"}},
                       "mpg",
                       2,
                       "mpeg1video",
                       160,
                       120,
                       25,
                       "yuv420p",
                       "mp2",
                       44100,
                       2,
                       1.0},
        ConversionCase{"dvd_target",
                       ClipWithTone(),
                       {{"target", "pal-dvd"}},
                       "vob",
                       2,
                       "mpeg2video",
                       720,
                       576,
                       25,
                       "yuv420p",
                       "ac3",
                       48000,
                       2,
                       1.0},
        ConversionCase{"dv_pal",
                       ClipWithTone(),
                       {{"target", "pal-dv"}},
                       "dv",
                       2,
                       "dvvideo",
                       720,
                       576,
                       25,
                       "yuv420p",
                       "pcm_s16le",
                       48000,
                       2,
                       1.0},
        ConversionCase{"wmv2_asf",
                       ClipWithTone(),
                       {{"vcodec", "wmv2"}, {"acodec", "wmav2"}},
                       "asf",
                       2,
                       "wmv2",
                       160,
                       120,
                       25,
                       "yuv420p",
                       "wmav2",
                       44100,
                       2,
                       1.0},
        ConversionCase{"xvid_avi",
                       ClipWithTone(),
                       {{"vcodec", "mpeg4"}, {"vtag", "XVID"}, {"acodec", "libmp3lame"}},
                       "avi",
                       2,
                       "mpeg4",
                       160,
                       120,
                       25,
                       "yuv420p",
                       "mp3",
                       44100,
                       2,
                       1.0},
        ConversionCase{"mp3_only",
                       ClipWithTone(),
                       {{"acodec", "libmp3lame"}, {"ab", "128000"}},
                       "mp3",
                       1,
                       "",
                       0,
                       0,
                       0,
                       "",
                       "mp3",
                       44100,
                       2,
                       1.0},
        ConversionCase{"aac_adts",
                       ToneOnly(),
                       {{"acodec", "aac"}, {"ar", "22050"}},
                       "aac",
                       1,
                       "",
                       0,
                       0,
                       0,
                       "",
                       "aac",
                       22050,
                       2,
                       1.0},
        ConversionCase{"wav",
                       ClipWithTone(),
                       {{"ac", "1"}},
                       "wav",
                       1,
                       "",
                       0,
                       0,
                       0,
                       "",
                       "pcm_s16le",
                       44100,
                       1,
                       1.0},
        ConversionCase{
            "from_mpegts",
            fixtures::MediaParams{
                .Container = "mpegts", .Seconds = 1.0, .AudioStreams = 1, .AudioCodec = "mp2"},
            {{"vcodec", "mpeg4"}},
            "mp4",
            2,
            "mpeg4",
            160,
            120,
            25,
            "yuv420p",
            "aac",
            44100,
            2,
            1.0},
        ConversionCase{"stream_copy",
                       ClipWithTone(),
                       {{"vcodec", "copy"}, {"acodec", "copy"}},
                       "mkv",
                       2,
                       "mpeg4",
                       160,
                       120,
                       25,
                       "yuv420p",
                       "aac",
                       44100,
                       2,
                       1.0}),
    [](const ::testing::TestParamInfo<ConversionCase>& info) {
        // Each row's Name becomes the test name suffix. GoogleTest requires these suffixes to be
        // unique and made only of letters, digits and underscores.
        return std::string(info.param.Name);
    });

}  // namespace
}  // namespace kavel

namespace kavel {
namespace {

// One subtitle conversion: extra options, output extension, the expected codec name, and the
// expected packet count.
struct SubtitleCase {
    const char* Name;
    testing::Options OutputOptions;
    const char* Extension;
    const char* SubtitleCodec;
    int Packets;  // the two events, and for MP4 the empty sample that fills the gap between them
};

class SubtitleTable : public ::testing::TestWithParam<SubtitleCase> {};

// Text subtitles are converted into the output's subtitle codec, or copied; every event arrives.
TEST_P(SubtitleTable, EveryEventArrives) {
    const SubtitleCase& c = GetParam();
    // The source is a Matroska file with one subtitle stream. Per the Packets field, that stream
    // carries two events.
    const std::string source = fixtures::MakeMedia({.Container = "matroska", .SubtitleStreams = 1});
    const std::string output =
        fixtures::TempPath(std::string("subtitles_") + c.Name + "." + c.Extension);
    // mpeg4 video is always requested first, and the row's options are appended after it. The
    // to_ass row appends nothing, so its output codec is whatever the mkv output picks by default.
    testing::Options options{{"vcodec", "mpeg4"}};
    options.insert(options.end(), c.OutputOptions.begin(), c.OutputOptions.end());
    const auto result = testing::Convert(source, {}, output, options);
    ASSERT_TRUE(result.Transcoded) << result.Error;
    const auto facts = testing::ReadFacts(output);
    const auto* subtitles = facts.First("subtitle");
    ASSERT_NE(subtitles, nullptr);
    EXPECT_EQ(subtitles->Codec, c.SubtitleCodec);
    // A packet count above 2 would mean an extra sample, and one below 2 a lost event. The
    // mov_text row expects 3 because of the gap-filling sample noted in the struct.
    EXPECT_EQ(subtitles->Packets, c.Packets);
}

// The copy row expects "subrip", which means the generated source's subtitles are subrip. The
// to_ass row therefore shows a real conversion rather than a copy.
INSTANTIATE_TEST_SUITE_P(
    Subtitles, SubtitleTable,
    ::testing::Values(SubtitleCase{"to_ass", {}, "mkv", "ass", 2},
                      SubtitleCase{"to_mov_text", {{"scodec", "mov_text"}}, "mp4", "mov_text", 3},
                      SubtitleCase{"copy", {{"scodec", "copy"}}, "mkv", "subrip", 2}),
    [](const ::testing::TestParamInfo<SubtitleCase>& info) {
        return std::string(info.param.Name);
    });

}  // namespace
}  // namespace kavel

namespace kavel {
namespace {

// The escaped bytes give both the source's file stem and the output name characters outside ASCII.
// The test checks that neither opening nor writing mangles the path.
TEST(TranscoderFileNames, NamesBeyondAsciiInAndOut) {
    const std::string source =
        fixtures::MakeMedia({.FileStem = "clip_\xc3\xa4\xe2\x82\xac", .Seconds = 0.4});
    const std::string output = fixtures::TempPath("ausgabe_\xc3\xb6\xe6\x97\xa5.mp4");
    const auto result = testing::Convert(source, {}, output, {{"vcodec", "mpeg4"}});
    ASSERT_TRUE(result.Transcoded) << result.Error;
    // Counters holds one value per decoded picture. A 0.4 s source at 25 fps gives 0.4 × 25 = 10
    // frames, so a count of 10 means every frame came through.
    EXPECT_EQ(fixtures::DecodeVideo(output).Counters.size(), 10u);
}

}  // namespace
}  // namespace kavel

namespace kavel {
namespace {

// One input into two outputs of their own sizes, each with all the pictures.
TEST(TranscoderOutputs, OneInputTwoOutputs) {
    // A 0.4 s clip yields ten pictures, plus one audio stream that only the small output is later
    // checked for.
    const std::string source = fixtures::MakeMedia({.Seconds = 0.4, .AudioStreams = 1});
    const std::string large = fixtures::TempPath("two_outputs_large.mp4");
    const std::string small = fixtures::TempPath("two_outputs_small.avi");
    Transcoder transcoder;
    // The generic state is created before the parser is bound to the same state and transcoder.
    // Both this order and the input-before-outputs order are repeated in each engine test.
    transcoder.State().Generic.Create();
    OptionParser parser(transcoder.State(), transcoder);
    ASSERT_TRUE(transcoder.OpenInputFile(source)) << transcoder.ErrorText();
    parser.SetOption("vcodec", "mpeg4");
    parser.SetOption("s", "320x240");
    // Options set before an OpenOutputFile call shape that output. The return value is the new
    // output's index, 0 here and 1 for the next call.
    ASSERT_EQ(transcoder.OpenOutputFile(large, false), 0) << transcoder.ErrorText();
    // The second output states its own codec and size again and adds mp2 audio. The checks then
    // confirm 80-pixel width and mp2 for it, while the first output keeps 320.
    parser.SetOption("vcodec", "mpeg4");
    parser.SetOption("s", "80x60");
    parser.SetOption("acodec", "mp2");
    ASSERT_EQ(transcoder.OpenOutputFile(small, false), 1) << transcoder.ErrorText();
    // One Transcode call feeds both outputs from the single input. Release runs before either
    // output is decoded.
    ASSERT_NO_THROW(transcoder.Transcode());
    EXPECT_TRUE(transcoder.Finished());
    transcoder.Release();

    const auto first = fixtures::DecodeVideo(large);
    const auto second = fixtures::DecodeVideo(small);
    EXPECT_EQ(first.Width, 320);
    EXPECT_EQ(second.Width, 80);
    // The counters must read 0 through 9 in order. Matching them in the small output proves that
    // scaling to 80x60 neither dropped nor repeated a picture.
    EXPECT_EQ(first.Counters, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(second.Counters, first.Counters);
    ASSERT_NE(testing::ReadFacts(small).First("audio"), nullptr);
    EXPECT_EQ(testing::ReadFacts(small).First("audio")->Codec, "mp2");
}

// Video of one input and audio of another, chosen by stream maps.
TEST(TranscoderOutputs, StreamMapsPickStreamsOfTwoInputs) {
    const std::string pictures = fixtures::MakeMedia({.Seconds = 0.4});
    // The tone is mono, unlike anything in the picture source. The channel count checked below
    // therefore proves the audio came from the second input.
    const std::string tone = fixtures::MakeMedia({.Container = "wav",
                                                  .Seconds = 0.4,
                                                  .Video = false,
                                                  .AudioStreams = 1,
                                                  .Channels = 1,
                                                  .AudioCodec = "pcm_s16le"});
    const std::string output = fixtures::TempPath("mapped.mp4");
    Transcoder transcoder;
    transcoder.State().Generic.Create();
    OptionParser parser(transcoder.State(), transcoder);
    ASSERT_TRUE(transcoder.OpenInputFile(pictures)) << transcoder.ErrorText();
    ASSERT_TRUE(transcoder.OpenInputFile(tone)) << transcoder.ErrorText();
    parser.SetOption("vcodec", "mpeg4");
    // Each map value is input index, then stream index. "0.0" takes the first input's video and
    // "1.0" the WAV's only stream, so the picture source adds no audio.
    parser.SetOption("map", "0.0");
    parser.SetOption("map", "1.0");
    ASSERT_EQ(transcoder.OpenOutputFile(output, false), 0) << transcoder.ErrorText();
    ASSERT_NO_THROW(transcoder.Transcode());
    transcoder.Release();
    const auto facts = testing::ReadFacts(output);
    ASSERT_NE(facts.First("audio"), nullptr);
    EXPECT_EQ(facts.First("audio")->Channels, 1);
    EXPECT_EQ(fixtures::DecodeVideo(output).Counters.size(), 10u);
}

}  // namespace
}  // namespace kavel

namespace kavel {
namespace {

// Without maps an output audio stream takes the input audio stream with the most frames (the
// first of equals); "newaudio" adds a stream fed by the one left over.
TEST(TranscoderMapping, AudioStreamWithMostFramesThenTheOther) {
    // Lengths gives each source audio stream's duration in seconds. FirstTone is the frequency
    // expected in output audio stream 0.
    struct Case {
        std::vector<double> Lengths;
        double FirstTone;
    };
    // In the first case both streams are equally long, so the earlier stream at 440 Hz wins. In
    // the second case stream 1 is longer, so its 660 Hz tone goes first.
    for (const Case& c : {Case{{1.0, 1.0}, 440.0}, Case{{0.5, 1.0}, 660.0}}) {
        SCOPED_TRACE(c.FirstTone);
        const std::string source = fixtures::MakeMedia(
            {.Seconds = 1.0, .Video = false, .AudioStreams = 2, .AudioSeconds = c.Lengths});
        const std::string output =
            fixtures::TempPath("two_tones_" + std::to_string(c.Lengths[0]) + ".mkv");
        Transcoder transcoder;
        transcoder.State().Generic.Create();
        OptionParser parser(transcoder.State(), transcoder);
        ASSERT_TRUE(transcoder.OpenInputFile(source)) << transcoder.ErrorText();
        parser.SetOption("acodec", "pcm_s16le");
        ASSERT_EQ(transcoder.OpenOutputFile(output, false), 0) << transcoder.ErrorText();
        // These options come after OpenOutputFile. "newaudio" then adds a second pcm_s16le audio
        // stream to the output just opened, fed by the source stream not already taken.
        parser.SetOption("acodec", "pcm_s16le");
        parser.SetOption("newaudio", "");
        ASSERT_NO_THROW(transcoder.Transcode());
        transcoder.Release();
        // The tones are told apart by their zero crossings, which the coding shifts a little.
        const auto first = fixtures::DecodeAudio(output, 0);
        const auto second = fixtures::DecodeAudio(output, 1);
        EXPECT_NEAR(first.ToneHz, c.FirstTone, 20.0);
        // The two tones sum to 1100. When the first tone is 440 Hz the second must be 1100 − 440 =
        // 660, and the reverse in the other case.
        EXPECT_NEAR(second.ToneHz, 1100.0 - c.FirstTone, 20.0);
        // The expected length is taken from whichever source stream the first tone came from. In
        // the second case 660 Hz maps to Lengths[1] = 1.0, so 44100 samples are expected within
        // one 1024-sample frame.
        const double firstLength = c.FirstTone == 440.0 ? c.Lengths[0] : c.Lengths[1];
        EXPECT_NEAR(static_cast<double>(first.Samples), 44100 * firstLength, 1024);
    }
}

}  // namespace
}  // namespace kavel
