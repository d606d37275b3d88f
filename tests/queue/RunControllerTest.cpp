/*
 * Checks that RunController drives a BatchRun over the ConversionList: Start begins the run, the
 * test pumps events until RunEnded, then Finish decides the after-run actions and ReportFailures
 * posts any summary through the scripted prompter. The fixture loads the engine libraries and asks
 * for both after-actions before every test, so each test reads which of them the run's outcome
 * kept. Two tests convert real generated clips; the last feeds scripted TerminateInfo events
 * through SimulateRun and HandleTerminate without converting, and checks each row's mark, reason
 * and check state case by case.
 */
#include "queue/RunController.h"

#include "common/Settings.h"
#include "engine/base/FFmpegLoader.h"
#include "engine/base/MainThread.h"
#include "engine/probe/MediaProbe.h"
#include "profiles/ProfileCatalog.h"
#include "queue/ConversionList.h"
#include "queue/ConversionListModel.h"
#include "support/MediaFixtures.h"
#include "support/ProgramFixture.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <QTemporaryDir>

#include <algorithm>

using namespace kavel;

namespace {

class RunControllerTest : public testing::Test, protected test::ProgramFixture {
protected:
    void SetUp() override {
        // Every probe and conversion needs the libraries; an ASSERT here ends the test with the
        // loader's error instead of failing later in some other way.
        ASSERT_TRUE(LoadLibraries(EngineLibraries)) << LastLoadError();
        // Both actions start requested, so a test that finds one missing knows the run's outcome
        // withdrew it; in "the third fails" below, both are gone.
        controller_.SetOpenFolderAfter(true);
        controller_.SetShutDownAfter(true);
    }

    // Each clip gets its own stem from its index (clip0, clip1, ...), and all of them go in one
    // Add call, so the rows follow the loop's order.
    void Add(int count, double seconds = 0.6) {
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            fixtures::MediaParams params;
            params.Seconds = seconds;
            params.FileStem = "clip" + std::to_string(i);
            paths << QString::fromStdString(fixtures::MakeMedia(params));
        }
        list_.Add(paths);
    }

    // Finishes the run and reports its failures as the window does; the actions it decided
    // on, as words.
    QStringList Finish() {
        // The folder is only turned into words when OpenFolder is set; PowerOff adds its own
        // entry.
        const AfterActions due = controller_.Finish();
        controller_.ReportFailures();
        QStringList actions;
        if (due.OpenFolder)
            actions << "open " + due.Folder;
        if (due.PowerOff)
            actions << "power off";
        return actions;
    }

    // The controller is built from run_, and members are built in declaration order, so run_ must
    // stay declared above controller_.
    BatchRun run_{engine_, list_, settings_, catalog_, prompter_};
    RunController controller_{run_, list_, prompter_};
};

TEST_F(RunControllerTest, ThreeRowsConvertInOrderAndEachReachesFullProgress) {
    Add(3);
    ASSERT_EQ(list_.Count(), 3);
    std::vector<int> rowsReported;
    // RowChanged fires many times for one row; only a row's first appearance is recorded, so the
    // vector holds the order in which the rows started.
    QObject::connect(&list_, &ConversionList::RowChanged, [&](int row) {
        // A task's end may be delivered after the next task's first report: first mentions.
        if (std::find(rowsReported.begin(), rowsReported.end(), row) == rowsReported.end())
            rowsReported.push_back(row);
    });
    bool ended = false;
    QObject::connect(&controller_, &RunController::RunEnded, [&] { ended = true; });

    ASSERT_TRUE(controller_.Start());
    // Blocks until the RunEnded handler above sets ended.
    WaitPumping([&] { return ended; });
    const QStringList actions = Finish();

    // The rows started one after another, in list order.
    EXPECT_EQ(rowsReported, (std::vector<int>{0, 1, 2}));
    for (int row = 0; row < 3; ++row) EXPECT_EQ(list_.Row(row).Progress, "100%") << row;
    EXPECT_EQ(controller_.Model().Percent(), 100);
    // Done over total, three of three.
    EXPECT_EQ(controller_.Model().Progress(), "[3/3]");
    // A clean run keeps both actions; the folder opened is the out folder under the fixture's
    // temporary directory.
    EXPECT_EQ(actions, (QStringList{"open " + dir_.filePath("out"), "power off"}));
    EXPECT_TRUE(prompter_.messages.isEmpty()) << prompter_.messages.join("\n").toStdString();
}

