// kavel-convert stopped by the keyboard and by signals at awkward moments: Ctrl-C itself, a
// second signal while the first one's cancel runs, a signal while the files are still being
// probed, a pipe given as a source, and a file size limit (a full disk) that the program meets
// itself rather than through a shell that shields it.

#include "cli/CommandLine.h"
#include "support/MediaFixtures.h"
#include "support/RunProgram.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

namespace kavel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One kavel-convert process with its output and errors in files, ended by the test's deadline at
// the latest (then killed, and the test fails).
class Program {
public:
    Program(const std::vector<std::string>& arguments, const std::string& folder,
            const std::function<void()>& inChild = {})
        : out_(folder + "/run.out"), errors_(folder + "/run.err") {
        // What an earlier program wrote must not be read as this one's.
        fs::remove(out_);
        fs::remove(errors_);
        const std::string program = std::string(KAVEL_BIN_DIR) + "/kavel-convert";
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            freopen(out_.c_str(), "w", stdout);
            freopen(errors_.c_str(), "w", stderr);
            freopen("/dev/null", "r", stdin);
            if (inChild)
                inChild();
            execv(program.c_str(), argv.data());
            _exit(127);
        }
    }
    ~Program() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    pid_t Pid() const { return pid_; }
    std::string Out() const { return ReadAll(out_); }
    std::string Errors() const { return ReadAll(errors_); }

    // Waits until the condition holds or the program has ended; false at the deadline.
    bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds limit = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (Ended() || std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
    // The exit status, or nothing when the program did not exit by itself within the limit
    // (killed by a signal, or still running: then it is killed).
    std::optional<int> Status(std::chrono::seconds limit = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!Ended() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        if (!status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            status_ = -1;
            return std::nullopt;
        }
        if (!WIFEXITED(*status_))
            return std::nullopt;
        return WEXITSTATUS(*status_);
    }
    std::string EndedBy() const {
        if (status_ && *status_ >= 0 && WIFSIGNALED(*status_))
            return "killed by signal " + std::to_string(WTERMSIG(*status_));
        return "did not end";
    }

private:
    bool Ended() {
        if (status_)
            return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_)
            status_ = status;
        return bool(status_);
    }

    std::string out_;
    std::string errors_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

class CancelSignalTest : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fixtures::TempPath(std::string("cancel-") +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }

    std::vector<std::string> Arguments(const std::vector<std::string>& files,
                                       const std::string& profile = "205") const {
        // One file at a time: the files after the one a signal stops are still waiting.
        std::vector<std::string> arguments = {"--settings",   folder_ + "/settings.ini",
                                              "--output-dir", folder_ + "/out",
                                              "--profile",    profile,
                                              "--threads",    "1",
                                              "--jobs",       "1"};
        arguments.insert(arguments.end(), files.begin(), files.end());
        return arguments;
    }

    std::vector<std::string> Outputs() const {
        std::vector<std::string> names;
        if (fs::exists(folder_ + "/out"))
            for (const auto& entry : fs::directory_iterator(folder_ + "/out"))
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The one output is a whole file that stops early: it decodes, and holds fewer pictures
    // than the source.
    void ExpectOneValidShorterOutput(size_t sourcePictures, const std::string& said) const {
        const std::vector<std::string> outputs = Outputs();
        ASSERT_EQ(outputs.size(), 1u) << said;
        const fixtures::DecodedVideo video = fixtures::DecodeVideo(folder_ + "/out/" + outputs[0]);
        EXPECT_FALSE(video.Counters.empty());
        EXPECT_LT(video.Counters.size(), sourcePictures);
    }

    static std::string LongSource() {
        return fixtures::MakeMedia(
            {.Seconds = 20.0, .Width = 320, .Height = 240, .AudioStreams = 1});
    }

    std::string folder_;
};

