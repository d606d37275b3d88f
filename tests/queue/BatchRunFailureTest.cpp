// The batch run when a row cannot become a conversion after all: the engine refuses a file the
// probe read, the output folder refuses the file, the disk fills up, and the job builder fails
// half way through Start.

#include "queue/BatchRun.h"

#include "common/IniFile.h"
#include "common/Settings.h"
#include "engine/base/FFmpegLoader.h"
#include "engine/base/MainThread.h"
#include "profiles/ProfileCatalog.h"
#include "queue/ConversionList.h"
#include "support/Capabilities.h"
#include "support/MediaFixtures.h"
#include "support/ProgramFixture.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <functional>

using namespace kavel;

namespace {

// Answers every question yes and, at the Nth, does what another program (or the user in
// another window) might do meanwhile.
class MeanwhilePrompter : public test::ScriptedPrompter {
public:
    int at = 1;
    std::function<void()> meanwhile;
    bool AskYesNo(const QString& caption, const QString& text) override {
        if (questions.size() + 1 == at && meanwhile)
            meanwhile();
        return ScriptedPrompter::AskYesNo(caption, text);
    }
};

class BatchRunFailureTest : public testing::Test, protected test::ProgramFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadLibraries(EngineLibraries)) << LastLoadError();
        ASSERT_TRUE(QDir().mkpath(dir_.filePath("out")));
    }

    // A copy of a short clip with sound under a name of its own.
    QString Copy(const QString& name, double seconds = 0.3) {
        const QString copy = dir_.filePath(name);
        EXPECT_TRUE(QFile::copy(
            QString::fromStdString(fixtures::MakeMedia({.Seconds = seconds, .AudioStreams = 1})),
            copy));
        return copy;
    }

    QStringList Outputs() const {
        return QDir(dir_.filePath("out")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    bool Convert(BatchRun& run) {
        if (!run.Start())
            return false;
        WaitPumping([&run] { return !run.Running(); });
        run.Finish();
        return true;
    }

    // The job builder asks about a frame size it cannot read, so the prompter sees every row
    // after it was probed and before it becomes a task.
    void AskForEveryRow() { settings_.Ini().WriteString("formatInfo0", "paraVideoSize", "bogus"); }

    MeanwhilePrompter meanwhile_;
};

// The file the probe read is replaced before the engine opens it: that row fails with the
// engine's reason and leaves nothing, and the next row converts.
TEST_F(BatchRunFailureTest, TheEngineRefusingAProbedFileSkipsOnlyThatRow) {
    const QString first = Copy("first.mp4");
    const QString second = Copy("second.mp4");
    list_.Add({first, second});
    ASSERT_EQ(list_.Count(), 2);
    AskForEveryRow();
    meanwhile_.at = 1;
    meanwhile_.meanwhile = [&] {
        QFile::remove(first);
        QFile::copy(QString::fromStdString(fixtures::MakeRandomFile(20000)), first);
    };
    BatchRun run{engine_, list_, settings_, catalog_, meanwhile_};
    ASSERT_TRUE(Convert(run));

    EXPECT_EQ(run.TaskItemIndex(), std::vector<int>{1});
    EXPECT_EQ(list_.Row(0).Progress, "Failed");
    EXPECT_FALSE(list_.Row(0).FailReason.isEmpty());
    EXPECT_EQ(list_.Row(1).Progress, "100%");
    ASSERT_EQ(meanwhile_.messages.size(), 1);
    EXPECT_TRUE(meanwhile_.messages[0].startsWith("Warning: Cannot open " + first + ": "))
        << meanwhile_.messages[0].toStdString();
    EXPECT_EQ(meanwhile_.messages[0].count(first), 1) << "the file named once";
    EXPECT_EQ(Outputs(), QStringList{"second_(new).mp4"});
}

// An output folder the program may not write in refuses every name for a reason other than
// "exists": each row fails with that reason when its turn comes (no run of numbered names), the
// run goes on to the next, and nothing is left behind, not even a temporary file.
TEST_F(BatchRunFailureTest, AFolderThatRefusesTheOutputFailsEveryRowWithItsReason) {
    list_.Add({Copy("first.mp4"), Copy("second.mp4")});
    ASSERT_EQ(list_.Count(), 2);
    BatchRun run{engine_, list_, settings_, catalog_, prompter_};
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.filePath("out")).constData(), 0555), 0);
    bool converted = false;
    {
        // The workers start inside, so they too write as a user would.
        const test::WithoutPermissionOverride asAUser;
        converted = Convert(run);
    }
    ::chmod(QFile::encodeName(dir_.filePath("out")).constData(), 0755);
    ASSERT_TRUE(converted);
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(list_.Row(row).Progress, "Failed") << row;
        EXPECT_TRUE(list_.Row(row).FailReason.contains("ermission denied"))
            << list_.Row(row).FailReason.toStdString();
        EXPECT_FALSE(list_.Row(row).Destination.contains("_(new_")) << row;
    }
    EXPECT_TRUE(Outputs().isEmpty()) << Outputs().join(",").toStdString();
}

// A disk that fills up while the file is written (a file size limit shows it the same way): the
// file fails with the system's reason, its partial output is removed, and the run goes on.
TEST_F(BatchRunFailureTest, AFullDiskFailsTheFileAndRemovesItsOutput) {
    list_.Add({Copy("big.mp4", 2.0)});
    ASSERT_EQ(list_.Count(), 1);
    BatchRun run{engine_, list_, settings_, catalog_, prompter_};
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = signal(SIGXFSZ, SIG_IGN);
    const rlimit small{16384, saved.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool converted = Convert(run);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    ASSERT_TRUE(converted);
    EXPECT_EQ(list_.Row(0).Progress, "Failed");
    EXPECT_TRUE(list_.Row(0).FailReason.contains("too large"))
        << list_.Row(0).FailReason.toStdString();
    EXPECT_TRUE(Outputs().isEmpty()) << Outputs().join(",").toStdString();
}

// The settings change while Start builds the rows (another window stores a volume that is no
// number): Start fails with the job builder's error, and the rows built before it leave neither
// a task nor a file, so the next Start converts every row under its first name.
TEST_F(BatchRunFailureTest, AJobBuilderErrorDuringStartLeavesNoTaskAndNoFile) {
    list_.Add({Copy("a.mp4"), Copy("b.mp4"), Copy("c.mp4")});
    ASSERT_EQ(list_.Count(), 3);
    AskForEveryRow();
    meanwhile_.at = 2;
    meanwhile_.meanwhile = [&] { settings_.Ini().WriteString("formatInfo0", "paraVolume", "x"); };
    BatchRun run{engine_, list_, settings_, catalog_, meanwhile_};
    EXPECT_ANY_THROW(run.Start());
    EXPECT_FALSE(run.Running());
    EXPECT_EQ(engine_.TaskCount(), 0);
    EXPECT_TRUE(Outputs().isEmpty()) << Outputs().join(",").toStdString();

    settings_.Ini().WriteString("formatInfo0", "paraVolume", "256");
    meanwhile_.meanwhile = nullptr;
    ASSERT_TRUE(Convert(run));
    for (int row = 0; row < 3; ++row) EXPECT_EQ(list_.Row(row).Progress, "100%") << row;
    EXPECT_EQ(Outputs(), (QStringList{"a_(new).mp4", "b_(new).mp4", "c_(new).mp4"}));
}

}  // namespace
