#include "queue/BatchRun.h"

#include "common/Settings.h"
#include "engine/base/FFmpegLoader.h"
#include "engine/base/MainThread.h"
#include "engine/probe/MediaProbe.h"
#include "profiles/ProfileCatalog.h"
#include "queue/ConversionList.h"
#include "support/MediaFixtures.h"
#include "support/ProgramFixture.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <filesystem>

using namespace kavel;

namespace {

class BatchRunTest : public testing::Test, protected test::ProgramFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadLibraries(EngineLibraries)) << LastLoadError();
        run_.OpenFolderAfter = run_.ShutDownAfter = true;
    }

    // The after-conversion actions the run decided on, as words.
    static QStringList Actions(const AfterActions& due) {
        QStringList actions;
        if (due.OpenFolder)
            actions << "open " + due.Folder;
        if (due.PowerOff)
            actions << "power off";
        return actions;
    }

    static std::string Source(double seconds = 1.0) {
        fixtures::MediaParams params;
        params.Seconds = seconds;
        params.AudioStreams = 1;
        return fixtures::MakeMedia(params);
    }

    // Adds the files as the window's list does: each is probed through the engine.
    void Add(const QStringList& paths) { list_.Add(paths); }

    bool Convert() {
        if (!run_.Start())
            return false;
        WaitPumping([this] { return !run_.Running(); });
        run_.Finish();
        return true;
    }

    BatchRun run_{engine_, list_, settings_, catalog_, prompter_};
};

TEST_F(BatchRunTest, NoCheckedRowWarnsAndStartsNothing) {
    Add({QString::fromStdString(Source())});
    list_.UncheckAll();
    EXPECT_FALSE(run_.Start());
    EXPECT_EQ(prompter_.messages,
              QStringList{"Warning: Please select a file by clicking the check box!"});
    EXPECT_EQ(engine_.TaskCount(), 0);
}

TEST_F(BatchRunTest, ConvertsCheckedRowsWithTheStoredProfile) {
    const QString source = QString::fromStdString(Source());
    const QString copy = dir_.filePath("copy.mp4");
    ASSERT_TRUE(QFile::copy(source, copy));
    Add({source, copy, dir_.filePath("gone.mp4")});
    QFile::copy(source, dir_.filePath("gone.mp4"));
    Add({dir_.filePath("gone.mp4")});
    ASSERT_EQ(list_.Count(), 3);
    // The third file disappears after it was added: it is skipped with a message.
    QFile::remove(dir_.filePath("gone.mp4"));

    std::vector<int> percents;
    QObject::connect(&run_, &BatchRun::Progress,
                     [&](const ProgressView& view) { percents.push_back(view.Percent); });
    ASSERT_TRUE(Convert());

    EXPECT_EQ(run_.TaskItemIndex(), (std::vector<int>{0, 1}));
    EXPECT_EQ(list_.Row(0).Progress, "100%");
    EXPECT_EQ(list_.Row(1).Progress, "100%");
    // The column names the file that was written.
    for (int row = 0; row < 2; ++row) {
        EXPECT_TRUE(QFileInfo::exists(list_.Row(row).Record.DestFile)) << row;
        EXPECT_EQ(list_.Row(row).Destination, QFileInfo(list_.Row(row).Record.DestFile).fileName())
            << row;
    }
    // The skipped row says so, with the reason, rather than keeping an empty column.
    EXPECT_EQ(list_.Row(2).Progress, "Failed");
    EXPECT_FALSE(list_.Row(2).FailReason.isEmpty());
    ASSERT_EQ(prompter_.messages.size(), 1);
    EXPECT_TRUE(prompter_.messages[0].contains("gone.mp4")) << prompter_.messages[0].toStdString();
    EXPECT_FALSE(percents.empty());

    // Both sources are named after "source"-less stems: distinct names, never overwritten.
    const QStringList outputs = QDir(dir_.filePath("out")).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(outputs.size(), 2) << outputs.join(",").toStdString();
    MediaProbe probe;
    ASSERT_TRUE(probe.LoadFile(list_.Row(0).Record.DestFile.toStdString()));
    VideoStreamInfo video;
    ASSERT_TRUE(probe.GetVideoStreamInfo(probe.FirstVideoStream(), video));
    EXPECT_EQ(video.Codec.substr(0, 5), "mpeg4");
    EXPECT_EQ(probe.AudioStreamCount(), 1);

    // The profile was stored before it converted, and the actions ran once, the folder first.
    EXPECT_TRUE(settings_.Ini().SectionExists("formatInfo0"));
    EXPECT_EQ(Actions(run_.DueActions()),
              (QStringList{"open " + dir_.filePath("out"), "power off"}));
}

