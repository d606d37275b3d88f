/*
 * Drives a MainWindow through fake services and checks what it shows, stores and asks. The
 * fixture's constructor writes a settings file in a temporary folder. MakeWindow then builds and
 * shows a window whose prompter, file and folder choosers and desktop opener are stubs fed from
 * the fixture's fields. Each test scripts the answers by setting nextFiles_, nextFolder_ or
 * openable_ before it acts, then reads prompter_ and opened_. Find and Action search the window
 * made last, so they work only after MakeWindow. The DirectoryChooser and CoverWindow tests build
 * their windows without the fixture.
 */
#include "app/windows/MainWindow.h"

#include "app/windows/CoverWindow.h"
#include "app/windows/DirectoryChooser.h"
#include "common/GlobalObject.h"
#include "common/Settings.h"
#include "common/Theme.h"
#include "queue/ConversionList.h"
#include "queue/ConversionListModel.h"
#include "support/MediaFixtures.h"
#include "support/MenuMnemonics.h"
#include "support/NamedChild.h"
#include "support/ScriptedPrompter.h"
#include "support/TimeLimit.h"

#include <gtest/gtest.h>

#include <vector>

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

using namespace kavel;

namespace {

// Returns the path of a one-second fixture made from the stem, as the QString that the fake file
// chooser hands out.
QString Media(const char* stem) {
    return QString::fromStdString(fixtures::MakeMedia({.FileStem = stem, .Seconds = 1.0}));
}

// Counts how often a widget is hidden, to see whether a theme change went through.
class HideCounter : public QObject {
public:
    // Counts Hide events seen by the filter. The skin test expects exactly one after a real theme
    // change and still one after choosing the same theme again.
    int hides = 0;
    // Returns false so every event still reaches the window, and counting never changes what the
    // window does.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide)
            ++hides;
        return false;
    }
};

// Each test gets its own temporary folder, so settings and outputs never leak between tests.
class MainWindowTest : public testing::Test {
protected:
    // Writes the output folder and an empty news feed before any window exists, so every window
    // reads them as it is built. Tests read the file back later through fresh AppSettings objects.
    MainWindowTest() {
        AppSettings settings(SettingsPath());
        settings.SetOutPutDir(dir_.filePath("out"));
        settings.SetNewsFeedUrl("");  // no request leaves the test
    }

    QString SettingsPath() const { return dir_.filePath("settings.ini"); }

    // answer is what the scripted prompter replies to every question, for example false to refuse
    // the exit question. Each call makes a new prompter, so prompter_ holds only this window's
    // messages. shown_ is pointed at this window so that Find and Action search it.
    std::unique_ptr<MainWindow> MakeWindow(bool answer = true) {
        prompter_ = std::make_unique<test::ScriptedPrompter>(answer);
        MainWindow::Services services;
        services.SettingsFile = SettingsPath();
        services.Prompter = prompter_.get();
        // The lambdas read the fields when they are called, not when the window is built, so a
        // test can change nextFiles_ or nextFolder_ at any time before an add or browse.
        services.ChooseFiles = [this] { return nextFiles_; };
        services.ChooseFolder = [this] { return nextFolder_; };
        // Records every place the window asks to open and answers with openable_. Tests can then
        // check both what was opened and the warning shown when opening fails.
        services.OpenLocation = [this](const QString& where) {
            opened_ << where;
            return openable_;
        };
        auto window = std::make_unique<MainWindow>(std::move(services));
        window->show();
        shown_ = window.get();
        return window;
    }

    // The control, menu or menu entry of the window made last, found by its object name.
    template <class T>
    T* Find(const char* name) const {
        // Dereferences shown_, so calling it before MakeWindow is not allowed.
        return test::Named<T>(*shown_, name);
    }
    QAction* Action(const QString& name) const { return test::Named<QAction>(*shown_, name); }

    // Adds the two fixtures through the dialog's operation.
    void AddTwo(MainWindow& window) {
        // The ASSERT inside this void helper returns only from the helper. The calling test
        // carries on after a failed add, with the failure already recorded.
        nextFiles_ = {Media("first"), Media("second")};
        window.AddFromDialog();
        ASSERT_EQ(window.List().Count(), 2);
    }