// Ctrl-C, and more signals while its cancel runs: the file being converted is finished valid and
// shorter, the next file never starts, and the program ends with a status that says not
// everything converted. A signal that comes once the cancel is over (the summary written) may
// end the program by itself, as a second Ctrl-C usually does; it never hangs.
TEST_F(CancelSignalTest, CtrlCAndMoreSignalsDuringTheCancel) {
    const std::string longer = LongSource();
    const std::string other = fixtures::MakeMedia({.Seconds = 0.3});
    enum class When { Alone, AfterCancelling, AllAtOnce };
    const struct {
        const char* name;
        When when;
        std::vector<int> more;
    } cases[] = {
        {"Ctrl-C", When::Alone, {}},
        {"Ctrl-C, then Ctrl-C again once it says it cancels", When::AfterCancelling, {SIGINT}},
        {"Ctrl-C, then SIGTERM and SIGHUP once it says it cancels",
         When::AfterCancelling,
         {SIGTERM, SIGHUP}},
        // Held stopped, so that all of them arrive together before the cancel has begun.
        {"Ctrl-C, SIGTERM and SIGHUP at once", When::AllAtOnce, {SIGTERM, SIGHUP}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_ + "/out");
        Program program(Arguments({longer, other}, "0"), folder_);
        ASSERT_TRUE(program.WaitUntil([&] { return program.Out().find('%') != std::string::npos; }))
            << program.Out() << program.Errors();
        if (c.when == When::AllAtOnce)
            kill(program.Pid(), SIGSTOP);
        kill(program.Pid(), SIGINT);
        if (c.when == When::AfterCancelling) {
            ASSERT_TRUE(program.WaitUntil([&] {
                return program.Errors().find("cancelling") != std::string::npos;
            })) << program.Errors();
        }
        for (const int signal : c.more) kill(program.Pid(), signal);
        if (c.when == When::AllAtOnce)
            kill(program.Pid(), SIGCONT);
        const std::optional<int> status = program.Status();
        const std::string summary = program.Out();
        EXPECT_NE(summary.find("0 of 2 files converted"), std::string::npos) << summary;
        if (status) {
            EXPECT_EQ(*status, 1);
        } else {
            // Only the late signal may end it, and only after the summary.
            ASSERT_EQ(c.when, When::AfterCancelling) << program.EndedBy() << "\n" << summary;
            EXPECT_NE(program.EndedBy().find("killed by signal"), std::string::npos)
                << program.EndedBy();
        }
        ExpectOneValidShorterOutput(500, summary + program.Errors());
    }
}

// Ctrl-C while a join writes its second file: the summary says of each file what happened to
// it: the first was joined whole, the second stopped part way, the last two never started.
TEST_F(CancelSignalTest, CtrlCInAJoinReportsEachFileAsItFared) {
    const auto clip = [](const char* stem, double seconds) {
        return fixtures::MakeMedia(
            {.FileStem = stem, .Seconds = seconds, .Width = 320, .Height = 240, .AudioStreams = 1});
    };
    std::vector<std::string> arguments =
        Arguments({clip("first", 0.4), LongSource(), clip("third", 0.4), clip("fourth", 0.4)});
    arguments.insert(arguments.begin(), "--join");
    Program program(arguments, folder_);
    // Between 2 % and 97 % of the 21.2 s the second file is being written: past the first
    // file's 0.4 s and before the third's. The 720p profile keeps a progress line (every half
    // second) well inside that on a fast machine.
    ASSERT_TRUE(program.WaitUntil([&] {
        const std::string out = program.Out();
        for (int percent = 2; percent <= 97; ++percent)
            if (out.find(" " + std::to_string(percent) + "%") != std::string::npos)
                return true;
        return false;
    })) << program.Out()
        << program.Errors();
    kill(program.Pid(), SIGINT);
    const std::optional<int> status = program.Status();
    ASSERT_TRUE(status) << program.EndedBy() << "\n" << program.Out();
    EXPECT_EQ(*status, 1);
    const std::string summary = program.Out().substr(program.Out().find("Summary:"));
    const auto said = [&](const std::string& file) {
        const size_t at = summary.find(file);
        return at == std::string::npos
                   ? std::string()
                   : summary.substr(at, summary.find('\n', summary.find('\n', at) + 1) - at);
    };
    EXPECT_NE(said("first").find("joined whole"), std::string::npos) << summary;
    EXPECT_NE(said(LongSource()).find("stopped partway, partial output, "), std::string::npos)
        << summary;
    EXPECT_NE(said(LongSource()).find(" of 20 s"), std::string::npos) << summary;
    EXPECT_NE(said("third").find("never started"), std::string::npos) << summary;
    EXPECT_NE(said("fourth").find("never started"), std::string::npos) << summary;
    EXPECT_NE(summary.find("0 of 4 files converted"), std::string::npos) << summary;
    EXPECT_EQ(Outputs().size(), 1u) << "the shorter join is kept";
}

