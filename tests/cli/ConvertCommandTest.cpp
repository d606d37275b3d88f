#include "cli/ConvertCommand.h"

#include "cli/CommandLine.h"

#include "support/MediaFixtures.h"
#include "support/RunProgram.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kavel {
namespace {

namespace fs = std::filesystem;

class ConvertCommandTest : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fixtures::TempPath(testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }

    // The program with its own settings file and output folder.
    RunResult Convert(std::vector<std::string> arguments,
                      const std::vector<std::string>& launcher = {}) {
        arguments.insert(arguments.begin(), {"--settings", folder_ + "/settings.ini",
                                             "--output-dir", folder_ + "/out"});
        return RunProgram(arguments, launcher);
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

TEST_F(ConvertCommandTest, ConvertsWithAProfileAndNeverOverwrites) {
    const std::string source = fixtures::MakeMedia({.Seconds = 0.5, .AudioStreams = 1});
    for (int run = 0; run < 2; ++run) {
        const RunResult result = Convert({"--profile", "0", source});
        ASSERT_EQ(result.Status, 0) << result.Out << result.Errors;
        EXPECT_NE(result.Out.find("1 of 1 files converted"), std::string::npos) << result.Out;
        EXPECT_NE(result.Out.find("converted"), std::string::npos);
    }
    const std::string stem = fs::path(source).stem().string();
    EXPECT_EQ(Outputs(), (std::vector<std::string>{stem + "_(new).mp4", stem + "_(new_1).mp4"}));
    // The profile's defaults were stored before it converted; the chosen profile was not.
    const std::string settings = ReadAll(folder_ + "/settings.ini");
    EXPECT_NE(settings.find("[formatInfo0]"), std::string::npos) << settings;
    EXPECT_EQ(settings.find("FormatCode"), std::string::npos) << settings;
}

TEST_F(ConvertCommandTest, AnEditedProfileKeepsItsValuesAndGetsOnlyWhatItLacks) {
    std::ofstream(folder_ + "/settings.ini") << "[formatInfo402]\nparaVideoEncoder=mpeg4\n"
                                                "paraVideoSize=176x144\nparaZoom=full\n"
                                                "myOwnKey=kept\n";
    const RunResult result =
        Convert({"--profile", "402", fixtures::MakeMedia({.Seconds = 0.4, .AudioStreams = 1})});
    ASSERT_EQ(result.Status, 0) << result.Out << result.Errors;
    ASSERT_EQ(Outputs().size(), 1u);
    const RunResult info = RunProgram({"--info", folder_ + "/out/" + Outputs()[0]});
    EXPECT_NE(info.Out.find("176x144"), std::string::npos) << info.Out;
    // The section lacked its audio keys (a partial section): they came from the catalog, so
    // the file has its sound rather than silently none.
    EXPECT_NE(info.Out.find("Audio: aac"), std::string::npos) << info.Out;
    const std::string settings = ReadAll(folder_ + "/settings.ini");
    for (const char* line : {"paraVideoSize=176x144\n", "myOwnKey=kept\n", "paraZoom=full\n",
                             "paraAudioEncoder=libfaac\n"})
        EXPECT_NE(settings.find(line), std::string::npos) << line << settings;
}

TEST_F(ConvertCommandTest, TrimAndAudioProfileByName) {
    const std::string source = fixtures::MakeMedia({.Seconds = 2.0, .AudioStreams = 1});
    const RunResult result =
        Convert({"--profile", "MP3 MPEG Layer-3 Audio", "--trim", "1,0.5", source});
    ASSERT_EQ(result.Status, 0) << result.Out << result.Errors;
    ASSERT_EQ(Outputs().size(), 1u);
    const RunResult info = RunProgram({"--info", folder_ + "/out/" + Outputs()[0]});
    EXPECT_NE(info.Out.find("Audio: mp3"), std::string::npos) << info.Out;
    EXPECT_EQ(info.Out.find("Video:"), std::string::npos) << info.Out;
}

// Today's profiles are listed with the others and convert by name from the command line.
TEST_F(ConvertCommandTest, TodaysProfilesFromTheCommandLine) {
    const RunResult list = RunProgram({"--settings", folder_ + "/settings.ini", "--list-profiles"});
    ASSERT_EQ(list.Status, 0) << list.Errors;
    EXPECT_NE(list.Out.find("Phones, Tablets and Web\n"), std::string::npos) << list.Out;
    EXPECT_NE(list.Out.find(" 605  WebM AV1 1080p (*.webm)  [.webm]"), std::string::npos);
    EXPECT_NE(list.Out.find(" 607  FLAC Lossless Audio (*.flac)  [.flac]"), std::string::npos);

    const std::string source = fixtures::MakeMedia({.Seconds = 0.5, .AudioStreams = 1});
    const RunResult result = Convert({"--profile", "WebM VP9 1080p", source});
    ASSERT_EQ(result.Status, 0) << result.Out << result.Errors;
    ASSERT_EQ(Outputs().size(), 1u);
    EXPECT_EQ(fs::path(Outputs()[0]).extension(), ".webm");
    const RunResult info = RunProgram({"--info", folder_ + "/out/" + Outputs()[0]});
    EXPECT_NE(info.Out.find("Video: vp9"), std::string::npos) << info.Out;
    EXPECT_NE(info.Out.find("Audio: opus"), std::string::npos) << info.Out;
}

// --crop of two opposite sides converts under the profile's letterbox; a crop that leaves no
// picture is refused before anything is written, with its reason.
TEST_F(ConvertCommandTest, CropOfOppositeSidesConvertsAndACropLargerThanThePictureIsRefused) {
    const std::string letterboxed = fixtures::MakeMedia(
        {.Seconds = 0.3, .Width = 240, .Height = 180, .BarTop = 24, .BarBottom = 24});
    struct Case {
        const char* profile;
        const char* crop;
    } cases[] = {{"1", "24,0,24,0"}, {"601", "24,0,24,0"}, {"1", "0,40,0,40"}, {"0", "0,40,0,40"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " " + c.crop);
        const RunResult result = Convert({"--profile", c.profile, "--crop", c.crop, letterboxed});
        EXPECT_EQ(result.Status, 0) << result.Out << result.Errors;
        EXPECT_NE(result.Out.find("1 of 1 files converted"), std::string::npos) << result.Out;
    }
    const size_t written = Outputs().size();
    const RunResult refused = Convert({"--profile", "1", "--crop", "100,0,100,0", letterboxed});
    EXPECT_EQ(refused.Status, 1);
    EXPECT_NE(refused.Out.find("not converted: the crop (100 up, 100 down, 0 left, 0 right) leaves "
                               "no picture of 240x180"),
              std::string::npos)
        << refused.Out << refused.Errors;
    EXPECT_EQ(refused.Out.find("Invalid data"), std::string::npos) << refused.Out;
    EXPECT_EQ(Outputs().size(), written);
}

TEST_F(ConvertCommandTest, FailuresAndUsageErrors) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* message;
    } cases[] = {
        {{"--profile", "999", "x.avi"}, 2, "unknown profile 999"},
        {{"--zoom", "wide", "x.avi"}, 2, "invalid value 'wide' for --zoom"},
        {{"--trim", "1", "x.avi"}, 2, "invalid value '1' for --trim"},
        {{"--crop", "1,2,3", "x.avi"}, 2, "invalid value '1,2,3' for --crop"},
        {{"--font-color", "red", "x.avi"}, 2, "invalid value 'red' for --font-color"},
        {{"--jobs", "0", "x.avi"}, 2, "invalid value '0' for --jobs"},
        {{"--jobs", "many", "x.avi"}, 2, "invalid value 'many' for --jobs"},
        {{fixtures::MakeRandomFile(4096)}, 1, "skipped: not a media file"},
    };
    for (const Case& c : cases) {
        const RunResult result = Convert(c.arguments);
        EXPECT_EQ(result.Status, c.status) << c.message;
        EXPECT_NE((result.Out + result.Errors).find(c.message), std::string::npos)
            << result.Out << result.Errors;
    }
    EXPECT_TRUE(Outputs().empty());
}

