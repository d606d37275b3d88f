/*
 * Tests of the main window's news feed check, each against a local FeedServer whose feed,
 * behaviour and request count the test controls. SetUp points the settings file and the cache
 * folder into a temporary directory and sets the feed address in the settings. Show then builds
 * the window with a scripted prompter that answers every question alike and a fake desktop that
 * records what it is asked to open. Show sets the built-in feed and installer addresses after the
 * window is built but before it is shown. The tests then wait for the question, the news or the
 * request count to settle.
 */
#include "app/windows/MainWindow.h"
#include "app/windows/UpdateNotice.h"

#include "app/EventLoopSynchronizer.h"
#include "common/GlobalObject.h"
#include "common/Settings.h"
#include "queue/ConversionList.h"
#include "queue/windows/ProgressWindow.h"
#include "support/FeedServer.h"
#include "support/MediaFixtures.h"
#include "support/NamedChild.h"
#include "support/ScriptedPrompter.h"
#include "support/TimeLimit.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace kavel;
using test::FeedServer;
using test::MakeFeed;

namespace {

const QString Newer = QStringLiteral("999.0");  // newer than any version of the program
const QString Installer = QStringLiteral("https://example.net/kavel-installer.tar.gz");
// The exact question the prompter records; its version is that of Newer, so any feed offering
// Newer should produce this one question.
const QString UpgradeAsked = QStringLiteral(
    "New Version Available for Download: Do you want to upgrade to Kavel iPhone "
    "Video Converter 999.0 now?");

class MainWindowNewsTest : public testing::Test {
protected:
    void SetUp() override {
        // Set before any window exists and cleared in TearDown only after the window is destroyed,
        // so the window never runs without a synchronizer.
        SetCurrentSynchronizer(&synchronizer_);
        // The copies go to this test's folder, not the user's cache.
        cacheBefore_ = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", dir_.filePath("cache").toLocal8Bit());
        AppSettings settings(SettingsPath());
        settings.SetOutPutDir(dir_.filePath("out"));
        settings.SetFormat("0", "iPod Video MPEG-4 (*.mp4)");
        // This is the settings' address; Show also sets the built-in one, and
        // ABuildWithoutAFeedAddressMakesNoRequest shows that both are needed for a request.
        settings.SetNewsFeedUrl(server_.Address());
    }
    void TearDown() override {
        // The window goes first, so anything it still writes to the cache lands in the test folder
        // before the variable is restored.
        window_.reset();
        qputenv("XDG_CACHE_HOME", cacheBefore_);
        SetCurrentSynchronizer(nullptr);
    }

    QString SettingsPath() const { return dir_.filePath("settings.ini"); }

    // Shows the window of a build whose news feed is the test server (builtFeed), or of a
    // build given no feed address.
    MainWindow& Show(bool answer, bool builtFeed = true) {
        // A fresh prompter for each window, so its answer is the one asked for and its recorded
        // questions and messages start empty.
        prompter_ = std::make_unique<test::ScriptedPrompter>(answer);
        MainWindow::Services services;
        services.SettingsFile = SettingsPath();
        services.Prompter = prompter_.get();
        services.ChooseFiles = [this] { return nextFiles_; };
        services.OpenLocation = [this](const QString& where) {
            opened_ << where;
            // Whether the fake desktop reports success;
            // YesKeepsTheProgramRunningWhenTheInstallerPageDoesNotOpen sets it false.
            return openable_;
        };
        window_ = std::make_unique<MainWindow>(std::move(services));
        // With builtFeed false the built-in address is left empty.
        Global().SetNewsFeedUrl(builtFeed ? server_.Address() : QString());
        Global().SetInstallerUrl(Installer);
        window_->show();
        return *window_;
    }

