#include "engine/base/TemporaryOutput.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/MediaFixtures.h"

namespace kavel {
namespace {

namespace fs = std::filesystem;

std::string Pid(long pid) {
    return std::to_string(pid);
}

void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A process that has ended and been reaped: its number names no process.
long EndedProcess() {
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

TEST(TemporaryOutput, NameSaysWhatItIsAndWhoWritesIt) {
    const std::string self = Pid(getpid());
    EXPECT_EQ(TemporaryOutputName("/out/clip_(new).mp4"),
              "/out/.clip_(new).mp4.kavel-" + self + ".part");
    EXPECT_EQ(TemporaryOutputName("clip.mp4", 2), ".clip.mp4.kavel-" + self + "-2.part");
    // A final name at the file system's limit is shortened, never the pid or the mark.
    const std::string longName = fixtures::TempPath(std::string(245, 'x') + "\xC3\xA9.mp4");
    const std::string temporary = TemporaryOutputName(longName);
    const std::string bare = fs::path(temporary).filename().string();
    EXPECT_LE(bare.size(), 255u);
    EXPECT_EQ(TemporaryOutputWriter(bare), getpid());

    const struct {
        const char* name;
        long writer;
    } cases[] = {
        {".clip.mp4.kavel-123.part", 123},
        {".clip.mp4.kavel-123-4.part", 123},
        {".a.kavel-9.kavel-77.part", 77},
        {"clip.mp4.kavel-123.part", -1},  // not hidden: a file of the user's
        {".clip.mp4.kavel-.part", -1},
        {".clip.mp4.kavel-12x.part", -1},
        {".clip.mp4.kavel-123.partial", -1},
        {".clip.mp4.kavel-0.part", -1},
        {".kavel-123.part", -1},  // names no file
    };
    for (const auto& c : cases) EXPECT_EQ(TemporaryOutputWriter(c.name), c.writer) << c.name;
}

TEST(TemporaryOutput, NamingNeverReplacesWhatHoldsTheName) {
    const std::string folder = fixtures::TempPath("naming");
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string temporary = folder + "/.out.mp4.kavel-1.part";
    Write(temporary, "the conversion");
    Write(folder + "/taken.mp4", "someone else's");
    EXPECT_EQ(NameFinishedOutput(temporary, folder + "/taken.mp4"), EEXIST);
    EXPECT_EQ(Read(folder + "/taken.mp4"), "someone else's");
    // A link that points nowhere holds the name too.
    fs::create_symlink(folder + "/nowhere", folder + "/dangling.mp4");
    EXPECT_EQ(NameFinishedOutput(temporary, folder + "/dangling.mp4"), EEXIST);
    EXPECT_FALSE(fs::exists(folder + "/nowhere"));

    EXPECT_EQ(NameFinishedOutput(temporary, folder + "/out.mp4"), 0);
    EXPECT_EQ(Read(folder + "/out.mp4"), "the conversion");
    EXPECT_EQ(fixtures::FolderEntries(folder),
              (std::vector<std::string>{"dangling.mp4", "out.mp4", "taken.mp4"}));
}

// Only files whose writer cannot be running go: not this process's, not one that cannot be
// told, and nothing that is not a temporary output file.
TEST(TemporaryOutput, AbandonedFilesAreRemovedAndLiveOnesKept) {
    const std::string folder = fixtures::TempPath("abandoned");
    fs::remove_all(folder);
    fs::create_directories(folder);
    const long ended = EndedProcess();
    // A live process of another program that got a number a writer of ours once had.
    const pid_t other = fork();
    if (other == 0) {
        execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int wait = 0;
         wait < 100 &&
         fs::read_symlink("/proc/" + Pid(other) + "/exe").filename().string() != "sleep";
         ++wait)
        usleep(10000);

    const std::vector<std::string> kept = {
        ".mine.mp4.kavel-" + Pid(getpid()) + ".part",
        "user.mp4",
        "user.mp4.kavel-" + Pid(ended) + ".part",
    };
    const std::vector<std::string> gone = {
        ".ended.mp4.kavel-" + Pid(ended) + ".part",
        ".ended.mp4.kavel-" + Pid(ended) + "-3.part",
        ".reused.mp4.kavel-" + Pid(other) + ".part",
    };
    for (const std::string& name : kept) Write(folder + "/" + name, "x");
    for (const std::string& name : gone) Write(folder + "/" + name, "x");
    // A folder named like one is not a file of ours.
    const std::string folderLike = ".dir.kavel-" + Pid(ended) + ".part";
    fs::create_directory(folder + "/" + folderLike);

    const std::vector<std::string> removed = RemoveAbandonedOutputs(folder);
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);

    EXPECT_EQ(removed.size(), gone.size());
    std::vector<std::string> expected = kept;
    expected.push_back(folderLike);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(fixtures::FolderEntries(folder), expected);
    EXPECT_TRUE(OutputWriterMayRun(getpid()));
    EXPECT_FALSE(OutputWriterMayRun(ended));
}

// Pass-log folders go when the process that made them no longer runs: ended, or its number now
// another process's (told by the start time). Nothing else goes: this process's folder, a live
// one's, a folder named the older way (whose process cannot be told), links and files named
// like one, other names.
TEST(TemporaryOutput, AbandonedPassLogFoldersAreRemovedAndLiveOnesKept) {
    const std::string parent = fixtures::TempPath("passlogs");
    fs::remove_all(parent);
    fs::create_directories(parent);
    const long ended = EndedProcess();
    // A live process of another program that made its folder as a task of ours does.
    int made[2];
    ASSERT_EQ(pipe(made), 0);
    const pid_t other = fork();
    if (other == 0) {
        std::string own = PassLogFolderTemplate(parent);
        const bool ok = mkdtemp(own.data()) != nullptr;
        const char done = ok ? '1' : '0';
        (void)!write(made[1], &done, 1);
        execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        _exit(127);
    }
    char done = 0;
    ASSERT_EQ(read(made[0], &done, 1), 1);
    close(made[0]);
    close(made[1]);
    ASSERT_EQ(done, '1');
    const std::string live = fixtures::FolderEntries(parent).at(0);

    std::string mine = PassLogFolderTemplate(parent);
    ASSERT_NE(mkdtemp(mine.data()), nullptr);
    const std::vector<std::string> gone = {
        "kavel-passlog-" + Pid(ended) + "-4711-a1B2c3",
        "kavel-passlog-" + Pid(other) + "-1-d4E5f6",  // the live process's number, not its start
    };
    const std::vector<std::string> kept = {
        fs::path(mine).filename().string(),
        live,
        "kavel-passlog-Ab12Cd",                         // the older naming
        "kavel-passlog-" + Pid(ended) + "-4711-short",  // not mkdtemp's
        "kavel-passlog-x" + Pid(ended) + "-4711-a1B2c3",
        "kavel-passlog-" + Pid(other) + "-0-g7H8i9",  // made without the start: told by number
    };
    for (const std::string& name : gone) {
        fs::create_directory(parent + "/" + name);
        Write(parent + "/" + name + "/pass-0.log", "statistics");
    }
    for (size_t i = 2; i < kept.size(); ++i) fs::create_directory(parent + "/" + kept[i]);
    const std::string target = fixtures::TempPath("passlogs-target");
    fs::remove_all(target);
    fs::create_directories(target);
    Write(target + "/keep.txt", "x");
    const std::string link = "kavel-passlog-" + Pid(ended) + "-4711-LiNk00";
    const std::string file = "kavel-passlog-" + Pid(ended) + "-4711-FiLe00";
    fs::create_directory_symlink(target, parent + "/" + link);
    Write(parent + "/" + file, "x");

    const std::vector<std::string> removed = RemoveAbandonedPassLogFolders(parent);
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);

    std::vector<std::string> expectedRemoved;
    for (const std::string& name : gone) expectedRemoved.push_back(parent + "/" + name);
    std::vector<std::string> sortedRemoved = removed;
    std::sort(sortedRemoved.begin(), sortedRemoved.end());
    std::sort(expectedRemoved.begin(), expectedRemoved.end());
    EXPECT_EQ(sortedRemoved, expectedRemoved);
    std::vector<std::string> expected = kept;
    expected.push_back(link);
    expected.push_back(file);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(fixtures::FolderEntries(parent), expected);
    EXPECT_EQ(Read(target + "/keep.txt"), "x");
}

}  // namespace
}  // namespace kavel