// Without --jobs, and with --jobs auto, the files at once are chosen when the run starts and
// the choice is named; a count given is used as it is.
TEST_F(ConvertCommandTest, JobsAreChosenAutomaticallyUnlessACountIsGiven) {
    const std::string first = fixtures::MakeMedia({.FileStem = "auto1", .Seconds = 0.4});
    const std::string second = fixtures::MakeMedia({.FileStem = "auto2", .Seconds = 0.4});
    const std::string third = fixtures::MakeMedia({.FileStem = "auto3", .Seconds = 0.4});
    struct Case {
        std::vector<std::string> jobs;
        bool named;
    } cases[] = {{{}, true}, {{"--jobs", "auto"}, true}, {{"--jobs", "2"}, false}};
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.jobs;
        arguments.insert(arguments.end(), {"--profile", "0", first, second, third});
        const RunResult result = Convert(arguments);
        ASSERT_EQ(result.Status, 0) << result.Out << result.Errors;
        EXPECT_NE(result.Out.find("3 of 3 files converted"), std::string::npos) << result.Out;
        EXPECT_EQ(result.Out.find("Automatic chose ") != std::string::npos, c.named) << result.Out;
        if (c.named) {
            EXPECT_NE(result.Out.find("processor"), std::string::npos) << result.Out;
        }
    }
    EXPECT_EQ(Outputs().size(), 9u);

    CommandLine parsed;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"x.avi"}, parsed, error)) << error;
    EXPECT_EQ(parsed.Convert.Jobs, 0);
    ASSERT_TRUE(ParseCommandLine({"--jobs", "3", "x.avi"}, parsed, error)) << error;
    EXPECT_EQ(parsed.Convert.Jobs, 3);
}

