#include "app/windows/MainWindow.h"

#include "app/EventLoopSynchronizer.h"
#include "common/Settings.h"
#include "queue/ConversionList.h"
#include "queue/windows/ProgressWindow.h"
#include "support/MediaFixtures.h"
#include "support/NamedChild.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>

using namespace kavel;

namespace {

// Counts every time a progress window is shown, anywhere in the application.
class ProgressShowCounter : public QObject {
public:
    int shown = 0;
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<ProgressWindow*>(object))
            ++shown;
        return false;
    }
};

// Every checked row is skipped at Start (the files went away after they were added): no run
// starts, so no progress window opens; one message names both files with the reason; each row
// says "Failed" with its reason under the mouse, and the window is ready for the next Start.
TEST(MainWindowSkipTest, EveryCheckedRowSkippedShowsWhyAndStartsNothing) {
    EventLoopSynchronizer synchronizer;
    SetCurrentSynchronizer(&synchronizer);
    QTemporaryDir dir;
    test::ScriptedPrompter prompter;
    {
        AppSettings settings(dir.filePath("settings.ini"));
        settings.SetOutPutDir(dir.filePath("out"));
        settings.SetFormat("0", "iPod Video MPEG-4 (*.mp4)");
        settings.SetNewsFeedUrl("");
    }
    QStringList files;
    for (const char* name : {"gone1.mp4", "gone2.mp4"}) {
        files << dir.filePath(name);
        ASSERT_TRUE(QFile::copy(
            QString::fromStdString(fixtures::MakeMedia({.FileStem = "skip", .Seconds = 0.3})),
            files.last()));
    }
    MainWindow::Services services;
    services.SettingsFile = dir.filePath("settings.ini");
    services.Prompter = &prompter;
    services.ChooseFiles = [&] { return files; };
    services.OpenLocation = [](const QString&) { return true; };
    auto window = std::make_unique<MainWindow>(std::move(services));
    window->show();
    window->AddFromDialog();
    ASSERT_EQ(window->List().Count(), 2);
    for (const QString& file : files) ASSERT_TRUE(QFile::remove(file));

    ProgressShowCounter counter;
    qApp->installEventFilter(&counter);
    test::Named<QAction>(*window, "actStart")->trigger();
    qApp->removeEventFilter(&counter);

    EXPECT_EQ(counter.shown, 0) << "a progress window opened for a run that never started";
    ASSERT_EQ(prompter.messages.size(), 1) << prompter.messages.join('\n').toStdString();
    EXPECT_TRUE(prompter.messages[0].startsWith("Warning: 2 files cannot be converted"))
        << prompter.messages[0].toStdString();
    QAbstractItemModel* model = test::Named<QTreeView>(*window, "lvFiles")->model();
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(prompter.messages[0].contains(files[row]));
        EXPECT_EQ(window->List().Row(row).Progress, "Failed");
        const QString reason = window->List().Row(row).FailReason;
        EXPECT_FALSE(reason.isEmpty());
        EXPECT_EQ(model->data(model->index(row, 4), Qt::DisplayRole).toString(), "Failed");
        EXPECT_EQ(model->data(model->index(row, 4), Qt::ToolTipRole).toString(),
                  "Failed: " + reason);
    }
    EXPECT_TRUE(window->findChild<QToolButton*>("btnStart")->isEnabled());
    EXPECT_TRUE(window->findChild<QToolButton*>("btnAdd")->isEnabled());
    EXPECT_TRUE(test::Named<QAction>(*window, "actStart")->isEnabled());
    EXPECT_TRUE(QDir(dir.filePath("out")).entryList(QDir::Files).isEmpty());

    // The files are back: the next Start converts both, and the earlier refusal is not named
    // again.
    for (const QString& file : files)
        ASSERT_TRUE(QFile::copy(
            QString::fromStdString(fixtures::MakeMedia({.FileStem = "skip", .Seconds = 0.3})),
            file));
    prompter.messages.clear();
    test::Named<QAction>(*window, "actStart")->trigger();
    EXPECT_EQ(window->List().Row(0).Progress, "100%");
    EXPECT_EQ(window->List().Row(1).Progress, "100%");
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('\n').toStdString();

    window.reset();
    SetCurrentSynchronizer(nullptr);
}

}  // namespace