    QTemporaryDir dir_;
    std::unique_ptr<test::ScriptedPrompter> prompter_;
    MainWindow* shown_ = nullptr;
    QStringList nextFiles_;
    QString nextFolder_;
    QStringList opened_;
    bool openable_ = true;  // what the fake desktop answers
};

TEST_F(MainWindowTest, ShowsItsCaptionSizeAndStoredFolder) {
    auto window = MakeWindow();
    // The caption and size come from the window itself. The folder field shows the folder the
    // constructor stored.
    EXPECT_EQ(window->windowTitle(), "Kavel iPhone Video Converter 1.000 ");
    EXPECT_EQ(window->size(), QSize(786, 522));
    EXPECT_EQ(Find<QLineEdit>("edDirectory")->text(), dir_.filePath("out"));
    QHeaderView* header = Find<QTreeView>("lvFiles")->header();
    EXPECT_EQ(header->sectionSize(0), 140);
    // Every caption fits: a column is widened rather than its caption cut.
    for (int i = 0; i < 5; ++i) {
        const QString caption = header->model()->headerData(i, Qt::Horizontal).toString();
        EXPECT_GT(header->sectionSize(i), header->fontMetrics().horizontalAdvance(caption)) << i;
    }
    // The tool bar's run buttons wait for the first file.
    EXPECT_TRUE(Find<QToolButton>("btnAdd")->isEnabled());
    // Start and Remove stay disabled with an empty list; only Add is usable.
    EXPECT_FALSE(Find<QToolButton>("btnStart")->isEnabled());
    EXPECT_FALSE(Find<QToolButton>("btnRemove")->isEnabled());
}

TEST_F(MainWindowTest, FreshSettingsCheckDefaultAndAnotherSkinIsStoredKeepingTheRows) {
    auto window = MakeWindow();
    AddTwo(*window);
    // Emitting aboutToShow makes the menu refresh its check marks without being opened on screen.
    emit Find<QMenu>("mnuSkin")->aboutToShow();
    // Fresh settings leave theme 0 as the only checked entry.
    for (int i = 0; i < ThemeCount; ++i)
        EXPECT_EQ(Action("actSkin" + QString::number(i))->isChecked(), i == 0) << i;

    HideCounter counter;
    window->installEventFilter(&counter);
    // Choosing theme 1 stores it, makes it active and hides the window exactly once. The window is
    // shown again, with both rows kept in the list and in the view's model.
    Action("actSkin1")->trigger();
    EXPECT_EQ(AppSettings(SettingsPath()).SkinIndex(), 1);
    EXPECT_EQ(window->ActiveTheme(), 1);
    EXPECT_EQ(counter.hides, 1);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->List().Count(), 2);
    EXPECT_EQ(Find<QTreeView>("lvFiles")->model()->rowCount(), 2);
    for (int i = 0; i < ThemeCount; ++i)
        EXPECT_EQ(Action("actSkin" + QString::number(i))->isChecked(), i == 1) << i;

    // The checked theme again: nothing happens at all.
    Action("actSkin1")->trigger();
    // The hide count stays at 1, showing that the window was not rebuilt for the theme already
    // checked.
    EXPECT_EQ(counter.hides, 1);
    EXPECT_TRUE(Action("actSkin1")->isChecked());
    EXPECT_EQ(AppSettings(SettingsPath()).SkinIndex(), 1);
}

TEST_F(MainWindowTest, StoredThemeOutOfRangeChecksNothing) {
    // Stores theme index 9 before the window reads it. The test expects no active theme and no
    // checked entry.
    AppSettings(SettingsPath()).SetSkinIndex(9);
    auto window = MakeWindow();
    EXPECT_EQ(window->ActiveTheme(), NoTheme);
    emit Find<QMenu>("mnuSkin")->aboutToShow();
    for (int i = 0; i < ThemeCount; ++i)
        EXPECT_FALSE(Action("actSkin" + QString::number(i))->isChecked()) << i;
}

TEST_F(MainWindowTest, NoToTheExitQuestionKeepsWindowAndRows) {
    // A prompter answering false refuses the exit question, so close returns false and nothing is
    // torn down.
    auto window = MakeWindow(false);
    AddTwo(*window);
    EXPECT_FALSE(window->close());
    EXPECT_EQ(prompter_->questions, QStringList{"Confirm: Do you really want to exit?"});
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->ExitConfirmed());
    EXPECT_EQ(window->List().Count(), 2);
}