TEST_F(ConvertCommandTest, OneBadFileDoesNotStopTheOthers) {
    const std::string good = fixtures::MakeMedia({.Seconds = 0.4});
    const RunResult result = Convert({"--profile", "402", fixtures::MakeEmptyFile(), good});
    EXPECT_EQ(result.Status, 1);
    EXPECT_NE(result.Out.find("1 of 2 files converted"), std::string::npos) << result.Out;
    EXPECT_EQ(Outputs().size(), 1u);
}

// Programs converting the same file into one folder at the same time each get a name of
// their own, and every file is whole.
TEST_F(ConvertCommandTest, RunsAtTheSameTimeNeverShareAName) {
    const std::string source = fixtures::MakeMedia({.Seconds = 0.4, .AudioStreams = 1});
    const std::string program = std::string(KAVEL_BIN_DIR) + "/kavel-convert";
    std::string one = Quoted(program);
    for (const std::string& argument :
         {std::string("--settings"), folder_ + "/settings.ini", std::string("--output-dir"),
          folder_ + "/out", std::string("--profile"), std::string("0"), source})
        one += " " + Quoted(argument);
    one += " >/dev/null 2>&1";
    const std::string all = "(" + one + " & " + one + " & " + one + " & wait) </dev/null";
    ASSERT_EQ(std::system(all.c_str()), 0);
    const std::string stem = fs::path(source).stem().string();
    EXPECT_EQ(Outputs(), (std::vector<std::string>{stem + "_(new).mp4", stem + "_(new_1).mp4",
                                                   stem + "_(new_2).mp4"}));
    // Each is the whole conversion: the same pictures as the others.
    const std::vector<int> first = fixtures::DecodeVideo(folder_ + "/out/" + Outputs()[0]).Counters;
    EXPECT_GE(first.size(), 10u);
    for (const std::string& name : Outputs())
        EXPECT_EQ(fixtures::DecodeVideo(folder_ + "/out/" + name).Counters, first) << name;
}

// Every settings write that fails ends the run with the file's name and why, never an abort.
TEST_F(ConvertCommandTest, SettingsThatCannotBeWrittenAreNamed) {
    const std::string readOnly = folder_ + "/read-only.ini";
    std::ofstream(readOnly) << "[settings]\nvolume=1\n";
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read);
    std::ofstream(folder_ + "/file");
    const struct {
        std::string settings;
        const char* reason;
    } cases[] = {
        {readOnly, "the file is read-only"},
        {folder_ + "/file/sub/settings.ini", "cannot be created"},
    };
    const std::string source = fixtures::MakeMedia({.Seconds = 0.3});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        const RunResult result = RunProgram(
            {"--settings", c.settings, "--output-dir", folder_ + "/out", "--profile", "0", source});
        EXPECT_EQ(result.Status, 1);
        EXPECT_NE(result.Errors.find("kavel-convert: Unable to write to " + c.settings + ": "),
                  std::string::npos)
            << result.Errors;
        EXPECT_NE(result.Errors.find(c.reason), std::string::npos) << result.Errors;
        EXPECT_EQ(result.Errors.find("terminate"), std::string::npos) << result.Errors;
    }
    EXPECT_EQ(ReadAll(readOnly), "[settings]\nvolume=1\n");
    EXPECT_TRUE(Outputs().empty());
}

