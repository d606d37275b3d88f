// A program killed with SIGKILL while it converts: its kept list brings the row back as
// "Interrupted", and the start-up clean-up takes the partial output.
#include "engine/base/MainThread.h"
#include "engine/base/TemporaryOutput.h"
#include "queue/KeptList.h"
#include "support/MediaFixtures.h"
#include "support/ProgramFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace kavel;

namespace {

constexpr const char* ChildFolder = "KAVEL_KEPT_LIST_CHILD_FOLDER";
constexpr const char* ChildClip = "KAVEL_KEPT_LIST_CHILD_CLIP";

QString SettingsIn(const QString& folder) {
    return folder + "/settings.ini";
}

// Run by the test below in a process of its own. It converts with the list kept, and once the
// list on disk shows the row's progress, tells the parent so and stops its main thread for good
// (the worker then waits for it), as a program is at the moment it is killed.
TEST(KeptListKillChild, DISABLED_ConvertUntilKilled) {
    const QString folder = qEnvironmentVariable(ChildFolder);
    if (folder.isEmpty())
        GTEST_SKIP() << "run by KeptListKillTest only";
    ASSERT_TRUE(LoadLibraries(EngineLibraries)) << LastLoadError();
    test::ScriptedPrompter prompter;
    Program program(prompter, SettingsIn(folder),
                    QStringLiteral(KAVEL_SOURCE_DIR "/data/kaveliphoneformat.ini"));
    program.Settings().SetOutPutDir(folder + "/out");
    program.Settings().SetFormat("0", "iPod Video MPEG-4 (*.mp4)");
    ListKeeper keeper(program.List(), KeptListPath(SettingsIn(folder)));
    keeper.Restore();
    ASSERT_EQ(program.List().Add({qEnvironmentVariable(ChildClip)}), 1);
    BatchRun run(program.Engine(), program.List(), program.Settings(), program.Catalog(), prompter);
    ASSERT_TRUE(run.Start());
    WaitPumping([&] { return program.List().Row(0).Progress.endsWith('%') || !run.Running(); });
    ASSERT_TRUE(run.Running());
    keeper.Flush();
    std::printf("kept\n");
    std::fflush(stdout);
    for (;;) ::pause();
}

TEST(KeptListKillTest, ARunKilledMidFileComesBackInterrupted) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    const std::string clip =
        fixtures::MakeMedia({.FileStem = "killed-mid-file", .Seconds = 12.0, .AudioStreams = 1});

    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::close(pipeEnds[0]);
        ::setenv(ChildFolder, folder.toLocal8Bit().constData(), 1);
        ::setenv(ChildClip, clip.c_str(), 1);
        ::execl("/proc/self/exe", "tests_queue",
                "--gtest_filter=KeptListKillChild.DISABLED_ConvertUntilKilled",
                "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    std::string said;
    char buffer[256];
    ssize_t got;
    while (said.find("kept\n") == std::string::npos &&
           (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        said.append(buffer, size_t(got));
    ::close(pipeEnds[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_NE(said.find("kept\n"), std::string::npos) << said;
    ASSERT_TRUE(WIFSIGNALED(status));

    // The killed run left its output under a temporary name; the start-up clean-up takes it.
    const QString out = folder + "/out";
    const auto partials = [&] {
        return QDir(out).entryList({"*.part"}, QDir::Files | QDir::Hidden).size();
    };
    EXPECT_EQ(partials(), 1);
    RemoveAbandonedOutputs(QFile::encodeName(out).toStdString());
    EXPECT_EQ(partials(), 0);

    test::ScriptedPrompter prompter;
    Program program(prompter, SettingsIn(folder),
                    QStringLiteral(KAVEL_SOURCE_DIR "/data/kaveliphoneformat.ini"));
    ListKeeper keeper(program.List(), KeptListPath(SettingsIn(folder)));
    const RestoreReport report = keeper.Restore();
    EXPECT_TRUE(report.Message(keeper.File().Path()).isEmpty());
    ASSERT_EQ(program.List().Count(), 1);
    EXPECT_EQ(program.List().Row(0).Caption.toStdString(), clip);
    EXPECT_EQ(program.List().Row(0).Progress, "Interrupted");
    EXPECT_TRUE(program.List().Row(0).Checked);
}

}  // namespace
