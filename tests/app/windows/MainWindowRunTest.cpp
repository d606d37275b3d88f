#include "app/windows/MainWindow.h"

#include "app/EventLoopSynchronizer.h"
#include "app/SignalNotifier.h"
#include "common/Settings.h"
#include "queue/ConversionList.h"
#include "queue/windows/ProgressWindow.h"
#include "support/MediaFixtures.h"
#include "support/NamedChild.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <unistd.h>
#include <QWindow>
#include <csignal>

using namespace kavel;

namespace {

class MainWindowRunTest : public testing::Test {
protected:
    void SetUp() override {
        SetCurrentSynchronizer(&synchronizer_);
        AppSettings settings(dir_.filePath("settings.ini"));
        settings.SetOutPutDir(dir_.filePath("out"));
        settings.SetFormat("0", "iPod Video MPEG-4 (*.mp4)");
        settings.SetNewsFeedUrl("");  // no request leaves the test
        MainWindow::Services services;
        services.SettingsFile = dir_.filePath("settings.ini");
        services.Prompter = &prompter_;
        services.ChooseFiles = [this] { return nextFiles_; };
        services.OpenLocation = [this](const QString& where) {
            opened_ << where;
            return openable_;
        };
        window_ = std::make_unique<MainWindow>(std::move(services));
        window_->show();
        nextFiles_ = {
            QString::fromStdString(fixtures::MakeMedia({.FileStem = "run", .Seconds = 1}))};
        window_->AddFromDialog();
        ASSERT_EQ(window_->List().Count(), 1);
    }
    void TearDown() override {
        window_.reset();
        SetCurrentSynchronizer(nullptr);
    }

    QAction* Action(const char* name) const { return test::Named<QAction>(*window_, name); }

    EventLoopSynchronizer synchronizer_;
    QTemporaryDir dir_;
    test::ScriptedPrompter prompter_;
    QStringList nextFiles_;
    QStringList opened_;
    bool openable_ = true;  // what the fake desktop answers
    std::unique_ptr<MainWindow> window_;
};

TEST_F(MainWindowRunTest, EveryStartEntryWarnsWhenNoRowIsChecked) {
    window_->List().UncheckAll();
    const std::function<void()> entries[] = {
        [&] { QTest::mouseClick(window_->findChild<QToolButton*>("btnStart"), Qt::LeftButton); },
        [&] {
            QTest::mouseClick(window_->findChild<QPushButton*>("SpeedButton1"), Qt::LeftButton);
        },
        [&] { Action("actStart")->trigger(); },
        [&] { Action("popStart")->trigger(); },
    };
    for (const auto& entry : entries) entry();
    EXPECT_EQ(prompter_.messages,
              QStringList(4, "Warning: Please select a file by clicking the check box!"));
    EXPECT_EQ(window_->List().Row(0).Progress, "");
}

// Calls back whenever a watched widget is enabled or disabled.
class EnabledWatcher : public QObject {
public:
    explicit EnabledWatcher(std::function<void()> changed) : changed_(std::move(changed)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::EnabledChange)
            changed_();
        return false;
    }

private:
    std::function<void()> changed_;
};

