#include "queue/windows/ProgressWindow.h"

#include "app/windows/MessageBoxPrompter.h"
#include "common/Settings.h"
#include "common/windows/DesktopServices.h"
#include "common/windows/ShutdownCountdown.h"
#include "engine/base/FFmpegLoader.h"
#include "engine/base/MainThread.h"
#include "engine/picture/Bitmap.h"
#include "engine/probe/MediaProbe.h"
#include "profiles/ProfileCatalog.h"
#include "queue/ConversionList.h"
#include "queue/windows/ConversionStarter.h"
#include "support/MediaFixtures.h"
#include "support/ProgramFixture.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

using namespace kavel;

namespace {

std::string Clip(double seconds, const std::string& stem, int width = 160, int height = 120) {
    fixtures::MediaParams params;
    params.Seconds = seconds;
    params.Width = width;
    params.Height = height;
    params.FileStem = stem;
    return fixtures::MakeMedia(params);
}

class ProgressWindowTest : public testing::Test, protected test::ProgramFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadLibraries(EngineLibraries)) << LastLoadError();
        settings_.SetSnapOutPutDir(dir_.filePath("snaps"));
        engine_.SetProgressInterval(100);
        services_.OpenLocation = [this](const QString& where) {
            // A folder is opened as a path, a web address as itself.
            actions_ << (where.startsWith("http") ? where : "open " + where);
            return true;
        };
        services_.PowerOff = [this](QString*) {
            actions_ << "power off";
            return true;
        };
        services_.PowerOffSeconds = 1;
        services_.PowerOffTickMs = 10;
        QObject::connect(&starter_.Controller(), &RunController::Started,
                         [this] { toolbar_.push_back(false); });
        QObject::connect(&starter_.Controller(), &RunController::Finished,
                         [this] { toolbar_.push_back(true); });
        QObject::connect(&list_, &ConversionList::RowChanged, [this](int row) {
            // A task's end may be delivered after the next task's first report: first mentions.
            if (std::find(rows_.begin(), rows_.end(), row) == rows_.end())
                rows_.push_back(row);
        });
        QObject::connect(&starter_.Controller(), &RunController::Changed, [this] {
            if (onProgress)
                onProgress();
        });
        // Engine events reach the main thread through the queue the test keeps delivering.
        connect(&pump_, [] { CurrentSynchronizer().DeliverPending(); });
        pump_.start(5);
    }

    static void connect(QTimer* timer, std::function<void()> call) {
        QObject::connect(timer, &QTimer::timeout, std::move(call));
    }
    void connect(QTimer& timer, std::function<void()> call) { connect(&timer, std::move(call)); }

    void Add(const std::vector<std::string>& files) {
        QStringList paths;
        for (const std::string& file : files) paths << QString::fromStdString(file);
        list_.Add(paths);
    }

    template <typename T>
    T* Find(const char* name) {
        return starter_.Window().findChild<T*>(QLatin1String(name));
    }

    DesktopServices services_;
    ConversionStarter starter_{program_, services_, nullptr};
    QTimer pump_;
    QStringList actions_;
    std::vector<bool> toolbar_;
    std::vector<int> rows_;
    // Called at every change of the run's texts (a report, a file's end, pause, resume).
    std::function<void()> onProgress;
};

TEST_F(ProgressWindowTest, StartWithoutACheckedRowWarnsAndStartsNothing) {
    Add({Clip(0.4, "unchecked")});
    list_.UncheckAll();
    starter_.Start();
    EXPECT_EQ(prompter_.messages,
              QStringList{"Warning: Please select a file by clicking the check box!"});
    EXPECT_TRUE(toolbar_.empty());
    EXPECT_EQ(engine_.TaskCount(), 0);
    EXPECT_FALSE(starter_.Window().isVisible());
}

TEST_F(ProgressWindowTest, ThreeRowsConvertInOrderWhileTheWindowShowsThem) {
    // One at a time: with two at once the second file's last reading may come after the third's.
    settings_.SetFilesAtOnce(1);
    Add({Clip(1.0, "first"), Clip(1.0, "second"), Clip(1.0, "third")});
    bool modal = false;
    onProgress = [&] { modal = modal || QApplication::activeModalWidget() == &starter_.Window(); };
    starter_.Start();

    EXPECT_TRUE(modal);
    EXPECT_FALSE(starter_.Window().isVisible());
    EXPECT_EQ(rows_, (std::vector<int>{0, 1, 2}));
    for (int row = 0; row < 3; ++row) EXPECT_EQ(list_.Row(row).Progress, "100%") << row;
    // The window's last reading of the run shows its last file.
    EXPECT_EQ(Find<QLabel>("lblProgress")->text(), "[3/3]");
    EXPECT_EQ(toolbar_, (std::vector<bool>{false, true}));
    EXPECT_EQ(actions_, QStringList{"open " + dir_.filePath("out")});
    EXPECT_TRUE(prompter_.messages.isEmpty()) << prompter_.messages.join('\n').toStdString();
}

