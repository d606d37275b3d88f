/*
 * Drives the preference dialog as a user would, by mouse clicks and keys inside a modal run, and
 * checks what it shows and what it writes to a settings file in a temporary folder. The fixture
 * builds the dialog over that file, a scripted prompter that collects messages, and a fake desktop
 * whose folder chooser and folder opener answer from fixture fields. The global object is copied
 * first and restored on destruction, so a test may change the built news feed address. Tests store
 * values before calling Run, and each showing reflects what is stored at that moment. A last test
 * goes from the main window's Preference action to the engine's thread priority.
 */
#include "app/windows/PreferenceDialog.h"

#include "app/EventLoopSynchronizer.h"
#include "app/windows/MainWindow.h"
#include "common/GlobalObject.h"
#include "common/Settings.h"
#include "common/windows/DesktopServices.h"
#include "queue/ConversionList.h"
#include "queue/FilesAtOnce.h"
#include "support/MediaFixtures.h"
#include "support/NamedChild.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace kavel;

namespace {

// Every test's build starts with this address; the news tests expect it back in the settings once
// the news box is checked again.
const QString BuiltFeed = QStringLiteral("https://feed.example.net/news/kavel.xml");

// Members are built anew for each test, so every test gets its own temporary folder, settings
// file, prompter and dialog.
class PreferenceDialogTest : public testing::Test {
protected:
    // The dialog of a build given a news feed address, unless a test says otherwise.
    PreferenceDialogTest() : saved_(Global()) {
        // Set after saved_ has copied the global object, so the destructor puts back whatever was
        // there before the test.
        Global().SetNewsFeedUrl(BuiltFeed);
        // The fake chooser returns nextFolder_ as it is at the click, so a test sets it before
        // pressing Browse.
        desktop_.ChooseFolder = [this] { return nextFolder_; };
        // Every location handed to the desktop is recorded in opened_, and the answer is
        // openable_, which a test clears to make the desktop fail.
        desktop_.OpenLocation = [this](const QString& where) {
            opened_ << where;
            return openable_;
        };
    }
    // Undoes the feed address set above and any change a test makes, such as clearing the built
    // address.
    ~PreferenceDialogTest() override { Global() = saved_; }

    // Reads the whole settings file as text, so a test can compare it before and after a cancelled
    // dialog.
    QString FileText() const {
        QFile file(dir_.filePath("settings.ini"));
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }

    // Shows the dialog modally and runs act inside, as the user would.
    int Run(const std::function<void()>& act) {
        // The timer fires once exec has started its event loop and shown the dialog, so act runs
        // against the visible modal dialog.
        QTimer::singleShot(0, &dialog_, [&] {
            act();
            // If act leaves the dialog open (no Ok, Return or Escape), it is rejected so exec
            // returns and the test cannot hang.
            if (dialog_.isVisible())
                dialog_.reject();
        });
        // QDialog::Accepted or QDialog::Rejected, which the tests compare.
        return dialog_.exec();
    }

