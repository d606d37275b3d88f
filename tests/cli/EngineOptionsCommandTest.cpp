// The command line's ways into the engine's own options: --join, --two-pass, --ext-options and
// --input-options.

#include "cli/CommandLine.h"

#include "support/MediaFixtures.h"
#include "support/RunProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kavel {
namespace {

namespace fs = std::filesystem;

class EngineOptionsCommandTest : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fixtures::TempPath(testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_ + "/tmp");
    }

    // The program with its own settings file, output folder and temporary folder.
    RunResult Convert(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--settings", folder_ + "/settings.ini",
                                             "--output-dir", folder_ + "/out"});
        return RunProgram(arguments, {"env", "TMPDIR=" + folder_ + "/tmp"});
    }

    std::vector<std::string> Outputs() const {
        std::vector<std::string> names;
        if (fs::exists(folder_ + "/out"))
            for (const auto& entry : fs::directory_iterator(folder_ + "/out"))
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string folder_;
};

// The pictures' counters with the repeats of a faster output rate taken out.
std::vector<int> DistinctCounters(const std::string& path) {
    std::vector<int> counters = fixtures::DecodeVideo(path).Counters;
    counters.erase(std::unique(counters.begin(), counters.end()), counters.end());
    return counters;
}

TEST_F(EngineOptionsCommandTest, JoinWritesEveryFileIntoOneOutputNamedAfterTheFirst) {
    std::vector<std::string> sources;
    for (const char* stem : {"first", "second", "third"}) {
        sources.push_back(
            fixtures::MakeMedia({.FileStem = stem, .Seconds = 1.0, .AudioStreams = 1}));
    }
    std::vector<std::string> arguments = {"--profile", "0", "--join"};
    arguments.insert(arguments.end(), sources.begin(), sources.end());
    const RunResult result = Convert(arguments);
    ASSERT_EQ(result.Status, 0) << result.Out << result.Errors;
    EXPECT_NE(result.Out.find("3 of 3 files converted"), std::string::npos) << result.Out;
    ASSERT_EQ(Outputs(), std::vector<std::string>{"first_(new).mp4"});
    std::vector<int> expected;
    for (int clip = 0; clip < 3; ++clip)
        for (int frame = 0; frame < 25; ++frame) expected.push_back(frame);
    EXPECT_EQ(DistinctCounters(folder_ + "/out/first_(new).mp4"), expected);
}

// A part of a join whose source ends before the length it states is reported as it is for a
// file converted alone: incomplete, with the length reached, and the run does not succeed. The
// whole parts around it are joined.
TEST_F(EngineOptionsCommandTest, AJoinedPartCutShortIsIncomplete) {
    const auto clip = [](const char* stem, double seconds) {
        return fixtures::MakeMedia(
            {.Container = "matroska", .FileStem = stem, .Seconds = seconds, .AudioStreams = 1});
    };
    // Matroska states the whole length in its header: the cut copy claims 6 s and holds less.
    const std::string whole = clip("six", 6.0);
    const std::string cut =
        fixtures::MakeTruncatedCopy(whole, std::size_t(fs::file_size(whole) * 4 / 10));
    const RunResult result =
        Convert({"--profile", "0", "--join", clip("before", 1.0), cut, clip("after", 1.0)});
    EXPECT_EQ(result.Status, 1) << result.Out << result.Errors;
    EXPECT_NE(result.Out.find("joined, but incomplete: "), std::string::npos) << result.Out;
    EXPECT_NE(result.Out.find(" s of 6 s converted, the source ended early"), std::string::npos)
        << result.Out;
    EXPECT_NE(result.Out.find("2 of 3 files converted"), std::string::npos) << result.Out;
    EXPECT_EQ(Outputs(), std::vector<std::string>{"before_(new).mp4"}) << "the output is kept";
}

// Option texts the user gives: a name that no stage knows fails the file with its name, and
// an option that the profile's own setting replaces converts with a warning that says which
// value was used.
TEST_F(EngineOptionsCommandTest, GivenOptionsAreUsedOrSaidNotToBe) {
    const std::string source = fixtures::MakeMedia({.FileStem = "given", .Seconds = 0.5});
    const struct {
        const char* flag;
        const char* text;
        int status;
        const char* said;  // in the summary (status 1) or in a warning (status 0)
    } cases[] = {
        {"--ext-options", "foo=bar", 1, "not converted: unknown option foo"},
        {"--input-options", "foo=bar", 1, "unknown option foo"},
        {"--ext-options", "vcodec=nonexistent", 0, "warning: " /* the file */},
        {"--ext-options", "f=nonexistent", 0,
         "option \"f=nonexistent\" of the options text is "
         "not used: the output's own \"f=ipod\" wins"},
        {"--ext-options", "s=99999x99999", 0,
         "option \"s=99999x99999\" of the options text is "
         "not used"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.flag) + " " + c.text);
        fs::remove_all(folder_ + "/out");
        const RunResult result = Convert({"--profile", "0", c.flag, c.text, source});
        EXPECT_EQ(result.Status, c.status) << result.Out << result.Errors;
        if (c.status == 0) {
            EXPECT_NE(result.Errors.find(std::string("kavel-convert: warning: ") + source + ": "),
                      std::string::npos)
                << result.Errors;
            EXPECT_NE(result.Errors.find(c.said), std::string::npos) << result.Errors;
            EXPECT_EQ(Outputs().size(), 1u);
        } else {
            EXPECT_NE(result.Out.find(c.said), std::string::npos) << result.Out;
            EXPECT_TRUE(Outputs().empty());
        }
    }
}