// Driven by the keyboard as a user would: Space on the focused button, Escape answered No. The
// pause must hold the conversion itself: its worker parks, the output stops growing and the file
// is still unfinished when Resume comes. The clip is long enough that its conversion cannot end
// before the first report brings the pause, even with everything warm in one process.
TEST_F(ProgressWindowTest, PauseThenResumeByKeyboardContinuesTheSameFile) {
    Add({Clip(30.0, "paused", 320, 240)});
    prompter_.SetAnswer(false);
    bool paused = false;
    onProgress = [&] {
        if (paused)
            return;
        paused = true;
        ProgressWindow& window = starter_.Window();
        QPushButton* pause = Find<QPushButton>("btnPause");
        QPushButton* resume = Find<QPushButton>("btnResume");
        EXPECT_TRUE(pause->isEnabled());
        EXPECT_FALSE(resume->isEnabled());
        EXPECT_EQ(window.focusWidget(), pause);
        QTimer::singleShot(0, [this, &window, pause, resume] {
            QTest::keyClick(window.focusWidget(), Qt::Key_Space);
            EXPECT_FALSE(pause->isEnabled());
            EXPECT_TRUE(resume->isEnabled());
            EXPECT_EQ(window.focusWidget(), resume);
            EXPECT_EQ(Find<QLabel>("lblSpeed")->text(), "Paused");
            // Escape asks first; No (what Return gives) keeps the run going.
            QTest::keyClick(window.focusWidget(), Qt::Key_Escape);
            EXPECT_EQ(prompter_.questions, QStringList{"Confirm: Stop converting?"});
            EXPECT_TRUE(window.isVisible());
            EXPECT_TRUE(starter_.Running());
            ASSERT_TRUE(QTest::qWaitFor([this] { return engine_.Task(0).Parked(); }, 5000))
                << "the worker never parked";
            const QString output = list_.Row(0).Record.DestFile;
            const qint64 sizeWhilePaused = QFileInfo(output).size();
            const QString textWhilePaused =
                Find<QLabel>("lblTime")->text() + Find<QLabel>("lblSize")->text();
            // Three report intervals: a run that went on would have grown and reported.
            QTest::qWait(300);
            EXPECT_TRUE(engine_.Task(0).Parked());
            EXPECT_EQ(QFileInfo(output).size(), sizeWhilePaused) << "the output grew while paused";
            EXPECT_EQ(Find<QLabel>("lblTime")->text() + Find<QLabel>("lblSize")->text(),
                      textWhilePaused)
                << "progress while paused";
            EXPECT_NE(list_.Row(0).Progress, "100%") << "the file ended while paused";
            QTest::keyClick(window.focusWidget(), Qt::Key_Space);
            EXPECT_TRUE(pause->isEnabled());
            EXPECT_FALSE(resume->isEnabled());
            EXPECT_EQ(window.focusWidget(), pause);
        });
    };
    starter_.Start();

    ASSERT_TRUE(paused);
    EXPECT_EQ(list_.Row(0).Progress, "100%");
    // One pass over the source: every frame once, in order.
    const fixtures::DecodedVideo decoded =
        fixtures::DecodeVideo(list_.Row(0).Record.DestFile.toStdString());
    ASSERT_GT(decoded.Counters.size(), 100u);
    EXPECT_EQ(decoded.Counters.front(), 0);
    for (size_t i = 1; i < decoded.Counters.size(); ++i)
        ASSERT_GE(decoded.Counters[i], decoded.Counters[i - 1]) << "restarted at " << i;
}