    // Copy of the global object taken in the member initialiser, before the constructor body
    // changes it.
    GlobalObject saved_;
    QTemporaryDir dir_;
    // Constructed after dir_ because members are built in declaration order; the file lives inside
    // the temporary folder.
    AppSettings settings_{dir_.filePath("settings.ini")};
    test::ScriptedPrompter prompter_;
    DesktopServices desktop_;
    QString nextFolder_;
    QStringList opened_;
    bool openable_ = true;  // what the fake desktop answers
    // Declared last so the settings, prompter and desktop it is given already exist when it is
    // built, and it is destroyed before them.
    PreferenceDialog dialog_{settings_, prompter_, desktop_};
};

TEST_F(PreferenceDialogTest, AFreshFileShowsEveryBoxQuality30AndNormal) {
    Run([&] {
        EXPECT_EQ(dialog_.size(), QSize(480, 476));
        EXPECT_EQ(dialog_.windowTitle(), "Preference");
        EXPECT_EQ(dialog_.edtSnapDirectory->text(), DefaultOutputFolder());
        for (QCheckBox* box : {dialog_.ckFullSize, dialog_.ckSmallSize, dialog_.ckBmp,
                               dialog_.ckJpg, dialog_.ckNews})
            EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
        EXPECT_EQ(dialog_.trcCmp->value(), 30);
        EXPECT_EQ(dialog_.spedCmp->value(), 30);
        // The index of a priority button is the value stored: 1 here, 3 in the Ok test, 0 for Idle
        // in the last test.
        EXPECT_TRUE(dialog_.rdPriority[1]->isChecked());
        EXPECT_EQ(dialog_.rdPriority[1]->text(), "&Normal");
        EXPECT_EQ(dialog_.focusWidget(), dialog_.edtSnapDirectory);
    });
}

TEST_F(PreferenceDialogTest, TheLastSizeStaysCheckedAndQualityFollowsJpg) {
    Run([&] {
        // Small goes off first, so Full is the only size left and the click on it must leave it
        // checked.
        QTest::mouseClick(dialog_.ckSmallSize, Qt::LeftButton);
        EXPECT_FALSE(dialog_.ckSmallSize->isChecked());
        QTest::mouseClick(dialog_.ckFullSize, Qt::LeftButton);
        EXPECT_TRUE(dialog_.ckFullSize->isChecked()) << "the last size stays";
        // With JPG off, BMP is the only format left, and the quality bar and spin box are
        // disabled.
        QTest::mouseClick(dialog_.ckJpg, Qt::LeftButton);
        EXPECT_FALSE(dialog_.trcCmp->isEnabled());
        EXPECT_FALSE(dialog_.spedCmp->isEnabled());
        QTest::mouseClick(dialog_.ckBmp, Qt::LeftButton);
        EXPECT_TRUE(dialog_.ckBmp->isChecked()) << "the last format stays";
        QTest::mouseClick(dialog_.ckJpg, Qt::LeftButton);
        EXPECT_TRUE(dialog_.spedCmp->isEnabled());
        // Bar and spin box in step, both ways.
        dialog_.trcCmp->setValue(64);
        EXPECT_EQ(dialog_.spedCmp->value(), 64);
        dialog_.spedCmp->setFocus();
        QTest::keyClick(dialog_.spedCmp, Qt::Key_Up);
        EXPECT_EQ(dialog_.trcCmp->value(), 65);
        QTest::keyClick(dialog_.spedCmp, Qt::Key_7);  // no typing
        EXPECT_EQ(dialog_.spedCmp->value(), 65);
    });
}

TEST_F(PreferenceDialogTest, DefaultThenReturnWritesTheDefaults) {
    // Priority 3 is stored first so that the default, 1, can be told apart after Ok.
    settings_.SetPriority(3);
    const int result = Run([&] {
        QTest::mouseClick(dialog_.btnDefault, Qt::LeftButton);
        EXPECT_EQ(settings_.Priority(), 3) << "nothing is written before Ok";
        // Return accepts the dialog, which is what writes the filled-in defaults.
        QTest::keyClick(&dialog_, Qt::Key_Return);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    // The defaults differ from a fresh file: BMP only instead of both formats, full size only,
    // quality 20 instead of 30, Normal priority.
    EXPECT_EQ(settings_.SnapOutPutDir(), DefaultOutputFolder());
    EXPECT_TRUE(settings_.SnapBmp());
    EXPECT_FALSE(settings_.SnapJpg());
    EXPECT_TRUE(settings_.SnapFullSize());
    EXPECT_FALSE(settings_.SnapSmallSize());
    EXPECT_EQ(settings_.JpgCmp(), 20);
    EXPECT_EQ(settings_.Priority(), 1);
}

TEST_F(PreferenceDialogTest, CancelCancelsEverythingTheBrowsedFolderIncluded) {
    settings_.SetSnapOutPutDir(dir_.filePath("kept"));
    // Snapshot of the file before the dialog, so any write during a cancelled run would show as a
    // difference.
    const QString before = FileText();
    nextFolder_ = dir_.filePath("chosen");
    const int result = Run([&] {
        // Browse only fills the field; the chosen folder reaches the file on Ok, never on Escape.
        QTest::mouseClick(dialog_.btnBrows, Qt::LeftButton);
        EXPECT_EQ(dialog_.edtSnapDirectory->text(), nextFolder_);
        QTest::mouseClick(dialog_.ckFullSize, Qt::LeftButton);
        QTest::mouseClick(dialog_.rdPriority[0], Qt::LeftButton);
        QTest::mouseClick(dialog_.ckNews, Qt::LeftButton);
        QTest::keyClick(&dialog_, Qt::Key_Escape);
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(FileText(), before);
    // The next showing shows what is stored, not what was cancelled.
    Run([&] {
        // A second showing reloads every control from the settings, not from the cancelled state.
        EXPECT_EQ(dialog_.edtSnapDirectory->text(), dir_.filePath("kept"));
        EXPECT_TRUE(dialog_.ckFullSize->isChecked());
        EXPECT_TRUE(dialog_.rdPriority[1]->isChecked());
        EXPECT_TRUE(dialog_.ckNews->isChecked());
    });
}

TEST_F(PreferenceDialogTest, OkStoresPriorityNewsAndTheBrowsedFolderAndOpenShowsTheStoredOne) {
    const QString stored = dir_.filePath("stored");
    // The folder must exist, else Open would warn instead of handing it to the desktop.
    ASSERT_TRUE(QDir().mkpath(stored));
    settings_.SetSnapOutPutDir(stored);
    nextFolder_ = dir_.filePath("chosen");
    Run([&] {
        QTest::mouseClick(dialog_.btnOpen, Qt::LeftButton);
        EXPECT_EQ(opened_, QStringList{stored});
        // Browse changes the field, but Open still opens the stored folder.
        QTest::mouseClick(dialog_.btnBrows, Qt::LeftButton);
        QTest::mouseClick(dialog_.btnOpen, Qt::LeftButton);
        EXPECT_EQ(opened_.last(), stored) << "the stored folder, not the field";
        QTest::mouseClick(dialog_.rdPriority[3], Qt::LeftButton);
        // Unchecking news and pressing Ok stores an empty feed address; checking it again later
        // stores the built address.
        QTest::mouseClick(dialog_.ckNews, Qt::LeftButton);
        QTest::mouseClick(dialog_.btnOk, Qt::LeftButton);
    });
    EXPECT_EQ(settings_.SnapOutPutDir(), dir_.filePath("chosen"));
    EXPECT_EQ(settings_.Priority(), 3);
    EXPECT_EQ(settings_.NewsFeedUrl(), "");
    // The next showing derives the box's state from the empty stored address.
    Run([&] {
        EXPECT_FALSE(dialog_.ckNews->isChecked());
        QTest::mouseClick(dialog_.ckNews, Qt::LeftButton);
        QTest::mouseClick(dialog_.btnOk, Qt::LeftButton);
    });
    EXPECT_EQ(settings_.NewsFeedUrl(), BuiltFeed);
}

// As the main window's "Open" does, the dialog's says what it could not open, and why when it
// knows: a stored folder that is not there is never handed to the desktop.
TEST_F(PreferenceDialogTest, OpenSaysWhenTheFolderIsMissingOrDoesNotOpen) {
    // A path that exists but is a plain file, so Open can tell it from a missing path.
    const QString file = dir_.filePath("a file");
    QFile(file).open(QIODevice::WriteOnly);
    // Each case pairs a stored folder and a desktop answer with the one message expected, or none
    // when the folder opens.
    const struct {
        const char* name;
        QString folder;
        bool openable;
        QString message;
    } cases[] = {
        {"missing", dir_.filePath("gone"), true,
         "Warning: The folder " + dir_.filePath("gone") + " does not exist."},
        {"a file", file, true, "Warning: " + file + " is not a folder."},
        {"not opened", dir_.path(), false, "Warning: The desktop could not open " + dir_.path()},
        {"opened", dir_.path(), true, ""},
    };
    // Per case the stored folder and desktop answer change, and earlier openings and messages are
    // cleared.
    for (const auto& c : cases) {
        settings_.SetSnapOutPutDir(c.folder);
        openable_ = c.openable;
        opened_.clear();
        prompter_.messages.clear();
        Run([&] { QTest::mouseClick(dialog_.btnOpen, Qt::LeftButton); });
        EXPECT_EQ(prompter_.messages, c.message.isEmpty() ? QStringList() : QStringList{c.message})
            << c.name;
        // Only dir_.path() is a real folder, so it is the only one handed to the desktop, whatever
        // the desktop answers; "gone" and the plain file give a message and leave opened_ empty.
        EXPECT_EQ(opened_.isEmpty(), c.folder != dir_.path()) << c.name;
    }
}

TEST_F(PreferenceDialogTest, WithoutABuiltFeedTheNewsBoxIsDisabledAndSaysWhy) {
    const QString note =
        QStringLiteral("Unavailable: this build of the program has no news feed address.");
    Run([&] {
        // With the built address present, the box is enabled and the note stays hidden.
        EXPECT_TRUE(dialog_.ckNews->isEnabled());
        EXPECT_FALSE(dialog_.lblNewsNote->isVisible());
    });
    // Clearing the built address on the global object; the fixture's destructor restores it.
    Global().SetNewsFeedUrl(QString());
    settings_.SetNewsFeedUrl(settings::PlaceholderNewsFeedUrl);  // stored by an earlier version
    Run([&] {
        // The note appears three ways, as tooltip, accessible description and a visible label that
        // fits inside the dialog.
        EXPECT_FALSE(dialog_.ckNews->isChecked());
        EXPECT_FALSE(dialog_.ckNews->isEnabled());
        EXPECT_EQ(dialog_.ckNews->toolTip(), note);
        EXPECT_EQ(dialog_.ckNews->accessibleDescription(), note);
        EXPECT_TRUE(dialog_.lblNewsNote->isVisible());
        EXPECT_EQ(dialog_.lblNewsNote->text(), note);
        EXPECT_TRUE(dialog_.rect().contains(dialog_.lblNewsNote->geometry()));
        // A click on the disabled box changes nothing.
        QTest::mouseClick(dialog_.ckNews, Qt::LeftButton);
        EXPECT_FALSE(dialog_.ckNews->isChecked());
        QTest::mouseClick(dialog_.btnOk, Qt::LeftButton);
    });
    // Ok leaves the stored value untouched; the raw read uses "-" as the fallback, so a removed
    // key would show as "-".
    EXPECT_EQ(settings_.Ini().ReadString("settings", "NewsFeedUrl", "-"),
              settings::PlaceholderNewsFeedUrl);
}

// "Files converted at once" lists "Automatic" and 1 to the processors; its mnemonic reaches it
// and Return stores the choice.
TEST_F(PreferenceDialogTest, FilesAtOnceIsChosenByKeyboardAndStoredByOk) {
    Run([&] {
        QComboBox* combo = dialog_.cbFilesAtOnce;
        // One entry per processor plus "Automatic" in front.
        EXPECT_EQ(combo->count(), files_at_once::Processors() + 1);
        EXPECT_EQ(combo->currentText(), "Automatic");
        dialog_.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog_));
        // The window must be active before Alt+V, the combo's mnemonic, reaches it.
        QTest::keyClick(&dialog_, Qt::Key_V, Qt::AltModifier);
        EXPECT_EQ(dialog_.focusWidget(), combo);
        // Down from "Automatic" moves to "1", the first number.
        QTest::keyClick(combo, Qt::Key_Down);
        EXPECT_EQ(combo->currentText(), "1");
        QTest::keyClick(&dialog_, Qt::Key_Return);
    });
    EXPECT_EQ(settings_.FilesAtOnce(), 1);
}

// Keeping the computer awake and the notification: both checked in a fresh file, each
// reached by its own mnemonic and by Tab after the news box, and stored by Return.
TEST_F(PreferenceDialogTest, TheRunBoxesAreReachedByKeyboardAndStoredByOk) {
    Run([&] {
        QCheckBox* awake = dialog_.ckKeepAwake;
        QCheckBox* notify = dialog_.ckNotifyAtEnd;
        EXPECT_TRUE(awake->isChecked());
        EXPECT_TRUE(notify->isChecked());
        EXPECT_EQ(awake->accessibleName(), "Keep the computer awake while converting");
        dialog_.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog_));
        // The Tab order is checked from the news box: keep awake, notify, then the Default button.
        dialog_.ckNews->setFocus();
        for (QWidget* next : {static_cast<QWidget*>(awake), static_cast<QWidget*>(notify),
                              static_cast<QWidget*>(dialog_.btnDefault)}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
        }
        // A mnemonic that no other control shares clicks its box (a shared one only moves the
        // focus); the click comes once the button has shown itself pressed.
        QTest::keyClick(&dialog_, Qt::Key_A, Qt::AltModifier);
        EXPECT_EQ(dialog_.focusWidget(), awake);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !awake->isChecked(); }));
        QTest::keyClick(&dialog_, Qt::Key_T, Qt::AltModifier);
        EXPECT_EQ(dialog_.focusWidget(), notify);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !notify->isChecked(); }));
        // Both whole inside the dialog, above its buttons.
        for (QCheckBox* box : {awake, notify}) {
            // Each box must lie wholly inside the dialog and end above the top of the Ok button.
            EXPECT_TRUE(dialog_.rect().contains(box->geometry()))
                << box->objectName().toStdString();
            EXPECT_LT(box->geometry().bottom(), dialog_.btnOk->geometry().top());
        }
        QTest::keyClick(&dialog_, Qt::Key_Return);
    });
    // Both clicks unchecked the boxes, and Return stored that.
    EXPECT_FALSE(settings_.KeepAwake());
    EXPECT_FALSE(settings_.NotifyAtEnd());
}