// A folder asked for by name is used or the run ends: no other folder, and nothing stored.
TEST_F(ConvertCommandTest, AnOutputFolderThatCannotBeCreatedIsAnError) {
    std::ofstream(folder_ + "/file");
    const std::string home = folder_ + "/home";
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", home.c_str(), 1);
    const RunResult result =
        RunProgram({"--settings", folder_ + "/settings.ini", "--output-dir", folder_ + "/file/out",
                    "--profile", "0", fixtures::MakeMedia({.Seconds = 0.3})});
    setenv("HOME", oldHome.c_str(), 1);
    EXPECT_EQ(result.Status, 1);
    EXPECT_NE(result.Errors.find("cannot create the output folder " + folder_ + "/file/out: "),
              std::string::npos)
        << result.Errors;
    EXPECT_FALSE(fs::exists(folder_ + "/settings.ini"));
    EXPECT_FALSE(fs::exists(home));
}

// Files that are not converted say why, each in its own words.
TEST_F(ConvertCommandTest, SkippedFilesSayWhy) {
    const std::string good = fixtures::MakeMedia({.Seconds = 0.3});
    const std::string unreadable = folder_ + "/unreadable.mp4";
    fs::copy_file(good, unreadable);
    fs::permissions(unreadable, fs::perms::none);
    const std::string missing = folder_ + "/missing.mp4";
    const struct {
        std::vector<std::string> files;
        const char* says;
    } cases[] = {
        {{unreadable}, "skipped: cannot be read (Permission denied)"},
        {{good, good}, "skipped: given twice"},
        {{missing}, "skipped: no such file"},
        {{folder_}, "skipped: a folder"},
        {{fixtures::MakeRandomFile(4096)}, "skipped: not a media file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        std::vector<std::string> arguments = {"--settings",   folder_ + "/settings.ini",
                                              "--output-dir", folder_ + "/out",
                                              "--profile",    "0"};
        arguments.insert(arguments.end(), c.files.begin(), c.files.end());
        const RunResult result = RunProgram(arguments, HonouringPermissions());
        EXPECT_EQ(result.Status, 1);
        EXPECT_NE(result.Out.find(c.says), std::string::npos) << result.Out;
        // The window's hint about check boxes means nothing here.
        EXPECT_EQ((result.Out + result.Errors).find("check box"), std::string::npos)
            << result.Errors;
    }
}

// A conversion that fails removes what it wrote; the summary points at no file, and the
// library's reason is worded.
TEST_F(ConvertCommandTest, AFailedFileLeavesNothingBehind) {
    const std::string source = fixtures::MakeMedia({.Seconds = 2.0, .AudioStreams = 1});
    // Files of at most 20 KB: the output cannot be written to its end.
    const RunResult result = Convert(
        {"--profile", "0", source}, {"sh", "-c", "trap '' XFSZ; ulimit -f 40; exec \"$0\" \"$@\""});
    EXPECT_EQ(result.Status, 1) << result.Out << result.Errors;
    EXPECT_NE(result.Out.find("failed: "), std::string::npos) << result.Out;
    EXPECT_NE(result.Out.find("File too large"), std::string::npos) << result.Out;
    EXPECT_EQ(result.Out.find("->"), std::string::npos) << result.Out;
    EXPECT_EQ((result.Out + result.Errors).find("Error number"), std::string::npos);
    EXPECT_TRUE(Outputs().empty());
}