TEST_F(ProgressWindowTest, ClosingByTheTitleBarAsksThenStopsLikeCancel) {
    // One file at a time, so that the second one is still waiting when the window closes.
    settings_.SetFilesAtOnce(1);
    Add({Clip(10.0, "closed", 320, 240), Clip(1.0, "never")});
    starter_.Window().ShutDownCheck()->setChecked(true);
    bool closed = false;
    onProgress = [&] {
        if (closed)
            return;
        closed = true;
        QTimer::singleShot(0, [this] {
            prompter_.SetAnswer(false);
            EXPECT_FALSE(starter_.Window().close());
            EXPECT_TRUE(starter_.Window().isVisible());
            prompter_.SetAnswer(true);
            starter_.Window().close();
        });
    };
    starter_.Start();

    ASSERT_TRUE(closed);
    EXPECT_EQ(prompter_.questions.size(), 2);
    EXPECT_FALSE(starter_.Running());
    EXPECT_FALSE(starter_.Window().isVisible());
    EXPECT_EQ(list_.Row(0).Progress, "Cancelled");
    EXPECT_EQ(list_.Row(1).Progress, "Cancelled");
    EXPECT_EQ(toolbar_, (std::vector<bool>{false, true}));
    EXPECT_TRUE(actions_.isEmpty());
    // The stopped file kept a shorter output under its ordinary name: the end says so.
    const QString kept = list_.Row(0).Record.DestFile;
    ASSERT_TRUE(QFileInfo::exists(kept));
    EXPECT_TRUE(list_.Row(0).FailReason.startsWith("partial output, "))
        << list_.Row(0).FailReason.toStdString();
    EXPECT_TRUE(list_.Row(0).FailReason.endsWith(" s of 10 s"))
        << list_.Row(0).FailReason.toStdString();
    EXPECT_EQ(prompter_.messages,
              QStringList{"Warning: Cancelled; the partial output kept holds less than its "
                          "source:\n\n" +
                          kept + "\n    " + list_.Row(0).FailReason});
    EXPECT_EQ(engine_.TaskCount(), 0);
}

// Two files at once: the batch line, the elapsed time and the list of running files, whose
// picked file (by the keyboard) is the one whose texts show; the summary waits for the last.
TEST_F(ProgressWindowTest, TwoFilesAtOnceShowTheBatchAndTheRunningFiles) {
    settings_.SetFilesAtOnce(2);
    // Long enough that both files report while both run, also on a busy machine.
    Add({Clip(12.0, "left", 640, 480), Clip(12.0, "right", 640, 480), Clip(0.4, "later")});
    ProgressWindow& window = starter_.Window();
    QListWidget* running = window.RunningList();
    bool checked = false;
    onProgress = [&] {
        const std::vector<RunningFile> files = starter_.Controller().Model().RunningFiles();
        if (checked || files.size() != 2 || files[0].Percent < 0 || files[1].Percent < 0)
            return;
        checked = true;
        // Held while the window is read, so that neither file ends meanwhile.
        starter_.Controller().Pause();
        QTimer::singleShot(0, [&] {
            EXPECT_TRUE(running->isVisible());
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    return running->count() == 2 &&
                           Find<QLabel>("lblProgress")->text() == QLatin1String("[2/3]");
                },
                2000));
            EXPECT_TRUE(running->item(0)->text().startsWith("left"))
                << running->item(0)->text().toStdString();
            EXPECT_TRUE(running->item(1)->text().startsWith("right"));
            // The file that started last shows until another is picked.
            EXPECT_EQ(running->currentRow(), 1);
            EXPECT_EQ(Find<QLabel>("lblBatch")->text(), "0 of 3 done, 2 running, 1 waiting");
            EXPECT_TRUE(Find<QLabel>("lblElapsed")->text().startsWith("0:00:"));
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(running);
            ASSERT_NE(face, nullptr);
            EXPECT_EQ(face->text(QAccessible::Name), "Running files");
            QAccessibleInterface* batch =
                QAccessible::queryAccessibleInterface(Find<QLabel>("lblBatch"));
            EXPECT_EQ(batch->text(QAccessible::Name), "0 of 3 done, 2 running, 1 waiting");
            EXPECT_EQ(batch->text(QAccessible::Description), "Files");
            running->setFocus();
            QTest::keyClick(running, Qt::Key_Up);
            EXPECT_EQ(starter_.Controller().Model().ShownTask(), 0);
            EXPECT_EQ(Find<QLabel>("lblProgress")->text(), "[1/3]");
            EXPECT_TRUE(Find<QLabel>("lblOutput")->text().endsWith("left.mp4"));
            Find<QPushButton>("btnResume")->click();
        });
    };
    starter_.Start();

    ASSERT_TRUE(checked);
    EXPECT_EQ(starter_.Controller().FilesAtOnce(), 2);
    EXPECT_EQ(engine_.PeakRunningCount(), 2);
    for (int row = 0; row < 3; ++row) EXPECT_EQ(list_.Row(row).Progress, "100%") << row;
    EXPECT_EQ(Find<QLabel>("lblBatch")->text(), "3 of 3 done, 0 running, 0 waiting");
    EXPECT_EQ(actions_, QStringList{"open " + dir_.filePath("out")});
    EXPECT_TRUE(prompter_.messages.isEmpty()) << prompter_.messages.join('\n').toStdString();
}