// A signal that comes while the files are still being probed (as they are added, or as the run
// builds its tasks): nothing is converted, nothing is left in the output folder, and the program
// says so and ends by itself.
TEST_F(CancelSignalTest, ASignalWhileProbingStartsNothing) {
    const std::string source = fixtures::MakeMedia({.Seconds = 0.3, .AudioStreams = 1});
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i) {
        names.push_back(folder_ + "/clip" + std::to_string(i) + ".mp4");
        fs::create_symlink(source, names.back());
    }
    Program program(Arguments(names, "0"), folder_);
    // The program is stopped now and then and looked at: the signal is sent while it is held
    // with a source open and no output made yet, so it arrives exactly then.
    const auto probing = [&] {
        std::error_code error;
        const std::string fds = "/proc/" + std::to_string(program.Pid()) + "/fd";
        for (const auto& entry : fs::directory_iterator(fds, error))
            if (fs::read_symlink(entry.path(), error) == source)
                return Outputs().empty();
        return false;
    };
    bool sent = false;
    ASSERT_TRUE(program.WaitUntil([&] {
        if (kill(program.Pid(), SIGSTOP) != 0)
            return false;
        int stopped = 0;
        waitpid(program.Pid(), &stopped, WUNTRACED);
        if (probing()) {
            kill(program.Pid(), SIGINT);
            sent = true;
        }
        kill(program.Pid(), SIGCONT);
        return sent;
    })) << program.Out()
        << program.Errors();
    const std::optional<int> status = program.Status();
    ASSERT_TRUE(status) << program.EndedBy() << "\n" << program.Out() << program.Errors();
    EXPECT_EQ(*status, 1);
    EXPECT_NE(program.Out().find("0 of 30 files converted"), std::string::npos) << program.Out();
    EXPECT_TRUE(Outputs().empty());
}

// A pipe is no file the engine can open twice (once to probe, once to convert): it is left out
// with its reason rather than waited on, and the other files convert.
TEST_F(CancelSignalTest, APipeGivenAsASourceIsLeftOutNotWaitedOn) {
    const std::string source = fixtures::MakeMedia({.Seconds = 0.3, .AudioStreams = 1});
    const std::string pipe = folder_ + "/stream.mp4";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    Program program(Arguments({pipe, source}, "0"), folder_);
    const std::optional<int> status = program.Status(20s);
    ASSERT_TRUE(status) << program.EndedBy() << "\n" << program.Out() << program.Errors();
    EXPECT_EQ(*status, 1);
    EXPECT_NE(program.Out().find("skipped: not a regular file"), std::string::npos)
        << program.Out();
    EXPECT_NE(program.Out().find("1 of 2 files converted"), std::string::npos) << program.Out();
}

// A file size limit (what a full disk looks like to one program, set with ulimit -f) met by the
// program itself, with no shell that ignores the limit's signal for it: the settings file keeps
// what it held and no temporary beside it; a conversion fails, named, and leaves nothing.
TEST_F(CancelSignalTest, AFileSizeLimitIsAnErrorNotTheEndOfTheProgram) {
    const std::string source = fixtures::MakeMedia({.Seconds = 2.0, .AudioStreams = 1});
    const auto limited = [] {
        const rlimit limit{20000, 20000};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
    // Settings larger than the limit: storing the profile's defaults cannot be finished.
    std::string big = "[padding]\n";
    while (big.size() < 30000) big += "line" + std::to_string(big.size()) + "=some text\n";
    { std::ofstream(folder_ + "/settings.ini") << big; }
    {
        Program program(Arguments({source}, "0"), folder_, limited);
        const std::optional<int> status = program.Status();
        ASSERT_TRUE(status) << program.EndedBy() << "\n" << program.Errors();
        EXPECT_EQ(*status, 1);
        EXPECT_NE(program.Errors().find("Unable to write to " + folder_ + "/settings.ini"),
                  std::string::npos)
            << program.Errors();
    }
    EXPECT_EQ(ReadAll(folder_ + "/settings.ini"), big);
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(folder_))
        if (entry.path().filename().string().find("settings") != std::string::npos)
            entries.push_back(entry.path().filename().string());
    EXPECT_EQ(entries, std::vector<std::string>{"settings.ini"});

    // Small settings, a large output.
    fs::remove(folder_ + "/settings.ini");
    {
        Program program(Arguments({source}, "0"), folder_, limited);
        const std::optional<int> status = program.Status();
        ASSERT_TRUE(status) << program.EndedBy() << "\n" << program.Out() << program.Errors();
        EXPECT_EQ(*status, 1);
        EXPECT_NE(program.Out().find("File too large"), std::string::npos) << program.Out();
        EXPECT_TRUE(Outputs().empty());
    }
}