TEST_F(MainWindowTest, YesToTheExitQuestionCleansUpAndCloses) {
    auto window = MakeWindow(true);
    bool progressDetached = false;
    // Sets a no-op progress callback so there is something to detach. After the confirmed close,
    // the callback must be empty.
    window->Engine().OnProgress = [](ConvertEngine&, ProgressInfo*) {};
    EXPECT_TRUE(window->close());
    progressDetached = !window->Engine().OnProgress;
    EXPECT_TRUE(progressDetached);
    EXPECT_TRUE(window->ExitConfirmed());
    EXPECT_FALSE(window->isVisible());
}

TEST_F(MainWindowTest, AddingThreeFilesOfWhichOneIsNotMediaAddsTwoRows) {
    auto window = MakeWindow();
    // A text file with a media extension; the add must reject it by its content, not by its name.
    const QString notMedia = QString::fromStdString(fixtures::WriteFile("notes.mp4", "not media"));
    nextFiles_ = {Media("alpha"), notMedia, Media("gamma")};
    Find<QToolButton>("btnAdd")->click();

    ConversionList& list = window->List();
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Row(0).Caption, nextFiles_[0]);
    // Destinations take the source stem plus "_(new).mp4", for example alpha becomes
    // alpha_(new).mp4. The one-second fixture reports a length of "1".
    EXPECT_EQ(list.Row(0).Destination, "alpha_(new).mp4");
    EXPECT_EQ(list.Row(1).Destination, "gamma_(new).mp4");
    EXPECT_EQ(list.Row(0).Length, "1");
    EXPECT_EQ(Find<QTreeView>("lvFiles")->currentIndex().row(), 0);
    EXPECT_TRUE(Find<QToolButton>("btnStart")->isEnabled());
    EXPECT_TRUE(Find<QToolButton>("btnRemove")->isEnabled());
    EXPECT_TRUE(Find<QToolButton>("btnClear")->isEnabled());
    EXPECT_EQ(window->Engine().TaskCount(), 0);  // the engine only probed the files

    // Cancelling the dialog changes nothing.
    nextFiles_.clear();
    // An empty list is how the fake chooser stands for a cancelled dialog.
    window->AddFromDialog();
    EXPECT_EQ(list.Count(), 2);
}

TEST_F(MainWindowTest, DeleteKeyRemovesTheSelectedRowAndTheSelectionMovesAsTheListSays) {
    auto window = MakeWindow();
    nextFiles_ = {Media("r0"), Media("r1"), Media("r2")};
    window->AddFromDialog();
    QTreeView* view = Find<QTreeView>("lvFiles");
    view->setFocus();

    // With rows r0, r1, r2 and row 1 current, Delete removes r1. r2 moves up to index 1 and stays
    // current.
    view->setCurrentIndex(view->model()->index(1, 0));  // the middle row
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(window->List().Count(), 2);
    EXPECT_EQ(window->List().Row(1).Caption, nextFiles_[2]);
    EXPECT_EQ(view->currentIndex().row(), 1);  // the row that moved into its place
    EXPECT_EQ(window->List().Selected(), 1);

    // With two rows left and row 1 current, removing it leaves index 1 out of range, so row 0
    // becomes current.
    window->RemoveSelected();  // the last row: the new last row is selected
    EXPECT_EQ(view->currentIndex().row(), 0);
    window->RemoveSelected();  // the only row
    EXPECT_EQ(window->List().Count(), 0);
    // Once no rows remain, nothing is selected.
    EXPECT_FALSE(view->selectionModel()->hasSelection());
    // Remove does not disable the tool bar.
    EXPECT_TRUE(Find<QToolButton>("btnRemove")->isEnabled());
}