// A file with nothing but subtitles opens, but has nothing an iPod profile can hold; a file that
// went away after it was added cannot open: both are refused before any output exists, named
// together in one message before the run starts, and again with the files that failed.
TEST_F(RunControllerTest, FilesThatCannotConvertAreNamedInOneMessageAndTheOthersStillConvert) {
    // A Matroska file with no video and one subtitle stream; it becomes row 0.
    const QString subtitlesOnly = QString::fromStdString(
        fixtures::MakeMedia({.Container = "matroska", .Video = false, .SubtitleStreams = 1}));
    list_.Add({subtitlesOnly});
    Add(2);
    const QString gone = dir_.filePath("gone.mp4");
    // The copy of row 1's clip exists while it is added, and it is removed before Start, so it
    // fails only when the run tries to open it; it becomes row 3.
    ASSERT_TRUE(QFile::copy(list_.Row(1).Caption, gone));
    list_.Add({gone});
    ASSERT_TRUE(QFile::remove(gone));
    ASSERT_EQ(list_.Count(), 4);
    bool ended = false;
    // -1 means Started never fired; the check below expects one message already posted when it
    // does.
    qsizetype messagesAtStart = -1;
    QObject::connect(&controller_, &RunController::Started,
                     [&] { messagesAtStart = prompter_.messages.size(); });
    QObject::connect(&controller_, &RunController::RunEnded, [&] { ended = true; });
    ASSERT_TRUE(controller_.Start());
    WaitPumping([&] { return ended; });
    const QStringList actions = Finish();

    EXPECT_EQ(list_.Row(0).Progress, "Failed");
    EXPECT_EQ(list_.Row(0).FailReason, "has no pictures");
    EXPECT_EQ(list_.Row(3).Progress, "Failed");
    // The list on screen names the reason wherever the mouse rests on the row.
    ConversionListModel model(list_);
    EXPECT_EQ(model.data(model.index(0, 4), Qt::ToolTipRole).toString(), "Failed: has no pictures");
    // A converted row's tooltip is its progress alone, with no reason.
    EXPECT_EQ(model.data(model.index(1, 4), Qt::ToolTipRole).toString(), "100%");
    EXPECT_EQ(list_.Row(1).Progress, "100%");
    EXPECT_EQ(list_.Row(2).Progress, "100%");
    // Told at once in one message when the run starts, and again in the summary at its end.
    EXPECT_EQ(messagesAtStart, 1);
    ASSERT_EQ(prompter_.messages.size(), 2) << prompter_.messages.join("\n").toStdString();
    // The open error's wording comes from the libraries, so the test reads it back from the row
    // instead of spelling it out.
    const QString openReason = list_.Row(3).FailReason;
    EXPECT_FALSE(openReason.isEmpty());
    // Before the start, each reason is labelled as "cannot convert" or "cannot open"; the summary
    // at the end counts against all four rows and gives the bare reasons.
    EXPECT_EQ(prompter_.messages[0], "Warning: 2 files cannot be converted and are skipped:\n\n" +
                                         subtitlesOnly + "\n    cannot convert: has no pictures\n" +
                                         gone + "\n    cannot open: " + openReason)
        << prompter_.messages[0].toStdString();
    EXPECT_EQ(prompter_.messages[1], "Warning: 2 of 4 files could not be converted:\n\n" +
                                         subtitlesOnly + "\n    has no pictures\n" + gone +
                                         "\n    " + openReason)
        << prompter_.messages[1].toStdString();
    // Both actions stay although two files failed: those two were refused before the run, and the
    // rows that did run finished.
    EXPECT_EQ(actions, (QStringList{"open " + dir_.filePath("out"), "power off"}));
    // The refused file left no output behind.
    EXPECT_FALSE(QFileInfo::exists(
        dir_.filePath("out/" + QFileInfo(subtitlesOnly).completeBaseName() + "_(new).mp4")));
}

// Each case feeds a scripted sequence of task ends to the same three rows and reads back the
// marks, the actions, the summary and the check boxes.
TEST_F(RunControllerTest, FailedFilesAreMarkedSummedUpAndDecideTheActions) {
    Add(3);
    // Each event names a row, with -1 closing the run; in these cases an event whose two flags are
    // both false leaves its row Cancelled, and one carrying an error text marks it Failed with
    // that text as its reason.
    struct Case {
        const char* name;
        std::vector<TerminateInfo> events;
        QStringList progress;
        QStringList actions;
        QString summary;
    } cases[] = {
        {"the third fails",
         {{0, true, false, ""},
          {1, true, false, ""},
          {2, false, true, "Disk full"},
          {-1, true, false, ""}},
         {"100%", "100%", "Failed"},
         {},
         "1 of 3 files could not be converted:\n\n<2>\n    Disk full"},
        {"the first fails, the third finishes",
         {{0, false, true, "Invalid data"},
          {1, true, false, ""},
          {2, true, false, ""},
          {-1, true, false, ""}},
         {"Failed", "100%", "100%"},
         {"open " + dir_.filePath("out"), "power off"},
         "1 of 3 files could not be converted:\n\n<0>\n    Invalid data"},
        {"cancelled in the second",
         {{0, true, false, ""},
          {1, false, false, ""},
          {2, false, false, ""},
          {-1, true, false, ""}},
         {"100%", "Cancelled", "Cancelled"},
         {},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompter_.messages.clear();
        // The previous case unchecked the rows it finished; checking them all again lets every
        // case start from the same list.
        list_.CheckAll();
        run_.SimulateRun({0, 1, 2});
        for (const TerminateInfo& event : c.events) run_.HandleTerminate(event);
        const QStringList actions = Finish();
        QStringList progress;
        for (int row = 0; row < 3; ++row) progress << list_.Row(row).Progress;
        EXPECT_EQ(progress, c.progress);
        EXPECT_EQ(actions, c.actions);
        QString summary = c.summary;
        // The placeholders stand for the rows' captions, temporary paths that are only known once
        // the clips exist.
        for (int row = 0; row < 3; ++row)
            summary.replace(QStringLiteral("<%1>").arg(row), list_.Row(row).Caption);
        EXPECT_EQ(prompter_.messages,
                  summary.isEmpty() ? QStringList() : QStringList{"Warning: " + summary});
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(list_.Row(row).FailReason.isEmpty(), progress[row] != "Failed");
        // A finished row is unchecked, so that a second Start does not convert it again; a
        // failed or cancelled one stays checked for another try.
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(list_.Row(row).Checked, progress[row] != "100%") << row;
    }
}

}  // namespace