// A file of unknown length shows what was done so far, without a total or a time left; the
// frame rate is the file's own from its first line.
TEST_F(ConvertCommandTest, ProgressOfAFileOfUnknownLength) {
    const RunResult result =
        Convert({"--profile", "0", fixtures::MakeMedia(fixtures::NoDurationParams())});
    ASSERT_EQ(result.Status, 0) << result.Out << result.Errors;
    std::istringstream lines(result.Out);
    int progressLines = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("[1/1]", 0) != 0)
            continue;
        ++progressLines;
        EXPECT_EQ(line.find(" / "), std::string::npos) << line;
        EXPECT_EQ(line.find("left"), std::string::npos) << line;
        EXPECT_EQ(line.find("%"), std::string::npos) << line;
        EXPECT_EQ(line.find(" 0 fps"), std::string::npos) << line;
        EXPECT_NE(line.find("0:00:0"), std::string::npos) << line;
    }
    EXPECT_GT(progressLines, 0) << result.Out;
}

// SIGTERM and SIGHUP cancel as Ctrl-C does: the file being converted is finished and valid,
// the one that never started (one file at a time) leaves nothing, and the exit status says not
// everything converted.
TEST_F(ConvertCommandTest, TerminationSignalsCancelAndKeepAValidFile) {
    const std::string longer =
        fixtures::MakeMedia({.Seconds = 20.0, .Width = 320, .Height = 240, .AudioStreams = 1});
    const std::string other = fixtures::MakeMedia({.Seconds = 0.3});
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        fs::remove_all(folder_ + "/out");
        const std::string out = folder_ + "/signal.out";
        fs::remove(out);
        const std::string program = std::string(KAVEL_BIN_DIR) + "/kavel-convert";
        const std::string settings = folder_ + "/settings.ini";
        const std::string outputs = folder_ + "/out";
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            freopen(out.c_str(), "w", stdout);
            freopen("/dev/null", "w", stderr);
            execl(program.c_str(), program.c_str(), "--settings", settings.c_str(), "--output-dir",
                  outputs.c_str(), "--profile", "205", "--threads", "1", "--jobs", "1",
                  longer.c_str(), other.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Once the first file shows progress its output has its header.
        for (int wait = 0; wait < 600 && ReadAll(out).find('%') == std::string::npos; ++wait)
            usleep(50000);
        kill(pid, signal);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "killed by " << WTERMSIG(status) << "\n" << ReadAll(out);
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string summary = ReadAll(out);
        EXPECT_NE(summary.find("0 of 2 files converted"), std::string::npos) << summary;
        // The kept output is named as partial, with how much of the 20 s it holds.
        EXPECT_NE(summary.find("stopped, partial output, "), std::string::npos) << summary;
        EXPECT_NE(summary.find(" s of 20 s\n    -> "), std::string::npos) << summary;
        ASSERT_EQ(Outputs().size(), 1u) << summary;
        const fixtures::DecodedVideo video =
            fixtures::DecodeVideo(folder_ + "/out/" + Outputs()[0]);
        EXPECT_FALSE(video.Counters.empty());
        EXPECT_LT(video.Counters.size(), 600u);
    }
}

