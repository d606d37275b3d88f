// The main window's run as a citizen of the desktop: logind's lock against sleep while it
// converts, and the notification at its end when the window is behind others. Both buses are
// daemons of the test's own with fakes of logind and of the notification server on them.
#include "app/windows/MainWindow.h"

#include "app/EventLoopSynchronizer.h"
#include "common/Settings.h"
#include "engine/base/EngineLogger.h"
#include "queue/ConversionList.h"
#include "queue/windows/ProgressWindow.h"
#include "support/MediaFixtures.h"
#include "support/NamedChild.h"
#include "support/PrivateBus.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace kavel;

namespace {

class MainWindowDesktopTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(systemBus_.Running()) << systemBus_.Problem().toStdString();
        ASSERT_TRUE(sessionBus_.Running()) << sessionBus_.Problem().toStdString();
        SetCurrentSynchronizer(&synchronizer_);
        AppSettings settings(dir_.filePath("settings.ini"));
        settings.SetOutPutDir(dir_.filePath("out"));
        settings.SetFormat("0", "iPod Video MPEG-4 (*.mp4)");
        settings.SetNewsFeedUrl("");
        MainWindow::Services services;
        services.SettingsFile = dir_.filePath("settings.ini");
        services.Prompter = &prompter_;
        services.ChooseFiles = [this] { return nextFiles_; };
        services.OpenLocation = [this](const QString& where) {
            opened_ << where;
            return true;
        };
        services.SystemBus = systemBus_.Bus();
        services.SessionBus = sessionBus_.Bus();
        window_ = std::make_unique<MainWindow>(std::move(services));
        window_->show();
        nextFiles_ = {QString::fromStdString(fixtures::MakeMedia(
            {.FileStem = "desktop", .Seconds = 2, .Width = 320, .Height = 240}))};
        window_->AddFromDialog();
        ASSERT_EQ(window_->List().Count(), 1);
        // The first report comes early, while the file is far from its end.
        window_->Engine().SetProgressInterval(50);
    }
    void TearDown() override {
        window_.reset();
        SetCurrentSynchronizer(nullptr);
    }

    // Starts a run of the checked row; during its first report, behind is called (with the
    // window behind another when asked for).
    void Run(bool behind, const std::function<void()>& during = {}) {
        bool reported = false;
        const QMetaObject::Connection watch =
            QObject::connect(&window_->List(), &ConversionList::RowChanged, [&](int row) {
                const QString progress = row < 0 ? QString() : window_->List().Row(row).Progress;
                // A percentage, but not the end of the run before.
                if (reported || !progress.endsWith('%') || progress == "100%")
                    return;
                reported = true;
                if (behind) {
                    other_.show();
                    other_.activateWindow();
                    EXPECT_TRUE(QTest::qWaitForWindowActive(&other_));
                }
                if (during)
                    during();
            });
        window_->List().CheckAll();
        window_->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        test::Named<QAction>(*window_, "actStart")->trigger();
        QObject::disconnect(watch);
        other_.hide();
        EXPECT_TRUE(reported) << "the run ended before its first report";
    }

    static ProgressWindow* Progress() {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<ProgressWindow*>(widget))
                return found;
        return nullptr;
    }

    test::PrivateBus systemBus_;
    test::PrivateBus sessionBus_;
    EventLoopSynchronizer synchronizer_;
    QTemporaryDir dir_;
    test::ScriptedPrompter prompter_;
    QStringList nextFiles_;
    QStringList opened_;
    QWidget other_;  // another program's window, in front of ours
    std::unique_ptr<MainWindow> window_;
};