TEST_F(BatchRunTest, TrimmedRowConvertsItsRangeToFullProgress) {
    Add({QString::fromStdString(Source(2.0))});
    list_.Row(0).Record.TrimStart = 1000000;
    list_.Row(0).Record.TrimLength = 500000;
    int lastPercent = -1;
    QObject::connect(&run_, &BatchRun::Progress,
                     [&](const ProgressView& view) { lastPercent = view.Percent; });
    ASSERT_TRUE(Convert());
    EXPECT_EQ(list_.Row(0).Progress, "100%");
    // Measured against the trimmed length, not the whole file (which would give about 20 %).
    EXPECT_GE(lastPercent, 80);

    // 25 fps source, 29.97 fps output: the first picture shows source frame 25.
    fixtures::CounterGeometry geometry;
    const fixtures::DecodedVideo decoded =
        fixtures::DecodeVideo(list_.Row(0).Record.DestFile.toStdString(), geometry);
    ASSERT_FALSE(decoded.Counters.empty());
    EXPECT_NEAR(decoded.Counters.front(), 25, 1);
    EXPECT_NEAR(decoded.Counters.back(), 37, 1);
    MediaProbe probe;
    FileStreamInfo info;
    ASSERT_TRUE(probe.LoadFile(list_.Row(0).Record.DestFile.toStdString()));
    ASSERT_TRUE(probe.GetFileStreamInfo(info));
    EXPECT_NEAR(double(info.Duration), 500000.0, 80000.0);
}

TEST_F(BatchRunTest, AfterActionsOnlyWhenTheLastTaskFinishedInEitherOrder) {
    const QString source = QString::fromStdString(Source(0.3));
    Add({source});
    list_.UncheckAll();
    ASSERT_FALSE(run_.Start());  // nothing checked: nothing runs

    struct Case {
        const char* name;
        std::vector<TerminateInfo> events;
        bool actions;
    } cases[] = {
        {"last finished, then the end",
         {{0, false, true, "x"}, {1, true, false, ""}, {-1, true, false, ""}},
         true},
        {"the end overtakes the last",
         {{0, true, false, ""}, {-1, true, false, ""}, {1, true, false, ""}},
         true},
        {"last failed",
         {{0, true, false, ""}, {1, false, true, "x"}, {-1, true, false, ""}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run_.SimulateRun({0, 0});
        for (const TerminateInfo& event : c.events) run_.HandleTerminate(event);
        EXPECT_FALSE(run_.Running());
        EXPECT_EQ(Actions(run_.DueActions()).size(), c.actions ? 2 : 0);
    }
}

// Another program (another window, the command line) takes the chosen name between the
// choice and the engine's creation of the file: the name is not shared, the next one is taken.
class NameTakingPrompter : public test::ScriptedPrompter {
public:
    QString name;
    bool AskYesNo(const QString& caption, const QString& text) override {
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::NewOnly));
        file.write("the other program's file");
        return ScriptedPrompter::AskYesNo(caption, text);
    }
};

TEST_F(BatchRunTest, ANameTakenMeanwhileIsNeverShared) {
    NameTakingPrompter other;
    other.name = dir_.filePath("out/clip_(new).mp4");
    BatchRun run{engine_, list_, settings_, catalog_, other};
    const QString source = dir_.filePath("clip.mp4");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(Source(0.3)), source));
    Add({source});
    // A size the job builder asks about: the question comes after the name was chosen.
    settings_.Ini().WriteString("formatInfo0", "paraVideoSize", "bogus");
    ASSERT_TRUE(run.Start());
    WaitPumping([&run] { return !run.Running(); });
    run.Finish();

    EXPECT_EQ(other.questions.size(), 1);
    EXPECT_EQ(list_.Row(0).Record.DestFile, dir_.filePath("out/clip_(new_1).mp4"));
    QFile taken(other.name);
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
    EXPECT_EQ(taken.readAll(), "the other program's file");
    EXPECT_FALSE(
        fixtures::DecodeVideo(list_.Row(0).Record.DestFile.toStdString()).Counters.empty());
}