    EventLoopSynchronizer synchronizer_;
    QTemporaryDir dir_;
    QByteArray cacheBefore_;
    FeedServer server_;
    std::unique_ptr<test::ScriptedPrompter> prompter_;
    QStringList nextFiles_;
    QStringList opened_;
    bool openable_ = true;  // what the fake desktop answers
    std::unique_ptr<MainWindow> window_;
};

TEST_F(MainWindowNewsTest, NoKeepsTheWindowWithTheFeedsNewsAndAThemeChangeFetchesNothing) {
    server_.SetFeed(MakeFeed(
        Newer, "2",
        {{"First news", "https://example.net/1"}, {"Second news", "https://example.net/2"}}));
    MainWindow& window = Show(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompter_->questions.isEmpty(); },
                                kavel::fixtures::TimeLimit(30000)));

    EXPECT_EQ(prompter_->questions, QStringList{UpgradeAsked});
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(opened_.isEmpty());
    ASSERT_EQ(window.Updates().News().size(), 2u);
    EXPECT_EQ(window.Updates().News()[1].Text, "Second news");
    EXPECT_EQ(window.Updates().Version(), Newer);

    window.ChooseSkin(1);
    // Gives a stray second fetch time to arrive before the request count is checked: a theme
    // change must neither fetch nor ask again.
    QTest::qWait(100);
    EXPECT_EQ(window.ActiveTheme(), 1);
    EXPECT_EQ(server_.Requests(), 1);
    EXPECT_EQ(prompter_->questions.size(), 1);
    EXPECT_EQ(window.Updates().News().size(), 2u);
}

TEST_F(MainWindowNewsTest, YesOpensTheInstallerAndClosesWithoutTheExitQuestion) {
    server_.SetFeed(MakeFeed(Newer, "1", {{"News", "https://example.net/1"}}));
    MainWindow& window = Show(true);
    // Answering Yes hides the window, and ExitConfirmed being true shows it closed without the
    // exit question.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !window.isVisible(); }, kavel::fixtures::TimeLimit(30000)));

    EXPECT_EQ(prompter_->questions, QStringList{UpgradeAsked});
    EXPECT_EQ(opened_, QStringList{Installer});
    EXPECT_TRUE(window.ExitConfirmed());
}

// Closing without the installer page on show would leave the user with neither.
TEST_F(MainWindowNewsTest, YesKeepsTheProgramRunningWhenTheInstallerPageDoesNotOpen) {
    server_.SetFeed(MakeFeed(Newer, "1", {{"News", "https://example.net/1"}}));
    openable_ = false;
    MainWindow& window = Show(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompter_->messages.isEmpty(); },
                                kavel::fixtures::TimeLimit(30000)));
    // Lets a late close happen before the window is checked, so the test would catch one that
    // follows the warning.
    QTest::qWait(100);

    EXPECT_EQ(prompter_->questions, QStringList{UpgradeAsked});
    EXPECT_EQ(opened_, QStringList{Installer});
    EXPECT_EQ(prompter_->messages,
              QStringList{"Warning: The desktop could not open the installer page " + Installer +
                          ", so the program keeps running."});
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.ExitConfirmed());
}

// The feed and installer addresses are set when the program is built; a build given none
// asks nothing of the network, whatever the settings say.
TEST_F(MainWindowNewsTest, ABuildWithoutAFeedAddressMakesNoRequest) {
    server_.SetFeed(MakeFeed(Newer, "1", {{"News", "https://example.net/1"}}));
    MainWindow& window = Show(true, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Updates().News().empty(); },
                                kavel::fixtures::TimeLimit(30000)));
    QTest::qWait(100);
    EXPECT_EQ(server_.Requests(), 0);
    // Seven items although the server's feed has one, with no request made: the news comes from
    // somewhere other than the feed.
    EXPECT_EQ(window.Updates().News().size(), 7u);
    EXPECT_TRUE(prompter_->questions.isEmpty());
    EXPECT_TRUE(window.isVisible());
}