TEST_F(ProgressWindowTest, ShutDownChoiceIsKeptAndOpenFolderIsCheckedAgainAtEveryShow) {
    Add({Clip(0.4, "choices")});
    ProgressWindow& window = starter_.Window();
    bool changed = false;
    onProgress = [&] {
        if (!changed) {
            EXPECT_TRUE(window.OpenCheck()->isChecked());
            window.OpenCheck()->setChecked(false);
            window.ShutDownCheck()->setChecked(true);
            changed = true;
        }
    };
    starter_.Start();
    EXPECT_EQ(actions_, QStringList{"power off"});  // after the countdown, no folder

    changed = true;
    actions_.clear();
    // The finished row was unchecked at its end; a second run of it is asked for by hand.
    EXPECT_FALSE(list_.Row(0).Checked);
    list_.CheckAll();
    bool shownChecked = false;
    onProgress = [&] {
        shownChecked = window.OpenCheck()->isChecked() && window.ShutDownCheck()->isChecked();
    };
    starter_.Start();
    EXPECT_TRUE(shownChecked);
    EXPECT_EQ(actions_, (QStringList{"open " + dir_.filePath("out"), "power off"}));
}

TEST_F(ProgressWindowTest, LivePictureSnapshotAndNewsLine) {
    ProgressWindow& window = starter_.Window();
    QStringList& opened = actions_;
    window.show();
    QLabel* news = Find<QLabel>("mem1");
    EXPECT_EQ(news->text(), "");  // an empty news list shows nothing
    QTest::mouseClick(news, Qt::LeftButton);
    EXPECT_TRUE(opened.isEmpty());

    // The controls without a text of their own are named for screen readers.
    for (const auto& [name, spoken] : {std::pair{"imgbtnSnap", "Save snapshot picture"},
                                       std::pair{"progbarFile", "Progress of this file"}}) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(Find<QWidget>(name));
        ASSERT_NE(face, nullptr) << name;
        EXPECT_EQ(face->text(QAccessible::Name), spoken) << name;
    }

    // No frame yet: a snapshot saves nothing and the picture stays light blue.
    QTest::mouseClick(Find<QToolButton>("imgbtnSnap"), Qt::LeftButton);
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath("snaps")));
    // The engine hands a converted picture over, as it does from its worker during a run.
    Bitmap frame(640, 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) frame.Pixel(x, y)[1] = 200;  // green
    PreviewInfo preview;
    preview.Bitmap = &frame;
    engine_.OnPreviewBitmap(engine_, preview);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window.Canvas().Image().pixelColor(194, 105) == QColor(0, 200, 0); }, 5000));
    EXPECT_EQ(window.Canvas().Image().pixelColor(20, 105), PreviewCanvas::Background);

    QTest::mouseClick(Find<QToolButton>("imgbtnSnap"), Qt::LeftButton);
    const QStringList files = QDir(dir_.filePath("snaps")).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(files, (QStringList{"Snapshot_full.bmp", "Snapshot_full.jpg", "Snapshot_small.bmp",
                                  "Snapshot_small.jpg"}));
    const QImage small(dir_.filePath("snaps/Snapshot_small.bmp"));
    EXPECT_EQ(small.size(), QSize(389, 210));
    EXPECT_EQ(small.pixelColor(20, 105), PreviewCanvas::Background);
    EXPECT_EQ(QImage(dir_.filePath("snaps/Snapshot_full.bmp")).size(), QSize(640, 480));

    // A feed's markup is shown as the text it is, never interpreted.
    window.SetNews({{"<b>Bold</b> <a href='x'>news</a>", "https://example.com/news"}}, "1.100",
                   "Kavel");
    window.hide();
    window.show();
    EXPECT_EQ(news->textFormat(), Qt::PlainText);
    EXPECT_EQ(Find<QLabel>("lblOutput")->textFormat(), Qt::PlainText);
    window.SetNews({{"Read the news", "https://example.com/news"}}, "1.100", "Kavel");
    window.hide();
    window.show();
    EXPECT_EQ(news->text(), "Read the news");
    QTest::mouseClick(news, Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{"https://example.com/news?Kavel%201.100"});
    window.hide();
}

