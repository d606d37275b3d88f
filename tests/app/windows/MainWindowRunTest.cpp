#include "app/windows/MainWindow.h"

#include "app/EventLoopSynchronizer.h"
#include "app/Settings.h"
#include "queue/ConversionList.h"
#include "queue/windows/ProgressWindow.h"
#include "support/MediaFixtures.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWindow>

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
        services.OpenLocation = [this](const QString& where) { opened_ << where; };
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

    EventLoopSynchronizer synchronizer_;
    QTemporaryDir dir_;
    test::ScriptedPrompter prompter_;
    QStringList nextFiles_;
    QStringList opened_;
    std::unique_ptr<MainWindow> window_;
};

TEST_F(MainWindowRunTest, EveryStartEntryWarnsWhenNoRowIsChecked) {
    window_->List().UncheckAll();
    const std::function<void()> entries[] = {
        [&] { QTest::mouseClick(window_->findChild<QToolButton*>("btnStart"), Qt::LeftButton); },
        [&] {
            QTest::mouseClick(window_->findChild<QPushButton*>("SpeedButton1"), Qt::LeftButton);
        },
        [&] { window_->actStart->trigger(); },
        [&] { window_->popStart->trigger(); },
    };
    for (const auto& entry : entries) entry();
    EXPECT_EQ(prompter_.messages,
              QStringList(4, "Warning: Please select a file by clicking the check box!"));
    EXPECT_EQ(window_->List().Row(0).Progress, "");
}

TEST_F(MainWindowRunTest, StartConvertsTheRowAndOpensTheFolderAsTheOpenButtonDoes) {
    window_->actStart->trigger();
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
}

}  // namespace