// A reader that goes away (| head -n 1) cancels the run like SIGTERM: the program is not
// ended by SIGPIPE, and the file being converted keeps a valid, shorter output.
TEST_F(ConvertCommandTest, AClosedOutputPipeCancelsAndKeepsAValidFile) {
    const std::string longer =
        fixtures::MakeMedia({.Seconds = 20.0, .Width = 320, .Height = 240, .AudioStreams = 1});
    const std::string program = std::string(KAVEL_BIN_DIR) + "/kavel-convert";
    const std::string settings = folder_ + "/settings.ini";
    const std::string outputs = folder_ + "/out";
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        freopen("/dev/null", "w", stderr);
        execl(program.c_str(), program.c_str(), "--settings", settings.c_str(), "--output-dir",
              outputs.c_str(), "--profile", "205", "--threads", "1", longer.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    // Read until the first progress line, as head -n 1 would, then go away.
    std::string seen;
    char buffer[256];
    while (seen.find('%') == std::string::npos) {
        const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        seen.append(buffer, size_t(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by " << WTERMSIG(status) << "\n" << seen;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    ASSERT_EQ(Outputs().size(), 1u) << seen;
    const fixtures::DecodedVideo video = fixtures::DecodeVideo(folder_ + "/out/" + Outputs()[0]);
    EXPECT_FALSE(video.Counters.empty());
    EXPECT_LT(video.Counters.size(), 600u);
}

// A batch holds files only for the file it converts: thirty files convert with twenty
// descriptors, where holding two for each waiting file would run out after a few.
TEST_F(ConvertCommandTest, ABatchRunsWithinAFewDescriptors) {
    const std::string clip = fixtures::MakeMedia({.Seconds = 0.2});
    fs::create_directories(folder_ + "/sources");
    std::vector<std::string> arguments = {"--profile", "0"};
    constexpr int Files = 30;
    for (int i = 0; i < Files; ++i) {
        const std::string copy = folder_ + "/sources/file" + std::to_string(i) + ".mp4";
        fs::copy_file(clip, copy);
        arguments.push_back(copy);
    }
    const RunResult result = Convert(arguments, {"sh", "-c", "ulimit -n 20; exec \"$0\" \"$@\""});
    EXPECT_EQ(result.Status, 0) << result.Out << result.Errors;
    EXPECT_NE(result.Out.find("30 of 30 files converted"), std::string::npos) << result.Out;
    EXPECT_EQ(Outputs().size(), size_t(Files));
}

// A program killed while it converts leaves only a temporary file that says what it is and
// which process wrote it, never a broken file under an output's name. A run started while that
// process lives leaves the file alone; the next run after its death removes it.
TEST_F(ConvertCommandTest, AKilledRunLeavesOnlyATemporaryFileThatTheNextRunRemoves) {
    const std::string longer = fixtures::MakeMedia(
        {.FileStem = "killed", .Seconds = 20.0, .Width = 320, .Height = 240, .AudioStreams = 1});
    const std::string other = fixtures::MakeMedia({.FileStem = "other", .Seconds = 0.3});
    const std::string program = std::string(KAVEL_BIN_DIR) + "/kavel-convert";
    const std::string settings = folder_ + "/settings.ini";
    const std::string outputs = folder_ + "/out";
    const std::string out = folder_ + "/killed.out";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        freopen(out.c_str(), "w", stdout);
        freopen("/dev/null", "w", stderr);
        execl(program.c_str(), program.c_str(), "--settings", settings.c_str(), "--output-dir",
              outputs.c_str(), "--profile", "205", "--threads", "1", longer.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int wait = 0; wait < 600 && ReadAll(out).find('%') == std::string::npos; ++wait)
        usleep(50000);
    const std::vector<std::string> whileRunning = Outputs();
    ASSERT_EQ(whileRunning.size(), 1u) << ReadAll(out);
    const std::string temporary = whileRunning[0];
    EXPECT_EQ(temporary.rfind(".killed_(new).", 0), 0u) << temporary;
    EXPECT_TRUE(temporary.ends_with(".kavel-" + std::to_string(pid) + ".part")) << temporary;

    // The writer lives: its file stays.
    RunResult result = Convert({"--profile", "0", other});
    EXPECT_EQ(result.Status, 0) << result.Out << result.Errors;
    EXPECT_EQ(Outputs(), (std::vector<std::string>{temporary, "other_(new).mp4"}));

    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(Outputs(), (std::vector<std::string>{temporary, "other_(new).mp4"}));

    result = Convert({"--profile", "0", other});
    EXPECT_EQ(result.Status, 0) << result.Out << result.Errors;
    EXPECT_EQ(Outputs(), (std::vector<std::string>{"other_(new).mp4", "other_(new_1).mp4"}));
}

TEST(ConvertCommandTextTest, TimesAndProfileNames) {
    struct Case {
        const char* text;
        bool ok;
        int64_t us;
    } times[] = {
        {"90", true, 90000000},    {"1.5", true, 1500000}, {"01:02:03.250", true, 3723250000},
        {"2:30", true, 150000000}, {"", false, 0},         {"1:2:3:4", false, 0},
        {"-1", false, 0},          {"1x", false, 0}};
    for (const Case& c : times) {
        int64_t us = 0;
        EXPECT_EQ(ParseTimeText(c.text, &us), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(us, c.us) << c.text;
        }
    }
    EXPECT_EQ(ResolveProfile("205"), 205);
    EXPECT_EQ(ResolveProfile("apple h.264 720p (1280 x 720) (*.mp4)"), 205);
    EXPECT_EQ(ResolveProfile("Apple H.264 720p (1280 x 720)"), 205);
    EXPECT_EQ(ResolveProfile("999"), -1);
    EXPECT_EQ(ResolveProfile("nothing"), -1);
}

}  // namespace
}  // namespace kavel