// The folders of a temporary folder whose names start with start.
std::vector<std::string> EntriesStartingWith(const std::string& folder, const std::string& start) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().filename().string().rfind(start, 0) == 0)
            names.push_back(entry.path().filename().string());
    return names;
}

// A program that ends without its clean-up, killed during a two-pass conversion or brought
// down by a video hook module that crashes (modules run inside the program), leaves its
// temporary output and its pass-log folder; the next run removes both and converts.
TEST_F(CancelSignalTest, WhatAKilledOrCrashedRunLeftIsRemovedByTheNextRun) {
    const std::string longer = LongSource();
    const std::string other = fixtures::MakeMedia({.Seconds = 0.3});
    const std::string temporary = folder_ + "/tmp";
    const auto ownTemporaryFolder = [&] { setenv("TMPDIR", temporary.c_str(), 1); };
    // The module's crash is the case under test: in a sanitizer build the signal must end the
    // program as it would anywhere, not be reported as a fault of the program's own.
    const auto crashUnreported = [&] {
        ownTemporaryFolder();
        for (const char* name : {"ASAN_OPTIONS", "TSAN_OPTIONS"}) {
            const char* options = std::getenv(name);
            const std::string value = options ? std::string(options) + ":handle_segv=0" : "";
            if (!value.empty())
                setenv(name, value.c_str(), 1);
        }
    };
    const std::vector<std::string> crashing = {"--ext-options",
                                               std::string("vhook=") + KAVEL_CRASH_HOOK};
    const struct {
        const char* name;
        std::vector<std::string> options;
        bool killed;  // by the test, else by the module
    } cases[] = {
        {"killed during a two-pass conversion", {}, true},
        {"a module crashes in the first pass", crashing, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_ + "/out");
        fs::remove_all(temporary);
        fs::create_directories(temporary);
        std::vector<std::string> files = c.options;
        files.insert(files.end(), {"--two-pass", longer, other});
        Program program(Arguments(files, "0"), folder_,
                        c.killed ? std::function<void()>(ownTemporaryFolder)
                                 : std::function<void()>(crashUnreported));
        if (c.killed) {
            ASSERT_TRUE(program.WaitUntil([&] {
                return !EntriesStartingWith(temporary, "kavel-passlog-").empty();
            })) << program.Out()
                << program.Errors();
            kill(program.Pid(), SIGKILL);
        }
        const std::optional<int> status = program.Status();
        // Killed by its signal; a sanitizer build reports the crash and exits instead.
        EXPECT_TRUE(!status || *status != 0) << program.Out();
        EXPECT_EQ(program.Out().find("converted"), std::string::npos) << program.Out();
        EXPECT_EQ(EntriesStartingWith(temporary, "kavel-passlog-").size(), 1u);
        const std::vector<std::string> left = Outputs();
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].substr(left[0].size() - 5), ".part");

        Program next(Arguments({other}, "0"), folder_, ownTemporaryFolder);
        const std::optional<int> nextStatus = next.Status();
        ASSERT_TRUE(nextStatus) << next.EndedBy() << "\n" << next.Out() << next.Errors();
        EXPECT_EQ(*nextStatus, 0) << next.Out() << next.Errors();
        EXPECT_TRUE(fs::is_empty(temporary));
        EXPECT_EQ(Outputs().size(), 1u);
        for (const std::string& name : Outputs())
            EXPECT_EQ(name.find(".part"), std::string::npos) << name;
    }
    // The help says where a module runs, beside the option that loads it.
    const std::string usage = UsageText();
    EXPECT_NE(usage.find("A video hook module (--ext-options \"vhook=MODULE.so ARGS\") runs "
                         "inside kavel-convert\nitself"),
              std::string::npos)
        << usage;
}

}  // namespace
}  // namespace kavel
