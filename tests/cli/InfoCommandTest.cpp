/*
 * Runs kavel-convert with --info as a child process through RunProgram, and checks what it prints
 * to standard output, to standard error and as its exit status. Each test builds its media with
 * the fixtures first, so the program reads real files. The files covered are several at once,
 * rotated or with a cover picture, HDR and SDR colour, and files that cannot be opened. The last
 * test covers usage and wrong options. The output is matched by fragments, so fields that are not
 * named in a test may change without breaking it.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/ColourFixtures.h"
#include "support/MediaFixtures.h"
#include "support/RunProgram.h"

namespace kavel {
namespace {

// rfind at 0 pins the first file's block to the very start of the output. The second block must
// follow an empty line, so the descriptions come in argument order, separated by one blank line.
TEST(InfoCommandTest, DescribesEveryFile) {
    const std::string video = fixtures::MakeMedia({});
    const std::string stream =
        fixtures::MakeMedia({.Container = "mpegts", .AudioStreams = 1, .AudioCodec = "mp2"});
    const RunResult result = RunProgram({"--info", video, stream});
    EXPECT_EQ(result.Status, 0);
    EXPECT_EQ(result.Errors, "");
    EXPECT_EQ(
        result.Out.rfind("File Name: " + video + "\nFormat Name: mov,mp4,m4a,3gp,3g2,mj2\n", 0), 0u)
        << result.Out;
    EXPECT_NE(result.Out.find("\n\nFile Name: " + stream + "\nFormat Name: mpegts\n"),
              std::string::npos)
        << result.Out;
    // Stream 1 is the mpegts audio stream: its stream id is given in brackets, followed by its
    // time base.
    EXPECT_NE(result.Out.find("Stream #1[0x101], 1/90000: Audio: mp2"), std::string::npos)
        << result.Out;
}

// Only fragments are searched for, so the order of the other fields around size, rotation and
// cover is not pinned.
TEST(InfoCommandTest, ShowsRotationAndCover) {
    const std::string turned = fixtures::MakeMedia({.Seconds = 0.2, .Rotation = 90});
    const std::string cover = fixtures::MakeMedia({.Container = "mp3",
                                                   .Seconds = 0.5,
                                                   .Width = 64,
                                                   .Height = 64,
                                                   .VideoCodec = "mjpeg",
                                                   .AttachedPicture = true,
                                                   .AudioStreams = 1,
                                                   .AudioCodec = "libmp3lame"});
    const RunResult result = RunProgram({"--info", turned, cover});
    EXPECT_EQ(result.Status, 0) << result.Errors;
    EXPECT_NE(result.Out.find("160x120"), std::string::npos) << result.Out;
    EXPECT_NE(result.Out.find(", Rotation: 90,"), std::string::npos) << result.Out;
    EXPECT_NE(result.Out.find("Video: mjpeg"), std::string::npos) << result.Out;
    EXPECT_NE(result.Out.find(", Attached Picture,"), std::string::npos) << result.Out;
}

TEST(InfoCommandTest, NamesDynamicRangeBitDepthAndColours) {
    const std::string hlg = fixtures::MakeColourClip(fixtures::HlgClip());
    const std::string pq = fixtures::MakeColourClip(fixtures::PqClip());
    const std::string plain = fixtures::MakeMedia({.Seconds = 0.2});
    const RunResult result = RunProgram({"--info", hlg, pq, plain});
    EXPECT_EQ(result.Status, 0) << result.Errors;
    // Each fragment keeps its leading and trailing comma, so it matches whole fields. The untagged
    // plain clip must print unknown for its colours and range rather than some assumed value.
    for (const char* text : {", HDR (HLG), 10-bit, colours bt2020/arib-std-b67/bt2020nc, tv range,",
                             ", HDR (PQ), 10-bit, colours bt2020/smpte2084/bt2020nc, tv range,",
                             ", SDR, 8-bit, colours unknown/unknown/unknown, unknown range,"})
        EXPECT_NE(result.Out.find(text), std::string::npos) << text << "\n" << result.Out;
}

// The arguments are ordered missing, video, noise, so the readable file sits between two failures
// and must still be described. Any failure makes the status 1.
TEST(InfoCommandTest, FileThatCannotBeOpenedGivesOneLineAndFailureStatus) {
    const std::string missing = fixtures::TempPath("missing.avi");
    const std::string noise = fixtures::MakeRandomFile(3000, 11);
    const std::string video = fixtures::MakeMedia({});
    const RunResult result = RunProgram({"--info", missing, video, noise});
    EXPECT_EQ(result.Status, 1);
    EXPECT_NE(result.Out.find("File Name: " + video + "\n"), std::string::npos) << result.Out;
    std::istringstream lines(result.Errors);
    std::string first, second, third;
    std::getline(lines, first);
    std::getline(lines, second);
    // A third read must fail: each unopenable file gives exactly one line on standard error.
    EXPECT_FALSE(std::getline(lines, third)) << result.Errors;
    EXPECT_EQ(first, "kavel-convert: " + missing + ": No such file or directory");
    // The reason given for the random file is not pinned, only that some text follows the prefix.
    EXPECT_EQ(second.rfind("kavel-convert: " + noise + ": ", 0), 0u) << second;
    EXPECT_GT(second.size(), ("kavel-convert: " + noise + ": ").size()) << second;
}

// Each case pairs the arguments with the expected status and the start of standard error.
TEST(InfoCommandTest, UsageAndWrongArguments) {
    struct Case {
        std::vector<std::string> Arguments;
        int Status;
        std::string ErrorStart;
    };
    const Case cases[] = {
        {{"--help"}, 0, ""},
        {{}, 2, "Usage: kavel-convert"},
        {{"--info"}, 2, "kavel-convert: --info needs at least one FILE"},
        {{"--bogus", "x"}, 2, "kavel-convert: unknown option --bogus"},
        {{"--info", "--loglevel"}, 2, "kavel-convert: option --loglevel needs a value"},
    };
    for (const Case& c : cases) {
        const RunResult result = RunProgram(c.Arguments);
        EXPECT_EQ(result.Status, c.Status) << c.ErrorStart;
        // rfind at 0 is a prefix test. For --help, ErrorStart is empty and always matches, which
        // is why help's standard error is checked on its own below.
        EXPECT_EQ(result.Errors.rfind(c.ErrorStart, 0), 0u) << result.Errors;
    }
    const RunResult help = RunProgram({"--help"});
    EXPECT_NE(help.Out.find("  --info"), std::string::npos) << help.Out;
    EXPECT_EQ(help.Errors, "");
}

}  // namespace
}  // namespace kavel
