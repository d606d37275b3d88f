// The main window's list kept across a kill, several rows at once, and the edit markers.
#include "app/windows/FileListArea.h"
#include "app/windows/MainWindow.h"
#include "common/Settings.h"
#include "queue/ConversionList.h"
#include "queue/ConversionListModel.h"
#include "queue/KeptList.h"
#include "queue/windows/CopyEditsDialog.h"
#include "support/MediaFixtures.h"
#include "support/NamedChild.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

using namespace kavel;

namespace {

QString Media(const char* stem, double seconds = 1.0) {
    return QString::fromStdString(fixtures::MakeMedia({.FileStem = stem, .Seconds = seconds}));
}

class KeptListWindowTest : public testing::Test {
protected:
    KeptListWindowTest() {
        AppSettings settings(SettingsPath());
        settings.SetOutPutDir(dir_.filePath("out"));
        settings.SetNewsFeedUrl("");
    }

    QString SettingsPath() const { return dir_.filePath("settings.ini"); }
    QString ListPath() const { return SettingsPath() + ".list.json"; }

    std::unique_ptr<MainWindow> MakeWindow() {
        MainWindow::Services services;
        services.SettingsFile = SettingsPath();
        services.Prompter = &prompter_;
        auto window = std::make_unique<MainWindow>(std::move(services));
        window->show();
        return window;
    }