TEST_F(MainWindowRunTest, StartConvertsTheRowAndOpensTheFolderAsTheOpenButtonDoes) {
    // The hidden run buttons are in step with the progress window's while the run converts.
    QPushButton* hidden[] = {window_->findChild<QPushButton*>("btnStop"),
                             window_->findChild<QPushButton*>("btnPause"),
                             window_->findChild<QPushButton*>("btnResume")};
    for (QPushButton* button : hidden) {
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->isVisible());
        EXPECT_FALSE(button->isEnabled());
    }
    // Every state the three went through, as "stop pause resume" enabled flags.
    QStringList states;
    EnabledWatcher watcher([&] {
        QString state;
        for (QPushButton* button : hidden) state += button->isEnabled() ? '1' : '0';
        if (states.isEmpty() || states.last() != state)
            states << state;
    });
    for (QPushButton* button : hidden) button->installEventFilter(&watcher);
    Action("actStart")->trigger();
    EXPECT_TRUE(states.contains("110")) << states.join(' ').toStdString();
    EXPECT_EQ(states.last(), "000");
    for (QPushButton* button : hidden) EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(window_->List().Row(0).Progress, "100%");
    EXPECT_EQ(opened_, QStringList{dir_.filePath("out")});
    EXPECT_TRUE(window_->findChild<QToolButton*>("btnStart")->isEnabled());
    EXPECT_TRUE(window_->findChild<QToolButton*>("btnAdd")->isEnabled());
    EXPECT_TRUE(prompter_.messages.isEmpty()) << prompter_.messages.join('\n').toStdString();
    // The progress window is the run's, shown over the main window and kept above it.
    ProgressWindow* progress = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<ProgressWindow*>(widget))
            progress = found;
    ASSERT_NE(progress, nullptr);
    EXPECT_FALSE(progress->isVisible());
    ASSERT_NE(progress->windowHandle(), nullptr);
    EXPECT_EQ(progress->windowHandle()->transientParent(), window_->windowHandle());

    // A folder the desktop cannot open is named rather than nothing happening.
    openable_ = false;
    window_->List().CheckAll();
    Action("actStart")->trigger();
    EXPECT_EQ(prompter_.messages,
              QStringList{"Warning: The desktop could not open " + dir_.filePath("out")});
}

}  // namespace

namespace {

// SIGTERM during a run does what Cancel does: the file being converted keeps a valid, shorter
// output, the file that never started leaves nothing, the settings stay, and the window closes
// without asking.
TEST_F(MainWindowRunTest, ASignalDuringARunStopsItLikeCancelAndCloses) {
    SignalNotifier interrupts;
    QObject::connect(&interrupts, &SignalNotifier::Received, window_.get(),
                     [this](int) { window_->Interrupt(); });
    // One file at a time, so that the second file is still waiting when the signal comes.
    AppSettings(dir_.filePath("settings.ini")).SetFilesAtOnce(1);
    nextFiles_ = {QString::fromStdString(fixtures::MakeMedia(
                      {.FileStem = "long", .Seconds = 8, .Width = 640, .Height = 480})),
                  QString::fromStdString(fixtures::MakeMedia({.FileStem = "later", .Seconds = 1}))};
    window_->List().Clear();
    window_->AddFromDialog();
    ASSERT_EQ(window_->List().Count(), 2);
    // The first report comes early, so the signal arrives while the file is far from its end.
    window_->Engine().SetProgressInterval(50);
    bool sent = false;
    QObject::connect(&window_->List(), &ConversionList::RowChanged, [&](int row) {
        if (!sent && row == 0 && window_->List().Row(0).Progress.endsWith('%')) {
            sent = true;
            ::kill(::getpid(), SIGTERM);
        }
    });
    Action("actStart")->trigger();

    ASSERT_TRUE(sent);
    EXPECT_EQ(interrupts.FirstSignal(), SIGTERM);
    EXPECT_FALSE(window_->isVisible());
    EXPECT_TRUE(prompter_.questions.isEmpty()) << "no exit question";
    EXPECT_EQ(window_->List().Row(0).Progress, "Cancelled");
    const QStringList outputs = QDir(dir_.filePath("out")).entryList(QDir::Files);
    ASSERT_EQ(outputs.size(), 1) << outputs.join(",").toStdString();
    const fixtures::DecodedVideo decoded =
        fixtures::DecodeVideo(dir_.filePath("out/" + outputs[0]).toStdString());
    EXPECT_FALSE(decoded.Counters.empty()) << "the stopped output is whole and shorter";
    EXPECT_EQ(AppSettings(dir_.filePath("settings.ini")).OutPutDir(), dir_.filePath("out"));
}

}  // namespace
