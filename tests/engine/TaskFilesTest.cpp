// What a task holds and writes: no file while it waits, a temporary name while it runs, its
// own name once written, and never anything that appeared under that name meanwhile.
#include "engine/service/ConvertEngine.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/EngineLogger.h"
#include "engine/base/MainThread.h"
#include "engine/base/TemporaryOutput.h"
#include "support/MediaFixtures.h"

namespace kavel {
namespace {

namespace fs = std::filesystem;

int OpenDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class TaskFilesTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine_.LoadLibraries()) << engine_.LastErrMsg();
        EngineLogger::Instance().SetOnLog(nullptr);
        folder_ = fixtures::TempPath(testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        engine_.OnTerminate = [this](ConvertEngine&, const TerminateInfo& info) {
            if (info.TaskIndex >= 0)
                ends_.push_back(info);
            else
                runEnded_ = true;
            if (onTerminate)
                onTerminate(info);
        };
    }

    // A task converting source into folder_/name; returns the output's path.
    std::string AddConversion(const std::string& source, const std::string& name) {
        const int index = engine_.AddTask(source, nullptr);
        EXPECT_GE(index, 0) << engine_.LastErrMsg();
        OutputOptions output;
        output.VideoCodec = "mpeg4";
        const std::string path = folder_ + "/" + name;
        EXPECT_TRUE(engine_.SetOutputFile(index, path, &output)) << engine_.LastErrMsg();
        return path;
    }

    bool WaitForRunEnd() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!runEnded_) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            CurrentSynchronizer().DeliverPending(std::chrono::milliseconds(5));
        }
        return true;
    }

    std::string folder_;
    // Each end is told on a thread of its own, in turn, the run's end last: the ends are read
    // once the flag says the run has ended.
    std::vector<TerminateInfo> ends_;
    std::atomic<bool> runEnded_{false};
    std::function<void(const TerminateInfo&)> onTerminate;
    ConvertEngine engine_;
};

// Forty waiting tasks cost no more descriptors than one, and no output exists before its
// task runs.
TEST_F(TaskFilesTest, WaitingTasksHoldNoFileAndCreateNone) {
    const std::string source = fixtures::MakeMedia({.Seconds = 0.2});
    AddConversion(source, "out0.mp4");
    const int oneTask = OpenDescriptors();
    constexpr int Tasks = 40;
    for (int i = 1; i < Tasks; ++i) AddConversion(source, "out" + std::to_string(i) + ".mp4");
    EXPECT_LE(OpenDescriptors(), oneTask + 1);
    EXPECT_TRUE(fixtures::FolderEntries(folder_).empty());

    engine_.StartTask(2);
    ASSERT_TRUE(WaitForRunEnd());
    ASSERT_EQ(ends_.size(), size_t(Tasks));
    for (const TerminateInfo& end : ends_) EXPECT_TRUE(end.Finished) << end.ExceptionMsg;
    EXPECT_EQ(fixtures::FolderEntries(folder_).size(), size_t(Tasks));
    EXPECT_EQ(fixtures::DecodeVideo(folder_ + "/out39.mp4").Counters.size(), 5u);
    engine_.ClearTasks();
    EXPECT_LE(OpenDescriptors(), oneTask);
}

// When the system refuses a descriptor, that file fails with the reason and the next converts.
TEST_F(TaskFilesTest, ARefusedDescriptorFailsThatFileAndTheRunGoesOn) {
    const std::string source = fixtures::MakeMedia({.Seconds = 0.2});
    AddConversion(source, "refused.mp4");
    AddConversion(source, "after.mp4");
    // The task built last keeps its input open until another is built; one built and removed
    // leaves none holding a file.
    AddConversion(source, "removed.mp4");
    engine_.RemoveTask(2);

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The lowest free descriptor becomes the limit: nothing more can be opened.
    const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lowest, 0);
    ::close(lowest);
    rlimit lowered = saved;
    lowered.rlim_cur = rlim_t(lowest);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    onTerminate = [&saved](const TerminateInfo&) { setrlimit(RLIMIT_NOFILE, &saved); };
    engine_.StartTask(0);  // in this thread: the first end gives the descriptors back
    setrlimit(RLIMIT_NOFILE, &saved);

    ASSERT_TRUE(runEnded_);
    ASSERT_EQ(ends_.size(), 2u);
    EXPECT_TRUE(ends_[0].Exception);
    EXPECT_NE(ends_[0].ExceptionMsg.find("Too many open files"), std::string::npos)
        << ends_[0].ExceptionMsg;
    EXPECT_TRUE(ends_[1].Finished) << ends_[1].ExceptionMsg;
    EXPECT_EQ(fixtures::FolderEntries(folder_), std::vector<std::string>{"after.mp4"});
}

// While the task runs its output is a temporary file beside the destination; a file another
// program puts under the destination meanwhile is kept, and the output takes the next name.
TEST_F(TaskFilesTest, OutputGetsItsNameAtItsEndWithoutReplacingAnything) {
    const std::string source = fixtures::MakeMedia({.Seconds = 1.0});
    const std::string output = AddConversion(source, "named.mp4");
    engine_.SetProgressInterval(100);
    std::vector<std::string> whileRunning;
    engine_.OnProgress = [&](ConvertEngine&, ProgressInfo*) {
        if (!whileRunning.empty())
            return;
        whileRunning = fixtures::FolderEntries(folder_);
        std::ofstream(output) << "another program's file";
    };
    engine_.StartTask(1);
    ASSERT_TRUE(WaitForRunEnd());

    EXPECT_EQ(whileRunning,
              std::vector<std::string>{".named.mp4.kavel-" + std::to_string(getpid()) + ".part"});
    ASSERT_EQ(ends_.size(), 1u);
    EXPECT_TRUE(ends_[0].Finished) << ends_[0].ExceptionMsg;
    EXPECT_EQ(fixtures::FolderEntries(folder_),
              (std::vector<std::string>{"named.mp4", "named_2.mp4"}));
    EXPECT_EQ(Read(output), "another program's file");
    EXPECT_EQ(engine_.Task(0).OutputFileName(0), folder_ + "/named_2.mp4");
    EXPECT_EQ(fixtures::DecodeVideo(folder_ + "/named_2.mp4").Counters.size(), 25u);
}

}  // namespace
}  // namespace kavel
