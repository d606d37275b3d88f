// A batch run that converts several files at once: Automatic on two processors, a pause and a
// cancel with two files running, and a file that fails while another converts.

#include "queue/BatchRun.h"

#include "common/Settings.h"
#include "engine/base/FFmpegLoader.h"
#include "engine/base/MainThread.h"
#include "engine/probe/MediaProbe.h"
#include "queue/ConversionList.h"
#include "support/MediaFixtures.h"
#include "support/ProgramFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sched.h>

#include <chrono>
#include <functional>
#include <map>
#include <utility>

using namespace kavel;

namespace {

// The process runs on the first two processors it may use while the object lives.
class TwoProcessors {
public:
    TwoProcessors() {
        sched_getaffinity(0, sizeof(saved_), &saved_);
        cpu_set_t two;
        CPU_ZERO(&two);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
            if (CPU_ISSET(cpu, &saved_)) {
                CPU_SET(cpu, &two);
                ++taken;
            }
        enough_ = CPU_COUNT(&two) == 2 && sched_setaffinity(0, sizeof(two), &two) == 0;
    }
    ~TwoProcessors() { sched_setaffinity(0, sizeof(saved_), &saved_); }
    bool Enough() const { return enough_; }

private:
    cpu_set_t saved_;
    bool enough_ = false;
};

class ParallelRunTest : public testing::Test, protected test::ProgramFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadLibraries(EngineLibraries)) << LastLoadError();
        engine_.SetProgressInterval(50);
        QObject::connect(&run_, &BatchRun::Progress, [this](const ProgressView& view) {
            reported_[view.TaskIndex] = view.Figures.CurrentDuration;
            // At once, so that both files are still converting.
            if (onBothReported && reported_.count(0) && reported_.count(1))
                std::exchange(onBothReported, nullptr)();
        });
    }

    // A copy of a clip with sound under a name of its own, in a subfolder when given.
    QString Copy(const QString& name, double seconds, int width = 160, int height = 120) {
        const QString copy = dir_.filePath(name);
        QDir().mkpath(QFileInfo(copy).path());
        EXPECT_TRUE(QFile::copy(
            QString::fromStdString(fixtures::MakeMedia(
                {.Seconds = seconds, .Width = width, .Height = height, .AudioStreams = 1})),
            copy));
        return copy;
    }

    static void PumpFor(int milliseconds) {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        WaitPumping([&] { return std::chrono::steady_clock::now() > until; });
    }

    // Every file of the output folder, hidden ones (a temporary output) included.
    QStringList Outputs() const {
        return QDir(dir_.filePath("out")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    static bool Readable(const QString& path, int64_t* duration = nullptr) {
        MediaProbe probe;
        FileStreamInfo facts;
        if (!probe.LoadFile(path.toStdString()) || !probe.GetFileStreamInfo(facts) ||
            facts.Duration <= 0)
            return false;
        if (duration)
            *duration = facts.Duration;
        return true;
    }

    void WaitForTheEnd() {
        WaitPumping([this] { return !run_.Running(); });
        run_.Finish();
    }

    BatchRun run_{engine_, list_, settings_, catalog_, prompter_};
    std::map<int, int64_t> reported_;  // per task, the media time of its last report
    // Called once, at the first report that finds tasks 0 and 1 both reported.
    std::function<void()> onBothReported;
};

// Six files, two of them with the same name in other folders: Automatic on two processors
// converts two at once and every file into an output of its own.
TEST_F(ParallelRunTest, SixFilesAtAutomaticOnTwoProcessorsRunTwoAtOnce) {
    const TwoProcessors affinity;
    if (!affinity.Enough())
        GTEST_SKIP() << "the process may use fewer than two processors";
    list_.Add({Copy("a/clip.mp4", 0.6), Copy("b/clip.mp4", 0.6), Copy("c/clip.mp4", 0.6),
               Copy("one.mp4", 0.6), Copy("two.mp4", 0.6), Copy("three.mp4", 0.6)});
    ASSERT_EQ(list_.Count(), 6);
    ASSERT_TRUE(run_.Start(BatchRun::Automatic));
    EXPECT_EQ(run_.FilesAtOnce(), 2);
    EXPECT_EQ(run_.FilesAtOnceReason().substr(0, 27), "2 at once: 2 processors, mp");
    WaitForTheEnd();

    EXPECT_EQ(engine_.PeakRunningCount(), 2);
    QSet<QString> outputs;
    for (int row = 0; row < 6; ++row) {
        const ListRow& item = list_.Row(row);
        EXPECT_EQ(item.Progress, "100%") << row << ": " << item.FailReason.toStdString();
        int64_t duration = 0;
        EXPECT_TRUE(Readable(item.Record.DestFile, &duration))
            << item.Record.DestFile.toStdString();
        EXPECT_GE(duration, 400000) << row;
        outputs.insert(item.Record.DestFile);
    }
    EXPECT_EQ(outputs.size(), 6);
    EXPECT_EQ(Outputs().size(), 6) << Outputs().join(", ").toStdString();
}

// Pause with two files converting holds both, starts none of the waiting ones, and Resume
// converts everything to its end.
TEST_F(ParallelRunTest, PauseWithTwoRunningHoldsBothAndTheWaitingOnes) {
    list_.Add({Copy("p1.mp4", 8.0, 320, 240), Copy("p2.mp4", 8.0, 320, 240), Copy("p3.mp4", 0.4),
               Copy("p4.mp4", 0.4)});
    bool paused = false;
    onBothReported = [&] {
        run_.Pause();
        paused = true;
    };
    ASSERT_TRUE(run_.Start(2));
    WaitPumping([&] { return paused; });
    // A report made just before the pause may still be on its way to the main thread.
    PumpFor(200);
    const std::map<int, int64_t> atPause = reported_;
    PumpFor(800);
    EXPECT_EQ(reported_, atPause) << "a file converted while paused";
    EXPECT_EQ(engine_.RunningCount(), 2);
    EXPECT_TRUE(engine_.Task(0).Parked());
    EXPECT_TRUE(engine_.Task(1).Parked());
    EXPECT_FALSE(engine_.Task(2).Running());
    EXPECT_FALSE(engine_.Task(3).Running());
    run_.Resume();
    WaitForTheEnd();
    for (int row = 0; row < 4; ++row) EXPECT_EQ(list_.Row(row).Progress, "100%") << row;
    EXPECT_EQ(engine_.PeakRunningCount(), 2);
}

// Cancel with two files converting: each keeps a valid shorter output under its own name or
// none, nothing half written stays behind, and the waiting file never starts.
TEST_F(ParallelRunTest, CancelWithTwoRunningLeavesNoPartialFile) {
    list_.Add({Copy("c1.mp4", 8.0, 320, 240), Copy("c2.mp4", 8.0, 320, 240), Copy("c3.mp4", 0.4)});
    bool bothReported = false;
    onBothReported = [&] { bothReported = true; };
    ASSERT_TRUE(run_.Start(2));
    // Not from the report's handler: its worker waits for the handler while Cancel waits for it.
    WaitPumping([&] { return bothReported || !run_.Running(); });
    ASSERT_TRUE(bothReported);
    run_.Cancel();
    WaitForTheEnd();

    QStringList kept;
    for (int row = 0; row < 3; ++row) {
        const ListRow& item = list_.Row(row);
        EXPECT_EQ(item.Progress, "Cancelled") << row;
        if (QFileInfo::exists(item.Record.DestFile)) {
            EXPECT_TRUE(Readable(item.Record.DestFile)) << item.Record.DestFile.toStdString();
            kept << QFileInfo(item.Record.DestFile).fileName();
        }
    }
    EXPECT_FALSE(QFileInfo::exists(list_.Row(2).Record.DestFile));
    kept.sort();
    EXPECT_EQ(Outputs(), kept);
}

// A file that fails while another converts leaves that one converting to its end, and the run
// goes on with the next.
TEST_F(ParallelRunTest, AFailingFileAmongRunningOnesLeavesTheOthersConverting) {
    list_.Add({Copy("long.mp4", 8.0, 320, 240), Copy("short.mp4", 0.3), Copy("broken.mp4", 0.3),
               Copy("after.mp4", 0.3)});
    bool longRanWhenBrokenFailed = false;
    QObject::connect(&run_, &BatchRun::TaskEnded, [&](int task, int, const TerminateInfo&) {
        if (task == 2)
            longRanWhenBrokenFailed = !engine_.Task(0).Terminated();
    });
    ASSERT_TRUE(run_.Start(2));
    // The third file starts when the short one ends; by then it is no media file any more.
    QFile broken(list_.Row(2).Caption);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write(QByteArray(4096, '\x5a'));
    broken.close();
    WaitForTheEnd();

    EXPECT_EQ(list_.Row(2).Progress, "Failed");
    EXPECT_FALSE(list_.Row(2).FailReason.isEmpty());
    EXPECT_TRUE(longRanWhenBrokenFailed);
    for (const int row : {0, 1, 3}) {
        EXPECT_EQ(list_.Row(row).Progress, "100%")
            << row << ": " << list_.Row(row).FailReason.toStdString();
        EXPECT_TRUE(Readable(list_.Row(row).Record.DestFile)) << row;
    }
    EXPECT_FALSE(QFileInfo::exists(list_.Row(2).Record.DestFile));
}

}  // namespace