TEST_F(MainWindowTest, EditMenuAndPopupEnableRowEntriesOnlyWithASelectedRow) {
    auto window = MakeWindow();
    emit Find<QMenu>("mnuEdit")->aboutToShow();
    emit Find<QMenu>("suiPopupMenu1")->aboutToShow();
    // The watermark entries are visible in both menus whether or not any rows exist.
    EXPECT_TRUE(Action("actWatermark")->isVisible());
    EXPECT_TRUE(Action("popWatermark")->isVisible());
    for (QAction* action : {Action("actCheckAll"), Action("actUncheckAll"),
                            Action("actReverseCheck"), Action("actCheck"), Action("actUncheck"),
                            Action("popRemove"), Action("popClear"), Action("popStart")})
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    // Only Add is enabled in the popup while the list is empty.
    EXPECT_TRUE(Action("popAdd")->isEnabled());

    AddTwo(*window);
    emit Find<QMenu>("mnuEdit")->aboutToShow();
    emit Find<QMenu>("suiPopupMenu1")->aboutToShow();
    for (QAction* action :
         {Action("actCheckAll"), Action("actUncheckAll"), Action("actReverseCheck"),
          Action("actCheck"), Action("actUncheck"), Action("popRemove"), Action("popClear"),
          Action("popStart"), Action("popAdd")})
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();

    // Rows start checked, and row 0 is current after the add, so Uncheck clears row 0. Reverse
    // Check then flips both rows: row 0 goes from false to true and row 1 from true to false.
    Action("actUncheck")->trigger();
    EXPECT_FALSE(window->List().Row(0).Checked);
    Action("actReverseCheck")->trigger();
    EXPECT_TRUE(window->List().Row(0).Checked);
    EXPECT_FALSE(window->List().Row(1).Checked);
}

TEST_F(MainWindowTest, ChooserWritesNothingForTheFolderAlreadyShown) {
    auto window = MakeWindow();
    // Deletes the settings file so that any write would create it again. The checks below show
    // that no write happened.
    QFile::remove(SettingsPath());
    nextFolder_ = dir_.filePath("out");
    Find<QPushButton>("btnBrows")->click();
    EXPECT_FALSE(QFileInfo::exists(SettingsPath()));
    // An empty folder stands for a cancelled chooser.
    nextFolder_.clear();  // cancelled
    Find<QPushButton>("btnBrows")->click();
    EXPECT_FALSE(QFileInfo::exists(SettingsPath()));

    nextFolder_ = dir_.filePath("other");
    Find<QPushButton>("btnBrows")->click();
    // A new folder updates both the field and the stored key.
    EXPECT_EQ(Find<QLineEdit>("edDirectory")->text(), nextFolder_);
    EXPECT_EQ(AppSettings(SettingsPath()).OutPutDir(), nextFolder_);
}

TEST_F(MainWindowTest, OpenUsesTheStoredFolderOnlyForAFieldLongerThanTwoCharacters) {
    auto window = MakeWindow();
    // The output naming fell back to another folder: only the stored key changed.
    AppSettings(SettingsPath()).SetOutPutDir(dir_.filePath("fallback"));
    Find<QPushButton>("btnOpen")->click();
    EXPECT_EQ(opened_, QStringList{dir_.filePath("fallback")});

    opened_.clear();
    // "/a" has two characters, which is not longer than two, so Open asks the desktop for nothing.
    Find<QLineEdit>("edDirectory")->setText("/a");
    Find<QPushButton>("btnOpen")->click();
    EXPECT_TRUE(opened_.isEmpty());
}