// Names are reserved at Start and shown in "Destination File", but no file exists before its
// task runs. A name another program takes meanwhile, before its task starts or while it
// converts, keeps that program's file; the row takes the next number and shows it.
TEST_F(BatchRunTest, NamesTakenDuringTheRunAreKeptAndTheRowsTakeTheNextNumber) {
    for (const char* name : {"first.mp4", "second.mp4"})
        ASSERT_TRUE(QFile::copy(QString::fromStdString(Source(1.0)), dir_.filePath(name)));
    Add({dir_.filePath("first.mp4"), dir_.filePath("second.mp4")});
    const QString out = dir_.filePath("out/");
    const auto takeName = [](const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::NewOnly)) << path.toStdString();
        file.write("the other program's file");
    };
    bool taken = false;
    QObject::connect(&run_, &BatchRun::Progress, [&](const ProgressView& view) {
        if (view.TaskIndex != 0 || taken)
            return;
        taken = true;
        takeName(out + "first_(new).mp4");
        takeName(out + "second_(new).mp4");
    });
    ASSERT_TRUE(run_.Start(1));
    EXPECT_EQ(list_.Row(0).Destination, "first_(new).mp4");
    EXPECT_EQ(list_.Row(1).Destination, "second_(new).mp4");
    // Nothing but the first file's temporary file, once its task has begun.
    const QStringList atStart =
        QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_LE(atStart.size(), 1);
    for (const QString& name : atStart)
        EXPECT_TRUE(name.startsWith(".first_(new).mp4.kavel-")) << name.toStdString();
    WaitPumping([this] { return !run_.Running(); });
    run_.Finish();

    ASSERT_TRUE(taken);
    for (int row = 0; row < 2; ++row) {
        const QString stem = row == 0 ? "first" : "second";
        EXPECT_EQ(list_.Row(row).Progress, "100%") << list_.Row(row).FailReason.toStdString();
        EXPECT_EQ(list_.Row(row).Destination, stem + "_(new_1).mp4");
        EXPECT_EQ(list_.Row(row).Record.DestFile, out + stem + "_(new_1).mp4");
        QFile other(out + stem + "_(new).mp4");
        ASSERT_TRUE(other.open(QIODevice::ReadOnly));
        EXPECT_EQ(other.readAll(), "the other program's file");
        EXPECT_FALSE(
            fixtures::DecodeVideo(list_.Row(row).Record.DestFile.toStdString()).Counters.empty());
    }
    EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
              4);
}

// The engine measures the slowest stream, which starts late in some files: what was shown as
// done stays done, and the percentage never goes back (nor beyond 100).
TEST_F(BatchRunTest, ProgressNeverGoesBack) {
    Add({QString::fromStdString(Source(0.3))});
    std::vector<int> percents;
    QObject::connect(&run_, &BatchRun::Progress,
                     [&](const ProgressView& view) { percents.push_back(view.Percent); });
    run_.SimulateRun({0});
    for (const int64_t done : {6, 2, 3, 10, 8, 120}) {
        ProgressInfo report;
        report.CurrentDuration = done * 1000000;
        report.TotalDuration = 100 * 1000000;
        engine_.OnProgress(engine_, &report);
    }
    EXPECT_EQ(percents, (std::vector<int>{6, 6, 6, 10, 10, 100}));
    EXPECT_EQ(list_.Row(0).Progress, "100%");
}

TEST(BatchRunTextTest, ProgressTexts) {
    ProgressInfo info;
    info.TaskIndex = 1;
    info.CurrentDuration = 45500000;
    info.TotalDuration = 91000000;
    info.TotalSize = 1234567;
    const ProgressView view =
        BatchRun::MakeView(info, 3, "/very/long/folder/name/that/goes/on/and/on/and/on/movie.avi");
    EXPECT_EQ(view.Percent, 50);
    EXPECT_EQ(view.CurrentTime, "0:00:45");
    EXPECT_EQ(view.Length, "0:01:31");
    EXPECT_EQ(view.FileSize, "1234 kb");
    EXPECT_EQ(view.Progress, "[2/3]");
    EXPECT_EQ(view.File, "/very/long/folder/name/that/goes/on/and/on/a...avi");
    info.TotalDuration = -1;
    EXPECT_EQ(BatchRun::MakeView(info, 3, "a.avi").Percent, -1);
    EXPECT_EQ(BatchRun::MakeView(info, 3, "a.avi").Length, "");
    EXPECT_EQ(BatchRun::MakeView(info, 3, "a.avi").File, "a.avi");
}