    QByteArray ListBytes() const {
        QFile file(ListPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir_;
    test::ScriptedPrompter prompter_;
};

// The list is written on its own after a change; a program killed after that comes back with
// every row and edit, the markers in the source column, and the edits' values readable by
// assistive tools in the cell's description.
TEST_F(KeptListWindowTest, AKilledWindowsListComesBackWithItsMarkers) {
    QByteArray kept;
    {
        auto window = MakeWindow();
        ASSERT_EQ(window->AddFiles({Media("kept-a"), Media("kept-b"), Media("kept-c")}), 3);
        ConversionList& list = window->List();
        list.Row(0).Record.TrimStart = 250000;
        list.Row(0).Record.Brightness = 320;
        list.Row(2).Record.WatermarkText = "logo";
        list.SetChecked(1, false);
        list.Row(2).Progress = "37%";  // the row a run was converting
        list.MarkRowChanged(2);
        // Written without an exit: the coalesced write comes on its own.
        ListKeeper* keeper = window->Files().Keeper();
        ASSERT_TRUE(QTest::qWaitFor([&] { return keeper->File().WriteCount() > 0; }, 5000));
        kept = ListBytes();
        ASSERT_FALSE(kept.isEmpty());
    }
    // What a kill at that moment leaves, whatever the window's own exit wrote since.
    {
        QFile file(ListPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(kept);
    }
    auto window = MakeWindow();
    ConversionList& list = window->List();
    ASSERT_EQ(list.Count(), 3);
    EXPECT_TRUE(prompter_.messages.isEmpty()) << prompter_.messages.join("\n").toStdString();
    EXPECT_TRUE(list.Row(0).Checked);
    EXPECT_FALSE(list.Row(1).Checked);
    EXPECT_EQ(list.Row(2).Progress, "Interrupted");
    EXPECT_TRUE(list.Row(2).Checked);
    EXPECT_TRUE(test::Named<QWidget>(*window, "btnStart")->isEnabled());

    auto* view = test::Named<QTreeView>(*window, "lvFiles");
    EXPECT_EQ(view->model()->index(0, 0).data(EditMarkersRole).toString(), "TE");
    EXPECT_EQ(view->model()->index(2, 0).data(EditMarkersRole).toString(), "W");
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(view);
    ASSERT_TRUE(tree && tree->tableInterface());
    QAccessibleInterface* cell = tree->tableInterface()->cellAt(0, 0);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->text(QAccessible::Name), list.Row(0).Caption);
    EXPECT_EQ(cell->text(QAccessible::Description).toStdString(),
              "Trim: from 00:00:00.250 to the end\n"
              "Effects: brightness 320, contrast 0, saturation 255, exposure 0");
    QAccessibleInterface* plain = tree->tableInterface()->cellAt(1, 0);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->text(QAccessible::Description), "No edits");
}

// A list file that cannot be read is named with where it went, and the window starts empty.
TEST_F(KeptListWindowTest, AnUnreadableListIsNamedAndSetAside) {
    {
        QFile file(ListPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"format\":\"kavel-list\",\"version\":1,\"rows\":[");
    }
    auto window = MakeWindow();
    EXPECT_EQ(window->List().Count(), 0);
    ASSERT_EQ(prompter_.messages.size(), 1);
    EXPECT_TRUE(prompter_.messages[0].contains(ListPath() + ".unreadable-"))
        << prompter_.messages[0].toStdString();
    EXPECT_FALSE(QFile::exists(ListPath()));
}

// Ctrl+A selects every row, a paste reaches every selected row, and Delete removes them all.
TEST_F(KeptListWindowTest, SeveralRowsAtOnce) {
    auto window = MakeWindow();
    ASSERT_EQ(window->AddFiles({Media("many-a", 2.0), Media("many-b", 2.0), Media("many-c", 0.6),
                                Media("many-d", 2.0), Media("many-e", 2.0)}),
              5);
    ConversionList& list = window->List();
    list.Row(0).Record.TrimStart = 500000;
    list.Row(0).Record.TrimLength = 1000000;
    list.Row(0).Record.Contrast = 30;
    window->Files().CopyEdits(EditKinds{});
    ASSERT_TRUE(window->Files().HasCopiedEdits());

    auto* view = test::Named<QTreeView>(*window, "lvFiles");
    view->setFocus();
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(list.SelectedRows(), (std::vector<int>{0, 1, 2, 3, 4}));
    window->Files().PasteEdits();
    // The short file does not take the trim, and says why; it still takes the contrast.
    ASSERT_EQ(prompter_.messages.size(), 1);
    EXPECT_TRUE(prompter_.messages[0].contains("many-c")) << prompter_.messages[0].toStdString();
    EXPECT_TRUE(prompter_.messages[0].contains("beyond the file's length"));
    for (int row : {1, 3, 4}) EXPECT_EQ(list.Row(row).Record.TrimLength, 1000000) << row;
    EXPECT_EQ(list.Row(2).Record.TrimLength, 0);
    EXPECT_EQ(list.Row(2).Record.Contrast, 30);

    // Shift+Up from the current row narrows to two rows; Delete takes both.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(4, 1)).center());
    QTest::keyClick(view, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(list.SelectedRows(), (std::vector<int>{3, 4}));
    QTest::keyClick(view, Qt::Key_Delete);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Selected(), 2);
    EXPECT_TRUE(list.Row(2).Caption.contains("many-c"));
}

// "Copy edits" asks which kinds to copy: all ticked at first, Ok only while one is.
TEST(CopyEditsDialogTest, AllKindsTickedAndOkNeedsOne) {
    CopyEditsDialog dialog("/m/holiday.mp4");
    EXPECT_EQ(dialog.windowTitle(), "Copy edits");
    EditKinds kinds = dialog.Kinds();
    EXPECT_TRUE(kinds.Trim && kinds.Crop && kinds.Zoom && kinds.Watermarks && kinds.Effects &&
                kinds.Tracks);
    for (QCheckBox* check : {dialog.chkTrim, dialog.chkCrop, dialog.chkZoom, dialog.chkWatermarks,
                             dialog.chkEffects, dialog.chkTracks}) {
        EXPECT_TRUE(check->text().contains('&')) << check->objectName().toStdString();
        check->setChecked(false);
    }
    EXPECT_FALSE(dialog.btnOk->isEnabled());
    dialog.chkEffects->setChecked(true);
    EXPECT_TRUE(dialog.btnOk->isEnabled());
    kinds = dialog.Kinds();
    EXPECT_TRUE(kinds.Effects);
    EXPECT_FALSE(kinds.Trim || kinds.Crop || kinds.Zoom || kinds.Watermarks || kinds.Tracks);
}

}  // namespace