TEST_F(MainWindowTest, ListDrawsTintedRowsInTheActiveTheme) {
    auto window = MakeWindow();
    nextFiles_ = {Media("t0"), Media("t1"), Media("t2")};
    window->AddFromDialog();
    // The number 5 is passed as it stands; the comment gives its name.
    window->ChooseSkin(5);  // "Green"
    QTreeView* view = Find<QTreeView>("lvFiles");
    // Clearing the selection keeps the selection highlight from covering the tint being sampled.
    view->clearSelection();
    const QImage picture = view->viewport()->grab().toImage();
    const auto colourOfRow = [&](int row) {
        const QRect rect = view->visualRect(view->model()->index(row, 4));
        // Samples column 4 at its horizontal centre, two pixels below the top of the row. The
        // expectations below require even rows to be white and odd rows to be tinted.
        return QColor(picture.pixel(rect.center().x(), rect.top() + 2));
    };
    EXPECT_EQ(colourOfRow(0), QColor(Qt::white));
    EXPECT_EQ(colourOfRow(1), QColor(0xE2F7E1));
    EXPECT_EQ(colourOfRow(2), QColor(Qt::white));

    // A checked row shows a dark frame with a tick in it at the row's left; an unchecked one
    // the frame alone, empty inside.
    window->List().Row(1).Checked = false;
    window->List().MarkRowChanged(1);
    const QImage ticked = view->viewport()->grab().toImage();
    const auto darkPixels = [&](int row, bool inside) {
        const QRect cell = view->visualRect(view->model()->index(row, 0));
        // The box is 15 pixels wide, starts 2 pixels inside the cell and is 4 pixels shorter than
        // the cell. The interior is the box inset by 3 on each side. For a 20-pixel row the box is
        // 15 by 16 and its interior 9 by 10.
        const QRect box(cell.left() + 2, cell.top() + 2, 15, cell.height() - 4);
        int dark = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) {
                const bool interior = box.adjusted(3, 3, -3, -3).contains(x, y);
                // A pixel counts as dark when its grey value is below 100. It is counted only if
                // its place, frame ring or interior, matches the region asked for.
                if (interior == inside && qGray(ticked.pixel(x, y)) < 100)
                    ++dark;
            }
        return dark;
    };
    EXPECT_GT(darkPixels(0, false), 20) << "no frame";
    EXPECT_GT(darkPixels(1, false), 20) << "no frame";
    EXPECT_GT(darkPixels(0, true), 3) << "no tick in the checked row";
    EXPECT_EQ(darkPixels(1, true), 0) << "a tick in the unchecked row";
}

TEST(DirectoryChooserTest, RefusesAFolderOnADiscAndStaysOpen) {
    QTemporaryDir dir;
    test::ScriptedPrompter prompter;
    DirectoryChooser chooser(prompter);
    chooser.show();
    chooser.SelectFolder(dir.path());
    ASSERT_EQ(chooser.SelectedFolder(), dir.path());
    EXPECT_TRUE(chooser.btnOk->isEnabled());

    // The hook reports the chosen folder as being on a disc, so OK must refuse it with a message
    // and leave the dialog open with nothing chosen.
    chooser.OnOpticalDisc = [](const QString&) { return true; };
    chooser.btnOk->click();
    EXPECT_EQ(prompter.messages,
              QStringList{"Kavel iPhone Video Converter: Output folder cannot be located in "
                          "CD-ROM.Please select another folder."});
    EXPECT_TRUE(chooser.isVisible());
    EXPECT_EQ(chooser.ChosenFolder(), "");

    // Cancel closes the dialog and still chooses nothing.
    chooser.btnCancel->click();
    EXPECT_FALSE(chooser.isVisible());
    EXPECT_EQ(chooser.ChosenFolder(), "");

    chooser.show();
    chooser.SelectFolder(dir.path());
    // With the hook answering false, the same folder is accepted and OK closes the dialog.
    chooser.OnOpticalDisc = [](const QString&) { return false; };
    chooser.btnOk->click();
    EXPECT_FALSE(chooser.isVisible());
    EXPECT_EQ(chooser.ChosenFolder(), dir.path());
}

}  // namespace

namespace {

TEST_F(MainWindowTest, EveryWindowTakesTheActiveThemeWhenShown) {
    auto window = MakeWindow();
    window->ChooseSkin(2);  // "Orange"
    QDialog dialog(window.get());
    dialog.show();
    // A dialog owned by the main window gets the active theme's window colour when it is shown.
    EXPECT_EQ(dialog.palette().color(QPalette::Window), ThemePalette(2).color(QPalette::Window));
    dialog.hide();
    // A theme changed while the dialog is hidden takes effect on its next show.
    window->ChooseSkin(4);  // "Red": the next show follows
    dialog.show();
    EXPECT_EQ(dialog.palette().color(QPalette::Window), ThemePalette(4).color(QPalette::Window));
}

}  // namespace