TEST(BatchRunTextTest, PriorityMapping) {
    ThreadPriority priority = tpHighest;
    EXPECT_TRUE(PriorityFromSetting(0, &priority));
    EXPECT_EQ(priority, tpIdle);
    EXPECT_TRUE(PriorityFromSetting(3, &priority));
    EXPECT_EQ(priority, tpLowest);
    EXPECT_FALSE(PriorityFromSetting(7, &priority));
    EXPECT_EQ(priority, tpLowest);
}

}  // namespace

namespace {

// A Pause that comes between two files holds the next file until Resume, rather than letting it
// convert while the window says paused.
TEST_F(BatchRunTest, APauseBetweenTwoFilesHoldsTheNextOne) {
    Add({QString::fromStdString(Source(0.4)), QString::fromStdString(Source(2.0))});
    ASSERT_EQ(list_.Count(), 2);
    engine_.SetProgressInterval(50);
    int64_t secondDone = 0;
    bool paused = false;
    QObject::connect(&run_, &BatchRun::TaskEnded, [&](int task, int, const TerminateInfo&) {
        if (task == 0) {
            run_.Pause();
            paused = true;
        }
    });
    QObject::connect(&run_, &BatchRun::Progress, [&](const ProgressView& view) {
        if (view.TaskIndex == 1)
            secondDone = view.Figures.CurrentDuration;
    });
    ASSERT_TRUE(run_.Start());
    WaitPumping([&] { return paused; });
    const auto pumpFor = [](int milliseconds) {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        WaitPumping([&] { return std::chrono::steady_clock::now() > until; });
    };
    // A report made just before the pause may still be on its way to the main thread.
    pumpFor(200);
    const int64_t atPause = secondDone;
    pumpFor(800);
    EXPECT_EQ(secondDone, atPause) << "the second file converted while paused";
    run_.Resume();
    WaitPumping([&] { return !run_.Running(); });
    run_.Finish();
    EXPECT_EQ(list_.Row(1).Progress, "100%");
}

}  // namespace

namespace {

// A file whose output went away while it was written is no success, and a source cut short
// after its header gives a shorter file that is kept but reported as incomplete.
TEST_F(BatchRunTest, AGoneOutputFailsAndACutSourceIsIncomplete) {
    // The first report comes early, so the folder goes while the file is being written.
    engine_.SetProgressInterval(50);
    Add({QString::fromStdString(
        fixtures::MakeMedia({.FileStem = "gone", .Seconds = 3.0, .Width = 640, .Height = 480}))});
    bool removed = false;
    QObject::connect(&run_, &BatchRun::Progress, [&](const ProgressView&) {
        if (!removed)
            removed = QDir(dir_.filePath("out")).removeRecursively();
    });
    ASSERT_TRUE(Convert());
    ASSERT_TRUE(removed);
    EXPECT_EQ(list_.Row(0).Progress, "Failed");
    EXPECT_TRUE(list_.Row(0).FailReason.contains("is gone"))
        << list_.Row(0).FailReason.toStdString();
    EXPECT_FALSE(run_.DueActions().OpenFolder);

    // Matroska states the whole length in its header: the cut copy claims 6 s and holds less.
    const std::string whole = fixtures::MakeMedia(
        {.Container = "matroska", .FileStem = "whole", .Seconds = 6.0, .AudioStreams = 1});
    const std::string cut =
        fixtures::MakeTruncatedCopy(whole, std::size_t(std::filesystem::file_size(whole) * 4 / 10));
    list_.Clear();
    Add({QString::fromStdString(cut)});
    ASSERT_EQ(list_.Count(), 1);
    ASSERT_TRUE(Convert());
    EXPECT_EQ(list_.Row(0).Progress, "Incomplete");
    EXPECT_TRUE(list_.Row(0).FailReason.startsWith("incomplete: "))
        << list_.Row(0).FailReason.toStdString();
    EXPECT_TRUE(QFileInfo::exists(list_.Row(0).Record.DestFile)) << "the shorter output is kept";
}

}  // namespace