TEST_F(PreferenceDialogTest, EveryControlHasANameForAssistiveTools) {
    for (QWidget* control : dialog_.findChildren<QWidget*>()) {
        // Skips controls that take no focus, hidden ones, and the spin box's own inner editor,
        // which the spin box names.
        if (control->focusPolicy() == Qt::NoFocus || !control->isVisibleTo(&dialog_) ||
            control->parentWidget() == dialog_.spedCmp)
            continue;
        // A button's text counts as its name; any other control needs an accessible name.
        const bool named = !control->accessibleName().isEmpty() ||
                           (qobject_cast<QAbstractButton*>(control) &&
                            !static_cast<QAbstractButton*>(control)->text().isEmpty());
        EXPECT_TRUE(named) << control->metaObject()->className() << " "
                           << control->objectName().toStdString();
    }
}

}  // namespace

namespace {

// The priority chosen in the dialog is the one the next run's worker threads get.
TEST(PreferenceRoadTest, TheChosenPriorityReachesTheEngine) {
    EventLoopSynchronizer synchronizer;
    // Made current before the window is built and cleared only after the window is gone.
    SetCurrentSynchronizer(&synchronizer);
    QTemporaryDir dir;
    // The output folder is written to the file before the window reads it.
    AppSettings(dir.filePath("settings.ini")).SetOutPutDir(dir.filePath("out"));
    test::ScriptedPrompter prompter;
    MainWindow::Services services;
    services.SettingsFile = dir.filePath("settings.ini");
    services.Prompter = &prompter;
    // The add dialog returns a half-second clip made by the fixtures.
    services.ChooseFiles = [] {
        return QStringList{QString::fromStdString(fixtures::MakeMedia({.Seconds = 0.5}))};
    };
    services.OpenLocation = [](const QString&) { return true; };
    {
        // Scoped so the window is destroyed before the synchronizer is cleared.
        MainWindow window(std::move(services));
        window.show();
        window.AddFromDialog();
        ASSERT_EQ(window.List().Count(), 1);
        EXPECT_TRUE(test::Named<QAction>(window, "actPreference")->isEnabled());
        // Queued before the trigger, because trigger blocks inside the dialog's exec; the callback
        // then picks Idle and presses Return.
        QTimer::singleShot(0, &window, [] {
            auto* dialog = qobject_cast<PreferenceDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            QTest::mouseClick(dialog->rdPriority[PreferenceModel::Idle], Qt::LeftButton);
            QTest::keyClick(dialog, Qt::Key_Return);
        });
        test::Named<QAction>(window, "actPreference")->trigger();
        // Idle is stored as 0.
        EXPECT_EQ(AppSettings(dir.filePath("settings.ini")).Priority(), 0);
        test::Named<QAction>(window, "actStart")->trigger();
        // Checked straight after the trigger: the run has finished by then.
        EXPECT_EQ(window.List().Row(0).Progress, "100%");
        // The engine took the stored Idle priority for its worker threads.
        EXPECT_EQ(window.Engine().ThreadPriority(), tpIdle);
    }
    SetCurrentSynchronizer(nullptr);
}

}  // namespace