TEST_F(EngineOptionsCommandTest, TwoPassConvertsAndLeavesNoLogBehind) {
    const std::string source =
        fixtures::MakeMedia({.Seconds = 3.0, .Width = 320, .Height = 240, .Grain = 12});
    const RunResult result = Convert({"--profile", "4", "--two-pass", source});
    ASSERT_EQ(result.Status, 0) << result.Out << result.Errors;
    EXPECT_EQ(Outputs().size(), 1u);
    EXPECT_TRUE(fs::is_empty(folder_ + "/tmp"));
    EXPECT_FALSE(fs::exists(folder_ + "/out/ffmpeg2pass-0.log"));
}

// --two-pass with a pass log named in the options runs the first pass into that log, which stays
// where it was named; a second run finds the name taken and fails the file with the reason.
TEST_F(EngineOptionsCommandTest, TwoPassRunsTheFirstPassIntoANamedLog) {
    const std::string source =
        fixtures::MakeMedia({.Seconds = 3.0, .Width = 320, .Height = 240, .Grain = 12});
    const std::vector<std::string> arguments = {
        "--profile", "4", "--two-pass", "--ext-options", "passlogfile=" + folder_ + "/tp", source};
    const RunResult first = Convert(arguments);
    ASSERT_EQ(first.Status, 0) << first.Out << first.Errors;
    EXPECT_EQ(Outputs().size(), 1u);
    EXPECT_GT(fs::file_size(folder_ + "/tp-0.log"), 0u);
    EXPECT_TRUE(fs::is_empty(folder_ + "/tmp"));

    const RunResult again = Convert(arguments);
    EXPECT_EQ(again.Status, 1) << again.Out << again.Errors;
    EXPECT_NE(again.Out.find("failed: Cannot write log file " + folder_ +
                             "/tp-0.log for pass-1 encoding: File exists"),
              std::string::npos)
        << again.Out;
    EXPECT_EQ(Outputs().size(), 1u);
}

// A preset file that cannot be used refuses the file, before anything is written, with the
// reason, never quoting the file.
TEST_F(EngineOptionsCommandTest, PresetFilesThatCannotBeUsedFailTheFile) {
    const std::string source = fixtures::MakeMedia({.Seconds = 0.4});
    const std::string passwords = folder_ + "/passwd";
    std::ofstream(passwords) << "root:x:0:0:root:/root:/bin/bash\n";
    const std::string large = folder_ + "/large.ffpreset";
    std::ofstream(large) << std::string(2 * 1024 * 1024, '#');
    const struct {
        std::string option;
        std::string reason;
    } cases[] = {
        {"fpre=" + folder_, "Preset \"" + folder_ + "\" cannot be read: not a regular file"},
        {"vpre=" + large, "Preset \"" + large + "\" cannot be read: larger than 1 MiB"},
        {"fpre=" + passwords, passwords + ": Invalid syntax in line 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        const RunResult result = Convert({"--profile", "0", "--ext-options", c.option, source});
        EXPECT_EQ(result.Status, 1) << result.Out << result.Errors;
        EXPECT_NE(result.Out.find("not converted: " + c.reason), std::string::npos) << result.Out;
        EXPECT_EQ((result.Out + result.Errors).find("x:0:0"), std::string::npos);
        EXPECT_TRUE(Outputs().empty());
    }
}

// Options of the engine that have no flag of their own: a statistics file for the output, and
// a time scale for the input's pictures, which makes them last twice as long.
TEST_F(EngineOptionsCommandTest, ExtendedOptionsReachTheOutputAndTheInput) {
    const std::string source = fixtures::MakeMedia({.FileStem = "extended", .Seconds = 1.0});
    const std::string stats = folder_ + "/pictures.log";
    const RunResult result = Convert({"--profile", "0", "--ext-options", "vstats_file=" + stats,
                                      "--input-options", "itsscale=0:2", source});
    ASSERT_EQ(result.Status, 0) << result.Out << result.Errors;
    ASSERT_EQ(Outputs().size(), 1u);
    const fixtures::DecodedVideo video = fixtures::DecodeVideo(folder_ + "/out/" + Outputs()[0]);
    ASSERT_FALSE(video.PtsUS.empty());
    EXPECT_NEAR(static_cast<double>(video.PtsUS.back()), 2e6, 1e5);
    EXPECT_EQ(DistinctCounters(folder_ + "/out/" + Outputs()[0]).size(), 25u);
    EXPECT_NE(ReadAll(stats).find("frame=     1 q="), std::string::npos);
}

TEST(EngineOptionsCommandLine, OptionsAreGatheredAndExplained) {
    CommandLine commandLine;
    std::string error;
    ASSERT_TRUE(
        ParseCommandLine({"--join", "--two-pass", "--ext-options", "psnr=1", "--ext-options",
                          "vbsf=dump_extra", "--input-options", "ss=1", "a.avi"},
                         commandLine, error))
        << error;
    EXPECT_TRUE(commandLine.Convert.Join);
    EXPECT_TRUE(commandLine.Convert.TwoPass);
    EXPECT_EQ(commandLine.Convert.ExtOptions, "psnr=1\nvbsf=dump_extra");
    EXPECT_EQ(commandLine.Convert.InputOptions, "ss=1");
    EXPECT_FALSE(ParseCommandLine({"--ext-options"}, commandLine, error));
    const std::string usage = UsageText();
    EXPECT_NE(usage.find("--ext-options \"vbsf=dump_extra<CRLF>psnr=1\""), std::string::npos)
        << usage;
}

}  // namespace
}  // namespace kavel