namespace {

TEST_F(MainWindowTest, ADroppedFolderAddsItsMediaFilesSortedByName) {
    auto window = MakeWindow();
    const QString folder = dir_.filePath("dropped");
    QDir().mkpath(folder);
    // Copies are named b before a, so the list order proves a sort by name rather than by copy
    // order. The text file must be left out.
    for (const char* name : {"b.mp4", "a.mp4"})
        ASSERT_TRUE(QFile::copy(Media("drop"), folder + "/" + name));
    QFile text(folder + "/readme.txt");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.close();

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(folder)});
    // A drop goes to the widget that accepted the drag's entry.
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &drop);

    ASSERT_EQ(window->List().Count(), 2);
    EXPECT_EQ(window->List().Row(0).Caption, folder + "/a.mp4");
    EXPECT_EQ(window->List().Row(1).Caption, folder + "/b.mp4");
}

TEST(CoverWindowTest, BuiltInPictureOrTheOneBesideTheProgram) {
    // An empty path selects the built-in picture, and the window takes the picture's size.
    CoverWindow builtIn("", "Product");
    EXPECT_EQ(builtIn.Picture().size(), QSize(399, 239));
    EXPECT_EQ(builtIn.size(), QSize(399, 239));

    QTemporaryDir dir;
    const QString path = dir.filePath("cover.jpg");
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    ASSERT_TRUE(picture.save(path, "JPG"));
    CoverWindow fromFile(path, "Product");
    // A picture from a file sets the window to that picture's size, here 200 by 100.
    EXPECT_EQ(fromFile.size(), QSize(200, 100));

    // Its timer closes it once the window it waits for shows, and not before: a few looks at the
    // hidden window leave it open.
    EXPECT_EQ(fromFile.HiddenChecks(), 0);
    // A 10 ms interval makes three checks of the hidden window quick, well inside the 5000 ms
    // wait.
    fromFile.SetCheckInterval(10);
    QWidget main;
    fromFile.show();
    fromFile.CloseWhenShowing(&main);
    // Waits for at least three checks while the window it waits for is still hidden; the cover
    // must still be open.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fromFile.HiddenChecks() >= 3; }, 5000));
    EXPECT_TRUE(fromFile.isVisible());
    // Showing the awaited window lets the next check close the cover.
    main.show();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !fromFile.isVisible(); }, kavel::fixtures::TimeLimit(3000)));
}

}  // namespace

