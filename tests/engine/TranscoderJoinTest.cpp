// Join: every input of a task written one after another into one output.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TranscoderTestSupport.h"
#include "support/MediaFixtures.h"

namespace kavel {
namespace {

// Joins several generated clips into one MP4 and checks picture order, timestamps, durations,
// progress reports and the refusals for parts that do not fit or give nothing. Join drives a
// Transcoder directly: it opens every input, applies the output options, opens one output for
// joining, checks that a second output is refused, then runs. An opener's error text or a thrown
// FFmpegException ends up in JoinResult.Error.
struct JoinResult {
    std::string Error;  // the opener's or the run's
    bool Transcoded = false;
    std::vector<ProgressReport> Reports;
};

// Returns early with the opener's text on the first input or output that fails, so Transcoded
// stays false and Reports may be empty.
JoinResult Join(const std::vector<std::string>& inputs, const std::string& output,
                const testing::Options& outputOptions) {
    JoinResult result;
    Transcoder transcoder;
    transcoder.State().Generic.Create();
    transcoder.SetProgressInterval(0);
    // Every report is collected by reference, so the tests can read the last one and scan the rest
    // for clip boundaries.
    transcoder.SetOnProgress(
        [&](const ProgressReport& report) { result.Reports.push_back(report); });
    OptionParser parser(transcoder.State(), transcoder);
    // All inputs are opened before any output option is set, so a refused part is reported before
    // an output file exists.
    for (const std::string& input : inputs) {
        if (!transcoder.OpenInputFile(input)) {
            result.Error = transcoder.ErrorText();
            return result;
        }
    }
    // Options are applied after the inputs and before the output is opened.
    for (const auto& [name, value] : outputOptions) {
        parser.SetOption(name, value);
    }
    // The true flag asks for the joined output; a negative result means refused, with the reason
    // in ErrorText.
    if (transcoder.OpenOutputFile(output, true) < 0) {
        result.Error = transcoder.ErrorText();
        return result;
    }
    // One output is all a join writes.
    EXPECT_EQ(transcoder.OpenOutputFile(output + ".second.mp4", false), -1);
    EXPECT_EQ(transcoder.ErrorText(), "Cannot join more than one output file.");
    // Transcode reports failure by throwing, so success is recorded only after it returns.
    try {
        transcoder.Transcode();
        result.Transcoded = true;
    } catch (const FFmpegException& error) {
        result.Error = error.what();
    }
    return result;
}

// Builds the run from, from+1 … from+count-1; Counters(0, 3) is {0, 1, 2}.
std::vector<int> Counters(int from, int count) {
    std::vector<int> counters;
    for (int i = 0; i < count; ++i) {
        counters.push_back(from + i);
    }
    return counters;
}

TEST(TranscoderJoin, ThreeClipsFollowEachOtherWithTheirPicturesAndSound) {
    std::vector<std::string> inputs;
    // The clips differ only in tone; the checks below imply each default clip holds 50 pictures
    // over 2 seconds.
    for (double tone : {440.0, 550.0, 660.0}) {
        inputs.push_back(fixtures::MakeMedia({.AudioStreams = 1, .ToneHz = tone}));
    }
    const std::string output = fixtures::TempPath("joined_three.mp4");
    // Removed first so an output left by an earlier run cannot be taken for this one.
    std::filesystem::remove(output);
    const JoinResult result = Join(inputs, output, {{"vcodec", "mpeg4"}, {"qscale", "3"}});
    ASSERT_TRUE(result.Transcoded) << result.Error;

    const auto video = fixtures::DecodeVideo(output);
    std::vector<int> expected;
    for (int clip = 0; clip < 3; ++clip) {
        const std::vector<int> part = Counters(0, 50);
        expected.insert(expected.end(), part.begin(), part.end());
    }
    EXPECT_EQ(video.Counters, expected);
    ASSERT_EQ(video.PtsUS.size(), 150u);
    // Picture 50 is the first of the second clip and must start about 2 s in, within 10 ms, so the
    // clips follow each other without a gap or an overlap.
    EXPECT_NEAR(static_cast<double>(video.PtsUS[50]), 2e6, 1e4);
    EXPECT_NEAR(static_cast<double>(video.PtsUS[100]), 4e6, 1e4);
    const auto facts = testing::ReadFacts(output);
    ASSERT_NE(facts.First("audio"), nullptr);
    EXPECT_NEAR(facts.First("video")->Seconds, 6.0, 0.05);
    EXPECT_NEAR(facts.First("audio")->Seconds, 6.0, 0.1);

    ASSERT_FALSE(result.Reports.empty());
    const ProgressReport& last = result.Reports.back();
    EXPECT_TRUE(last.Final);
    EXPECT_NEAR(static_cast<double>(last.TotalDuration), 6e6, 1e5);
    EXPECT_NEAR(static_cast<double>(last.CurrentDuration), 6e6, 1e5);
    // Progress is measured against the whole: it passes the first clip's end on its way.
    bool pastFirst = false;
    // FileIndex 1 is the second clip; a CurrentDuration past 2e6 there shows the duration counts
    // from the start of the join, not from the clip's own start.
    for (const ProgressReport& report : result.Reports) {
        pastFirst = pastFirst || (report.FileIndex == 1 && report.CurrentDuration > 2e6);
    }
    EXPECT_TRUE(pastFirst);
}

TEST(TranscoderJoin, FrameLimitEndsTheJoin) {
    const std::vector<std::string> inputs = {fixtures::MakeMedia({}),
                                             fixtures::MakeMedia({.Seconds = 1.0})};
    const std::string output = fixtures::TempPath("joined_limited.mp4");
    std::filesystem::remove(output);
    // 60 pictures: all 50 of the first clip, then only the first 10 of the second.
    const JoinResult result = Join(inputs, output, {{"vcodec", "mpeg4"}, {"vframes", "60"}});
    ASSERT_TRUE(result.Transcoded) << result.Error;
    std::vector<int> expected = Counters(0, 50);
    const std::vector<int> second = Counters(0, 10);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(fixtures::DecodeVideo(output).Counters, expected);
}

// A later file without the sound the first one has is refused with the reason, and no output
// file is made.
TEST(TranscoderJoin, FileWithoutTheFirstOnesSoundIsRefusedBeforeTheOutputExists) {
    const std::vector<std::string> inputs = {fixtures::MakeMedia({.AudioStreams = 1}),
                                             fixtures::MakeMedia({.Seconds = 1.0})};
    const std::string output = fixtures::TempPath("joined_refused.mp4");
    std::filesystem::remove(output);
    const JoinResult result = Join(inputs, output, {{"vcodec", "mpeg4"}});
    EXPECT_EQ(result.Error, "Cannot join input #1: it has no sound, which the first file has");
    EXPECT_FALSE(std::filesystem::exists(output));
}

// A file that opens but holds no picture would leave a join silently without it: the task fails
// naming it.
TEST(TranscoderJoin, FileThatGivesNothingFailsTheJoin) {
    // The first occurrence of the AVI data list tag; cutting 4 bytes after it keeps the headers
    // and drops every picture.
    const std::string clip = fixtures::MakeMedia({.Container = "avi", .Seconds = 1.0});
    std::ifstream in(clip, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t movi = bytes.find("movi");
    ASSERT_NE(movi, std::string::npos);
    // The headers only: the stream is declared, but not one picture follows.
    const std::string empty = fixtures::MakeTruncatedCopy(clip, movi + 4);
    const std::string output = fixtures::TempPath("joined_empty_part.mp4");
    std::filesystem::remove(output);
    // The empty part sits between two good copies, so the error must name input #1 and not stop
    // silently after the first clip.
    const JoinResult result = Join({clip, empty, clip}, output, {{"vcodec", "mpeg4"}});
    EXPECT_FALSE(result.Transcoded);
    EXPECT_EQ(result.Error, "Nothing of input #1 could be joined: it gave no picture and no sound");
}

}  // namespace
}  // namespace kavel