TEST_F(MainWindowNewsTest, AnAnswerUnderAModalWindowAsksOnceItHasClosed) {
    server_.SetFeed(MakeFeed(Newer, "1", {{"News", "https://example.net/1"}}));
    // Hold keeps the response until Release, so the answer can be made to arrive while a dialog is
    // open.
    server_.SetBehaviour(FeedServer::Behaviour::Hold);
    MainWindow& window = Show(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server_.Requests() == 1; },
                                kavel::fixtures::TimeLimit(30000)));
    QDialog dialog(&window);
    QStringList askedWhileOpen;
    // Runs inside dialog.exec's own event loop, so the feed's answer is handled while the modal
    // dialog is up; the question must wait until it closes.
    QTimer::singleShot(0, &dialog, [&] {
        server_.Release();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.Updates().News().empty(); },
                                    kavel::fixtures::TimeLimit(30000)));
        QTest::qWait(100);
        askedWhileOpen = prompter_->questions;
        dialog.accept();
    });
    dialog.exec();

    EXPECT_TRUE(askedWhileOpen.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompter_->questions.isEmpty(); },
                                kavel::fixtures::TimeLimit(30000)));
    EXPECT_EQ(prompter_->questions, QStringList{UpgradeAsked});
}

TEST_F(MainWindowNewsTest, AnEmptyFeedSettingMakesNoRequest) {
    AppSettings(SettingsPath()).SetNewsFeedUrl("");
    MainWindow& window = Show(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Updates().News().empty(); },
                                kavel::fixtures::TimeLimit(30000)));
    QTest::qWait(100);
    EXPECT_EQ(server_.Requests(), 0);
    EXPECT_EQ(window.Updates().News().size(), 7u);
    EXPECT_TRUE(prompter_->questions.isEmpty());
}

TEST_F(MainWindowNewsTest, TheWindowIsUsableWhileTheServerIsSilentAndMayCloseMeanwhile) {
    // Silent never answers, so the window must stay usable, with no news and a single request,
    // while the transfer waits.
    server_.SetBehaviour(FeedServer::Behaviour::Silent);
    MainWindow& window = Show(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server_.Requests() == 1; },
                                kavel::fixtures::TimeLimit(30000)));
    window.ChooseSkin(2);
    EXPECT_EQ(window.ActiveTheme(), 2);
    test::Named<QAction>(window, "actCheckAll")->trigger();
    EXPECT_TRUE(window.Updates().News().empty());
    EXPECT_EQ(server_.Requests(), 1);
    window_.reset();  // with the transfer still waiting
    // Lets pending events run after the window is destroyed, so any late work on the destroyed
    // window would show up within this test.
    QTest::qWait(50);
}

TEST_F(MainWindowNewsTest, TheProgressWindowShowsTheNewsAsPlainText) {
    // The item's text holds tags and an entity; the memo must show them exactly as given rather
    // than render them.
    server_.SetFeed(
        MakeFeed("0.1", "1", {{"<b>Bold</b> &amp; <i>more</i>", "https://example.net/"}}));
    MainWindow& window = Show(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Updates().News().empty(); },
                                kavel::fixtures::TimeLimit(30000)));
    nextFiles_ = {
        QString::fromStdString(fixtures::MakeMedia({.FileStem = "news", .Seconds = 0.5}))};
    window.AddFromDialog();
    test::Named<QAction>(window, "actStart")->trigger();
    // Checked right after the trigger returns, so the run has already finished by the time trigger
    // comes back.
    ASSERT_EQ(window.List().Row(0).Progress, "100%");

    NewsMemo* memo = nullptr;
    // The memo is looked for inside the ProgressWindow among the top-level widgets; if there are
    // several, the last one found is used.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* progress = qobject_cast<ProgressWindow*>(widget))
            memo = progress->findChild<NewsMemo*>();
    ASSERT_NE(memo, nullptr);
    // Plain text format is why the tags and the entity appear unchanged in the memo.
    EXPECT_EQ(memo->textFormat(), Qt::PlainText);
    EXPECT_EQ(memo->text(), "<b>Bold</b> &amp; <i>more</i>");
    EXPECT_TRUE(prompter_->questions.isEmpty());  // 0.1 is older than the program
}

}  // namespace