namespace {

TEST_F(MainWindowTest, AltLettersOpenTheirMenus) {
    auto window = MakeWindow();
    window->activateWindow();
    // Alt letters reach the menu bar only while the window is active, so the test waits for that
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const std::pair<Qt::Key, QMenu*> menus[] = {{Qt::Key_E, Find<QMenu>("mnuEdit")},
                                                {Qt::Key_F, Find<QMenu>("mnuFile")},
                                                {Qt::Key_T, Find<QMenu>("mnuTools")},
                                                {Qt::Key_H, Find<QMenu>("mnuHelp")}};
    for (const auto& [key, menu] : menus) {
        SCOPED_TRACE(menu->title().toStdString());
        QTest::keyClick(window.get(), key, Qt::AltModifier);
        // The menu is copied into the capture by name, since before C++20 a structured binding
        // cannot be captured.
        EXPECT_TRUE(QTest::qWaitFor([menu = menu] { return menu->isVisible(); },
                                    kavel::fixtures::TimeLimit(2000)));
        // The first Escape closes the open menu and the second goes to the menu bar. The wait
        // below confirms the menu is gone before the next letter is tried.
        QTest::keyClick(menu, Qt::Key_Escape);
        QTest::keyClick(window->menuBar(), Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([menu = menu] { return !menu->isVisible(); },
                                    kavel::fixtures::TimeLimit(2000)));
    }
}

// Every entry of every menu (the bar's, their submenus and the list's popup) has a letter of its
// own, so the keyboard reaches each one: Alt+E, C opens the crop editor, not Check All.
TEST_F(MainWindowTest, EveryMenuEntryHasAMnemonicOfItsOwn) {
    auto window = MakeWindow();
    // The helper checks the bar's menus and the list's popup. The lines below pin a few entries,
    // such as Crop taking C so that Check All uses A.
    test::ExpectEachMenuEntryHasALetterOfItsOwn(*window, Find<QMenu>("suiPopupMenu1"));
    EXPECT_EQ(QKeySequence::mnemonic(Action("actCrop")->text()).toString(), "Alt+C");
    EXPECT_EQ(Action("actCheckAll")->text(), "Check &All");
    EXPECT_EQ(Action("popClear")->text(), "C&lear");
    EXPECT_EQ(Action("actSkin5")->text(), "Gr&een");
}

// Help opens the guide installed with the program, the other two the project's page; what the
// desktop cannot open is named.
TEST_F(MainWindowTest, HelpOpensTheInstalledGuideAndTheOthersTheProjectPage) {
    auto window = MakeWindow();
    Action("actHelp")->trigger();
    Action("actWebSite")->trigger();
    Action("actSupport")->trigger();
    ASSERT_EQ(opened_.size(), 3);
    // The first open is the guide: a path that ends in user-guide.html and names an existing file.
    EXPECT_TRUE(opened_[0].endsWith("/user-guide.html")) << opened_[0].toStdString();
    EXPECT_TRUE(QFileInfo(opened_[0]).isFile()) << opened_[0].toStdString();
    EXPECT_EQ(opened_[1], ProjectPage());
    EXPECT_EQ(opened_[2], ProjectPage());
    EXPECT_TRUE(prompter_->messages.isEmpty());

    // With the desktop refusing, each failed open adds one warning naming the place, in the order
    // they were tried. opened_[0] is still the guide path from the first trigger.
    openable_ = false;
    Action("actHelp")->trigger();
    Action("actSupport")->trigger();
    Find<QPushButton>("btnOpen")->click();
    EXPECT_EQ(prompter_->messages,
              (QStringList{"Warning: The desktop could not open " + opened_[0],
                           "Warning: The desktop could not open " + ProjectPage(),
                           "Warning: The desktop could not open " + dir_.filePath("out")}));
}

TEST_F(MainWindowTest, CentredWithWholeProgressWordsAndFullPathsInTheList) {
    auto window = MakeWindow();
    const QRect screen = window->screen()->availableGeometry();
    // Centred within two pixels, measured as the sum of the horizontal and vertical offsets.
    EXPECT_LE((window->geometry().center() - screen.center()).manhattanLength(), 2);

    QHeaderView* header = Find<QTreeView>("lvFiles")->header();
    // Each progress word must fit in column 4 with at least 6 pixels to spare.
    for (const char* word : {"Cancelled", "Incomplete", "Failed"})
        EXPECT_LE(Find<QTreeView>("lvFiles")->fontMetrics().horizontalAdvance(word),
                  header->sectionSize(4) - 6)
            << word;
    AddTwo(*window);
    QAbstractItemModel* model = Find<QTreeView>("lvFiles")->model();
    // The whole path first; what the row writes follows it.
    EXPECT_EQ(model->data(model->index(0, 0), Qt::ToolTipRole)
                  .toString()
                  .section(QLatin1Char('\n'), 0, 0),
              nextFiles_[0]);
    // The output folder field has its own fill.
    EXPECT_EQ(Find<QLineEdit>("edDirectory")->palette().color(QPalette::Base),
              QColor(0xF6, 0xF7, 0xF8));
}

// Returns an empty name when the widget has no accessibility interface.
QString AccessibleName(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

TEST_F(MainWindowTest, KeyboardReachesEverythingInReadingOrderWithNames) {
    auto window = MakeWindow();
    QWidget* nameBox = Find<QWidget>("pnlFormat")->findChild<QLineEdit*>("edt1");
    ASSERT_NE(nameBox, nullptr);
    EXPECT_EQ(AccessibleName(Find<QTreeView>("lvFiles")), "Files to convert");
    EXPECT_EQ(AccessibleName(Find<QLineEdit>("edDirectory")), "Output Directory");
    EXPECT_EQ(AccessibleName(nameBox), "Output Format");

    // Tab from the list: the format, the option combos, the folder row, Start (the controls
    // made at the first show appear once the events are handled).
    QCoreApplication::processEvents();
    QList<QWidget*> order;
    QWidget* at = Find<QTreeView>("lvFiles");
    // Walks the focus chain from the list and keeps widgets that take Tab focus and are visible
    // and enabled. It stops on returning to the list, or after 60 entries in case the chain never
    // comes back.
    do {
        if (at->focusPolicy() & Qt::TabFocus && at->isVisibleTo(window.get()) && at->isEnabled())
            order << at;
        at = at->nextInFocusChain();
    } while (at != Find<QTreeView>("lvFiles") && order.size() < 60);
    // Returns -1 for a widget that is not in the order, which fails the EXPECT_EQ checks below.
    const auto place = [&](QWidget* widget) { return order.indexOf(widget); };
    QWidget* firstCombo = Find<QGroupBox>("grpbxVideo")->findChild<QComboBox*>();
    ASSERT_NE(firstCombo, nullptr);
    EXPECT_EQ(place(Find<QTreeView>("lvFiles")), 0);
    EXPECT_EQ(place(nameBox), 1);
    EXPECT_GT(place(firstCombo), place(nameBox));
    EXPECT_GT(place(Find<QLineEdit>("edDirectory")), place(firstCombo));
    // The Browse and Open buttons and SpeedButton1 must directly follow the folder field, in that
    // order.
    EXPECT_EQ(place(Find<QPushButton>("btnBrows")), place(Find<QLineEdit>("edDirectory")) + 1);
    EXPECT_EQ(place(Find<QPushButton>("btnOpen")), place(Find<QLineEdit>("edDirectory")) + 2);
    EXPECT_EQ(place(Find<QPushButton>("SpeedButton1")), place(Find<QLineEdit>("edDirectory")) + 3);

    // Shift+F10 opens the list's popup as the Menu key does.
    AddTwo(*window);
    // Each key must open the popup on its own, so the popup is hidden before the next key is
    // tried.
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_F10, Qt::ShiftModifier}, std::pair{Qt::Key_Menu, Qt::NoModifier}}) {
        QTest::keyClick(Find<QTreeView>("lvFiles"), key, modifiers);
        EXPECT_TRUE(Find<QMenu>("suiPopupMenu1")->isVisible()) << key;
        Find<QMenu>("suiPopupMenu1")->hide();
    }
}

}  // namespace