// The lock is taken at Start with the run's reason, holds while the file converts and is gone
// when the run ends, however it ends; the notification says how it ended.
TEST_F(MainWindowDesktopTest, TheLockHoldsWhileARunConvertsAndGoesWhenItEnds) {
    test::FakeLogind logind(systemBus_.Connect());
    test::FakeNotifications notifications(sessionBus_.Connect());
    struct Case {
        const char* name;
        std::function<void()> during;
        const char* progress;
        const char* summary;
        // The file: long enough to be paused before its end.
        double seconds = 2;
        int width = 320;
        int height = 240;
    } cases[] = {
        {"converted", {}, "100%", "1 converted"},
        // The output's folder goes while the file converts: its output cannot be kept.
        {"failed", [this] { QDir(dir_.filePath("out")).removeRecursively(); }, "Failed",
         "0 converted, 1 failed"},
        {"cancelled",
         // Paused first, so that the file cannot end meanwhile; Cancel once the report is
         // handled, as the engine's worker waits for it and Cancel waits for the worker.
         [this] {
             window_->findChild<QPushButton*>("btnPause")->click();
             QTimer::singleShot(0, [] {
                 QTest::mouseClick(Progress()->findChild<QPushButton*>("btnCancel"),
                                   Qt::LeftButton);
             });
         },
         "Cancelled", "0 converted, 1 stopped", 8, 640, 480},
    };
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
#if defined(__SANITIZE_THREAD__)
        // Under the thread sanitizer the cancel from behind another window is left out: there it
        // stops seeing the main thread's locks (the engine's mutexes, held on both sides, are
        // reported as first taken by the worker) and reports races that the locks exclude. The
        // same cancel is checked under the sanitizer by the run and progress window tests.
        if (std::string(c.name) == "cancelled")
            continue;
#endif
        window_->List().Clear();
        nextFiles_ = {QString::fromStdString(fixtures::MakeMedia(
            {.FileStem = "desktop", .Seconds = c.seconds, .Width = c.width, .Height = c.height}))};
        window_->AddFromDialog();
        Run(true, [&] {
            ASSERT_TRUE(test::WaitFor([&] { return logind.Calls().size() == k + 1; }));
            EXPECT_FALSE(test::SeesEndOfFile(logind.Calls()[k].ReadEnd, 0))
                << "held while the file converts";
            if (c.during)
                c.during();
        });
        EXPECT_EQ(window_->List().Row(0).Progress, c.progress);
        ASSERT_EQ(logind.Calls().size(), k + 1);
        EXPECT_EQ(logind.Calls()[k].Arguments, QStringList({"sleep:idle", "Kavel Video Converter",
                                                            "Converting 1 file", "block"}));
        EXPECT_TRUE(test::SeesEndOfFile(logind.Calls()[k].ReadEnd)) << "the lock is let go";

        ASSERT_TRUE(test::WaitFor([&] { return notifications.Shown().size() == k + 1; }));
        const test::FakeNotifications::Notification shown = notifications.Shown()[k];
        EXPECT_EQ(shown.Summary, c.summary);
        if (k == 1) {
            EXPECT_TRUE(shown.Body.startsWith("desktop")) << shown.Body.toStdString();
        } else if (k == 0) {
            EXPECT_EQ(shown.Body, "Saved in " + dir_.filePath("out"));
        }
        QDir().mkpath(dir_.filePath("out"));
        prompter_.messages.clear();
    }
}

// Without logind on the system bus, or without a notification server on the session bus, the
// run converts as ever and nobody is asked anything.
TEST_F(MainWindowDesktopTest, WithoutLogindOrANotificationServerTheRunConverts) {
    QStringList log;
    const LogLevel level = EngineLogger::Instance().GetLogLevel();
    EngineLogger::Instance().SetLogLevel(llInfo);
    EngineLogger::Instance().SetOnLog(
        [&](const void*, uint32_t, LogLevel, const std::string& line) {
            log << QString::fromStdString(line);
        });
    Run(true);
    EXPECT_EQ(window_->List().Row(0).Progress, "100%");
    EXPECT_TRUE(prompter_.messages.isEmpty()) << prompter_.messages.join('\n').toStdString();
    EXPECT_TRUE(log.join('\n').contains("sleep inhibitor: logind gave no lock"))
        << log.join('\n').toStdString();
    EXPECT_TRUE(test::WaitFor([&] {
        return log.join('\n').contains("notification: no notification shown");
    })) << log.join('\n').toStdString();
    EngineLogger::Instance().SetOnLog(nullptr);
    EngineLogger::Instance().SetLogLevel(level);
}

// The notification comes only when the run ends behind another window and the preference
// asks for it; its actions open the output folder through the desktop and bring the window
// forward. No lock is taken when the preference says no.
TEST_F(MainWindowDesktopTest, TheNoticeComesOnlyFromBehindAndItsActionsWork) {
    test::FakeLogind logind(systemBus_.Connect());
    test::FakeNotifications notifications(sessionBus_.Connect());
    Run(false);  // in front: nothing to tell
    {
        AppSettings settings(dir_.filePath("settings.ini"));
        settings.SetNotifyAtEnd(false);
        settings.SetKeepAwake(false);
    }
    Run(true);  // behind, but neither is wanted
    EXPECT_EQ(logind.Calls().size(), 1u) << "no lock when the preference says no";
    AppSettings(dir_.filePath("settings.ini")).SetNotifyAtEnd(true);
    Run(true);
    // Notices go out in order: the one of the third run is the first to come.
    ASSERT_TRUE(test::WaitFor([&] { return !notifications.Shown().empty(); }));
    ASSERT_EQ(notifications.Shown().size(), 1u);
    const test::FakeNotifications::Notification shown = notifications.Shown()[0];
    EXPECT_EQ(shown.Summary, "1 converted");
    EXPECT_EQ(shown.Actions,
              QStringList({"open-folder", "Open Folder", "show-window", "Show Window"}));
    EXPECT_EQ(shown.Hints.value("desktop-entry").toString(), "kavel-video-converter");

    opened_.clear();
    notifications.Invoke(shown.Id, "open-folder");
    ASSERT_TRUE(test::WaitFor([&] { return !opened_.isEmpty(); }));
    EXPECT_EQ(opened_, QStringList{dir_.filePath("out")});

    other_.show();
    other_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other_));
    window_->showMinimized();
    notifications.Invoke(shown.Id + 1, "show-window");  // another program's notice
    notifications.Invoke(shown.Id, "show-window");
    EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    EXPECT_FALSE(window_->isMinimized());
    EXPECT_EQ(opened_.size(), 1);
    other_.hide();

    // The next run's notice takes the place of this one.
    Run(true);
    ASSERT_TRUE(test::WaitFor([&] { return notifications.Shown().size() == 2; }));
    EXPECT_EQ(notifications.Shown()[1].ReplacesId, shown.Id);
}

}  // namespace