TEST_F(ProgressWindowTest, PowerOffCountsDownCanBeCancelledAndARefusalIsShown) {
    int calls = 0;
    ShutdownCountdown::PowerOff refuse = [&](QString* error) {
        ++calls;
        *error = QStringLiteral("Access denied");
        return false;
    };
    {
        ShutdownCountdown countdown(refuse, prompter_, nullptr, 60);
        QTimer::singleShot(0, [&] {
            EXPECT_EQ(countdown.findChild<QLabel*>("lblCountdown")->text(),
                      "The conversion is done. The computer will shut down in 60 seconds.");
            QTest::mouseClick(countdown.findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
        });
        EXPECT_FALSE(countdown.Run());
        EXPECT_EQ(calls, 0);
        EXPECT_TRUE(prompter_.messages.isEmpty());
    }
    // The whole minute, counted down on a fast clock, ends in the power-off.
    ShutdownCountdown countdown(refuse, prompter_, nullptr, 60);
    countdown.SetTickInterval(1);
    EXPECT_FALSE(countdown.Run());
    EXPECT_EQ(countdown.SecondsLeft(), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(prompter_.messages,
              QStringList{"Warning: The computer could not be shut down: Access denied"});
}

// Answers "Stop converting?" with Yes only once the run has ended, as a user whose click came
// too late would.
class LateYesPrompter : public test::ScriptedPrompter {
public:
    explicit LateYesPrompter(const RunController& controller) : controller_(controller) {}
    bool AskYesNoDefaultNo(const QString& caption, const QString& text) override {
        AskYesNo(caption, text);
        WaitPumping([this] { return !controller_.Running(); });
        return true;
    }

private:
    const RunController& controller_;
};

class StopQuestionTest : public testing::Test, protected test::ProgramFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadLibraries(EngineLibraries)) << LastLoadError();
        engine_.SetProgressInterval(100);
        QObject::connect(&pump_, &QTimer::timeout, [] { CurrentSynchronizer().DeliverPending(); });
        pump_.start(5);
    }

    BatchRun run_{engine_, list_, settings_, catalog_, prompter_};
    RunController controller_{run_, list_, prompter_};
    DesktopServices services_;
    QTimer pump_;
};

// Escape asks "Stop converting?" and the short file ends while the question is up. The question
// goes with the run (a real message box: what is checked is what the user sees); a Yes that
// comes after the end stops nothing.
TEST_F(StopQuestionTest, QuestionOpenWhenTheRunEndsGoesWithItAndALateYesStopsNothing) {
    MessageBoxPrompter boxes;
    LateYesPrompter late(controller_);
    const struct {
        const char* name;
        Prompter& asking;
    } cases[] = {{"message box", boxes}, {"late yes", late}};
    for (const auto& c : cases) {
        list_.Clear();
        list_.Add({QString::fromStdString(Clip(1.0, "ends"))});
        ProgressWindow window(controller_, settings_, c.asking, services_);
        bool asked = false;
        const QMetaObject::Connection escape =
            QObject::connect(&controller_, &RunController::Changed, [&] {
                if (asked)
                    return;
                asked = true;
                QTimer::singleShot(0, [&] { QTest::keyClick(&window, Qt::Key_Escape); });
            });
        // A box still up after the end gets the user's Yes.
        bool openAfterEnd = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || controller_.Running())
                return;
            openAfterEnd = true;
            box->button(QMessageBox::Yes)->click();
        });
        watch.start(5);
        ASSERT_TRUE(controller_.Start()) << c.name;
        window.Run();
        controller_.Finish();
        QObject::disconnect(escape);

        ASSERT_TRUE(asked) << c.name;
        EXPECT_FALSE(openAfterEnd) << c.name << ": the question outlived the run";
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << c.name;
        EXPECT_FALSE(window.isVisible()) << c.name;
        EXPECT_EQ(list_.Row(0).Progress, "100%") << c.name;
        EXPECT_TRUE(list_.Row(0).FailReason.isEmpty()) << c.name;
        EXPECT_TRUE(QFileInfo::exists(list_.Row(0).Record.DestFile)) << c.name;
    }
    EXPECT_EQ(late.questions, QStringList{"Confirm: Stop converting?"});
}

}  // namespace