namespace {

// The first file of an empty list makes the columns again at their widths, whatever the user
// dragged them to; while rows are there the widths stay. An add that adds nothing leaves the
// selection where it was.
TEST_F(MainWindowTest, FirstFileMakesTheColumnsAgainAndAnEmptyAddKeepsTheSelection) {
    auto window = MakeWindow();
    QHeaderView* header = Find<QTreeView>("lvFiles")->header();
    QList<int> made;
    // Records the widths the columns are made with, before any rows exist.
    for (int i = 0; i < ListColumnCount; ++i) made << header->sectionSize(i);
    AddTwo(*window);
    // Widths dragged while rows are present must survive the next add.
    header->resizeSection(0, 400);
    header->resizeSection(3, 30);
    nextFiles_ = {Media("third")};
    window->AddFromDialog();
    ASSERT_EQ(window->List().Count(), 3);
    EXPECT_EQ(header->sectionSize(0), 400);
    EXPECT_EQ(header->sectionSize(3), 30);

    QTreeView* view = Find<QTreeView>("lvFiles");
    view->setCurrentIndex(view->model()->index(2, 0));
    const QString notMedia = QString::fromStdString(fixtures::WriteFile("plain.mp4", "text"));
    // A caption already in the list plus a non-media file: the add adds no row, keeps row 2
    // selected, and names the left-out files in one message.
    nextFiles_ = {window->List().Row(0).Caption, notMedia};
    window->AddFromDialog();
    EXPECT_EQ(window->List().Count(), 3);
    EXPECT_EQ(view->currentIndex().row(), 2);
    EXPECT_EQ(window->List().Selected(), 2);
    EXPECT_EQ(prompter_->messages.size(), 1);  // the files left out, named

    window->ClearList();
    ASSERT_EQ(window->List().Count(), 0);
    // Resizing column 1 while the list is empty must not last, because the first file restores
    // every width recorded at creation.
    header->resizeSection(1, 300);
    nextFiles_ = {Media("fourth")};
    window->AddFromDialog();
    ASSERT_EQ(window->List().Count(), 1);
    for (int i = 0; i < ListColumnCount; ++i) EXPECT_EQ(header->sectionSize(i), made[i]) << i;
    EXPECT_EQ(view->currentIndex().row(), 0);
}

}  // namespace
