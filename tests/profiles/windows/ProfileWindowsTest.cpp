/*
 * Exercises the profile widgets as a user does, with QTest mouse and key events on shown windows:
 * the format picker, the parameter editor, the settings dialog and the main window. Each fixture
 * builds its widgets over a settings file in a temporary directory and the shipped catalog, and
 * ScriptedPrompter gathers messages instead of showing them. The picker stores the chosen code and
 * name and emits FormatNameChanged; the editor stores each key or choice at once but checks the
 * frame size on leaving; the dialog holds its changes until Ok and then emits Stored; the main
 * window follows what was stored.
 */
#include "app/windows/MainWindow.h"
#include "common/Settings.h"
#include "profiles/ProfileCatalog.h"
#include "profiles/QtPrinters.h"
#include "profiles/windows/FormatPicker.h"
#include "profiles/windows/ParameterEditor.h"
#include "profiles/windows/SettingsDialog.h"
#include "support/MediaFixtures.h"
#include "support/NamedChild.h"
#include "support/ScriptedPrompter.h"
#include "support/TimeLimit.h"
#include "support/WindowLook.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace kavel;

namespace {

// The shipped catalog, its path joined to KAVEL_SOURCE_DIR by string-literal concatenation.
const QString kCatalog = QStringLiteral(KAVEL_SOURCE_DIR "/data/kaveliphoneformat.ini");

// Empty when unreadable, so comparisons also hold for a file never written.
QByteArray FileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A left-button press on a line of the picker's list, x pixels from its left edge.
void PressLine(FormatPicker& picker, const QString& text, int x) {
    const int row = picker.Model().FindLine(text);
    ASSERT_GE(row, 0) << text.toStdString();
    FormatList* list = picker.List();
    const QRect rect = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(x, rect.center().y()));
}

// Opens the list with the arrow, expands a family and chooses one of its profiles.
void ChooseProfile(FormatPicker& picker, const QString& family, const QString& name) {
    // The arrow is pressed only when the list is closed, so calling this with the list already
    // open leaves it open.
    if (!picker.IsListVisible())
        QTest::mouseClick(picker.ArrowButton(), Qt::LeftButton);
    ASSERT_TRUE(picker.IsListVisible());
    // x = 5 lands on the family's glyph and expands it; 100 lands on the profile's text and
    // chooses it.
    PressLine(picker, family, 5);
    PressLine(picker, name, 100);
}

// nullptr when no child has the name; callers dereference the result directly.
ParameterCombo* ComboNamed(QWidget& parent, const char* name) {
    return parent.findChild<ParameterCombo*>(QLatin1String(name));
}

// The picker and the folder field are children of host_ and are deleted with it; the raw pointers
// own nothing. folder_ gives the tests a widget outside the picker to press on.
class FormatPickerWindowTest : public testing::Test {
protected:
    FormatPickerWindowTest() {
        host_.resize(600, 500);
        folder_ = new QLineEdit(&host_);
        folder_->setObjectName(QStringLiteral("edDirectory"));
        folder_->setGeometry(10, 460, 300, 24);
        picker_ = new FormatPicker(settings_.Ini().path(), &host_);
        picker_->setGeometry(100, 420, 400, 26);
        host_.show();
    }

    QTemporaryDir dir_;
    AppSettings settings_{dir_.filePath("settings.ini")};
    QWidget host_;
    QLineEdit* folder_ = nullptr;
    FormatPicker* picker_ = nullptr;
};

// Filling the list loads the stored profile, here the default iPod H.264, and emits the signal
// once.
TEST_F(FormatPickerWindowTest, ChoosingAProfileStoresItAndRenamesTheBox) {
    QSignalSpy changes(picker_, &FormatPicker::FormatNameChanged);
    picker_->FillFormatList();
    EXPECT_EQ(picker_->NameBox()->text(), "iPod Video H.264 (*.mp4)");
    EXPECT_EQ(changes.count(), 1);

    QTest::mouseClick(picker_->ArrowButton(), Qt::LeftButton);
    FormatList* list = picker_->List();
    ASSERT_TRUE(list->isVisible());
    // Opened upward: the list ends where the name box begins, over the window.
    EXPECT_EQ(list->parentWidget(), &host_);
    // QRect::bottom is top plus height minus one, so bottom + 1 is the first row under the list,
    // which must be the name box's top in host coordinates.
    EXPECT_EQ(list->geometry().bottom() + 1, picker_->NameBox()->mapTo(&host_, QPoint()).y());
    // The current profile's family is collapsed: no line is selected.
    EXPECT_EQ(list->currentRow(), -1);

    // Right opens the family of the keyboard's line, Left closes it again.
    list->setCurrentRow(0);
    QTest::keyClick(list, Qt::Key_Right);
    EXPECT_FALSE(picker_->Model().Line(0).Collapsed);
    // With every family collapsed the list holds 7 lines, one per family; more means family 0
    // opened.
    EXPECT_GT(list->count(), 7);
    // Down moves onto the family's first profile line; Left from a profile collapses its family
    // and puts the keyboard back on the family line, row 0.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Left);  // from a profile line: its family
    EXPECT_TRUE(picker_->Model().Line(0).Collapsed);
    EXPECT_EQ(list->count(), 7);
    EXPECT_EQ(list->currentRow(), 0);

    // General Video formats has 10 profiles, so expanding it gives 17 lines.
    PressLine(*picker_, "General Video formats", 5);
    ASSERT_EQ(list->count(), 7 + 10);
    const int xvid = picker_->Model().FindLine("Xvid Video (*.avi)");
    const QRect line = list->visualItemRect(list->item(xvid));
    QTest::mouseMove(list->viewport(), line.center());
    EXPECT_EQ(list->currentRow(), xvid);  // hot tracking

    // The press at 100 chooses Xvid: the list closes, code 407 and the name are stored, the box
    // shows it, and the signal carries the name as its only argument.
    PressLine(*picker_, "Xvid Video (*.avi)", 100);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(settings_.FormatCode(), "407");
    EXPECT_EQ(settings_.FormatName(), "Xvid Video (*.avi)");
    EXPECT_EQ(picker_->NameBox()->text(), "Xvid Video (*.avi)");
    ASSERT_EQ(changes.count(), 2);
    EXPECT_EQ(changes.last().at(0).toString(), "Xvid Video (*.avi)");

    // Choosing the profile already shown reloads nothing.
    ChooseProfile(*picker_, "Apple iPod", "Xvid Video (*.avi)");
    EXPECT_EQ(changes.count(), 2);
}

// A press on the name box toggles the list: the first opens it, the second shuts it.
TEST_F(FormatPickerWindowTest, PressesOutsideTheThreeControlsCloseTheList) {
    picker_->FillFormatList();
    QTest::mouseClick(picker_->NameBox(), Qt::LeftButton);
    EXPECT_TRUE(picker_->IsListVisible());
    QTest::mouseClick(picker_->NameBox(), Qt::LeftButton);
    EXPECT_FALSE(picker_->IsListVisible());

    QTest::mouseClick(picker_->NameBox(), Qt::LeftButton);
    // Presses in the list (on a family line beside the glyph) keep it open.
    PressLine(*picker_, "Apple TV", 100);
    EXPECT_TRUE(picker_->IsListVisible());
    // A bare press outside the three controls, with no release, is enough to close the list.
    QTest::mousePress(folder_, Qt::LeftButton);
    EXPECT_FALSE(picker_->IsListVisible());

    QTest::mouseClick(picker_->ArrowButton(), Qt::LeftButton);
    ASSERT_TRUE(picker_->IsListVisible());
    // Escape closes the list from the keyboard.
    QTest::keyClick(picker_->List(), Qt::Key_Escape);
    EXPECT_FALSE(picker_->IsListVisible());
    // The keyboard's way: F4 on the name box opens it, Enter on a family line expands it.
    QTest::keyClick(picker_->NameBox(), Qt::Key_F4);
    ASSERT_TRUE(picker_->IsListVisible());
    picker_->List()->setCurrentRow(picker_->Model().FindLine("Apple TV"));
    QTest::keyClick(picker_->List(), Qt::Key_Return);
    // Return expands Apple TV's 6 profiles, giving 13 lines.
    EXPECT_EQ(picker_->List()->count(), 7 + 6);
}

// The hidden legacy combo lists 56 formats, shows 20 at a time, starts at the stored index 3, and
// writes a new index back to the settings at once.
TEST_F(FormatPickerWindowTest, LegacyComboKeepsItsOwnIndex) {
    settings_.SetOutPutFormat(3);
    picker_->FillFormatList();
    QComboBox* legacy = picker_->LegacyCombo();
    EXPECT_FALSE(legacy->isVisible());
    EXPECT_EQ(legacy->count(), 56);
    EXPECT_EQ(legacy->maxVisibleItems(), 20);
    EXPECT_EQ(legacy->currentIndex(), 3);
    legacy->setCurrentIndex(7);
    EXPECT_EQ(settings_.OutPutFormat(), 7);
}

class ParameterEditorWindowTest : public testing::Test {
protected:
    // The window is activated and waited for so that focus moves deliver the focus-out events the
    // frame-size test relies on.
    ParameterEditorWindowTest() {
        host_.resize(540, 200);
        auto* video = new QGroupBox(&host_);
        video->setGeometry(0, 0, 256, 166);
        auto* audio = new QGroupBox(&host_);
        audio->setGeometry(260, 0, 256, 166);
        editor_ = std::make_unique<ParameterEditor>(video, audio, &host_, settings_.path(),
                                                    kCatalog, prompter_, "Converter");
        host_.show();
        host_.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&host_));
        // A profile edited before.
        settings_.WriteString(ProfileSection(1), "Description", "x");
    }
    ParameterCombo* Combo(const char* name) { return ComboNamed(host_, name); }
    QString Stored(int code, const QString& key) const {
        return settings_.ReadString(ProfileSection(code), key, "<none>");
    }

    QTemporaryDir dir_;
    IniFile settings_{dir_.filePath("settings.ini")};
    test::ScriptedPrompter prompter_;
    QWidget host_;
    // Declared last, so the editor is destroyed before host_ deletes the group boxes it was given.
    std::unique_ptr<ParameterEditor> editor_;
};

// Profile 500 has no video: all five video combos are disabled while the audio ones stay enabled.
TEST_F(ParameterEditorWindowTest, AudioProfileGreysTheWholeVideoGroup) {
    editor_->LoadProfileParameters(500);
    for (const char* name :
         {"cmbVideoSize", "cmbVideoEncoder", "cmbVideoBitRate", "cmbFrameRate", "cmbZoom"}) {
        EXPECT_FALSE(Combo(name)->isEnabled()) << name;
    }
    for (const char* name :
         {"cmbSamplerate", "cmbAudioEncoder", "cmbChannel", "cmbVolume", "cmbAudioBitRate"})
        EXPECT_TRUE(Combo(name)->isEnabled()) << name;
    // Greyed: the labels go along with their combos.
    const QList<QLabel*> labels = Combo("cmbVideoSize")->parentWidget()->findChildren<QLabel*>();
    // The video group holds five labels, one per combo, all disabled with them.
    ASSERT_EQ(labels.size(), 5);
    for (const QLabel* label : labels)
        EXPECT_FALSE(label->isEnabled()) << label->text().toStdString();
    EXPECT_EQ(Combo("cmbAudioEncoder")->currentText(), "MP3");
}

TEST_F(ParameterEditorWindowTest, KeysAndChoicesAreStoredAsTheyHappen) {
    editor_->LoadProfileParameters(1);
    ParameterCombo* bitRate = Combo("cmbVideoBitRate");
    bitRate->setFocus();
    // end(false) puts the cursor after the text without selecting, so keys append. 'A' is refused
    // with a message and "768" stays; '5' is taken and stored at once as text with index -1.
    bitRate->lineEdit()->end(false);
    QTest::keyClick(bitRate, Qt::Key_A);
    EXPECT_EQ(prompter_.messages, QStringList{"Converter: Please enter numerical."});
    EXPECT_EQ(bitRate->currentText(), "768");
    QTest::keyClick(bitRate, Qt::Key_5);
    EXPECT_EQ(bitRate->currentText(), "7685");
    EXPECT_EQ(Stored(1, "paraVideoBitRate"), "7685");
    EXPECT_EQ(Stored(1, "iVideoBitRate"), "-1");

    ParameterCombo* channel = Combo("cmbChannel");
    channel->setFocus();
    // Down moves to item 1, stored both as its code "1" and as its index.
    QTest::keyClick(channel, Qt::Key_Down);
    EXPECT_EQ(channel->currentText(), "mono 1 channel");
    EXPECT_EQ(Stored(1, "paraChannel"), "1");
    EXPECT_EQ(Stored(1, "iChannel"), "1");

    // The Default button rewrites the file and the combos: the bit rate goes back to 768 and the
    // channel code to 2.
    QTest::mouseClick(editor_->DefaultButton(), Qt::LeftButton);
    EXPECT_EQ(Stored(1, "paraVideoBitRate"), "768");
    EXPECT_EQ(Stored(1, "paraChannel"), "2");
    EXPECT_EQ(bitRate->currentText(), "768");
}

// Today's profiles offer qualities in the video rate combo besides bit rates: its caption and the
// name assistive tools read say which of the two it holds.
TEST_F(ParameterEditorWindowTest, TheRateCaptionSaysWhetherItHoldsAQuality) {
    editor_->LoadProfileParameters(600);
    ParameterCombo* rate = Combo("cmbVideoBitRate");
    // The caption is found as the label whose buddy is the rate combo.
    QLabel* caption = nullptr;
    for (QLabel* label : rate->parentWidget()->findChildren<QLabel*>())
        if (label->buddy() == rate)
            caption = label;
    ASSERT_NE(caption, nullptr);
    ASSERT_TRUE(rate->currentText().startsWith("quality ")) << rate->currentText().toStdString();
    EXPECT_EQ(caption->text(), "Quality:");
    EXPECT_EQ(rate->accessibleName(), "Quality");
    // Down the list with the keyboard to the first bit rate.
    rate->setFocus();
    // At most eight Down presses, stopping at the first item that is not a quality; the first bit
    // rate reached is 12000.
    for (int i = 0; i < 8 && rate->currentText().startsWith("quality "); ++i)
        QTest::keyClick(rate, Qt::Key_Down);
    EXPECT_EQ(rate->currentText(), "12000");
    EXPECT_EQ(caption->text(), "BitRate (Kbps):");
    EXPECT_EQ(rate->accessibleName(), "BitRate (Kbps)");
    // An old profile has only bit rates.
    editor_->LoadProfileParameters(1);
    EXPECT_EQ(caption->text(), "BitRate (Kbps):");
}

TEST_F(ParameterEditorWindowTest, LeavingTheFrameSizeCorrectsAndStoresIt) {
    settings_.WriteString(ProfileSection(1), "paraVideoSize", "400x300");
    editor_->LoadProfileParameters(1);
    ParameterCombo* size = Combo("cmbVideoSize");
    size->setFocus();
    size->lineEdit()->selectAll();
    // The second "x" is refused, so the text reads "321x240"; typing alone stores nothing.
    QTest::keyClicks(size, "321x2x40");  // the second "x" is swallowed with a beep
    EXPECT_EQ(size->currentText(), "321x240");
    // Typing stores nothing; leaving the combo does.
    EXPECT_EQ(Stored(1, "paraVideoSize"), "400x300");

    // Moving focus away runs the check: 321 becomes 320, one message is raised, and the corrected
    // text is stored with index 0.
    Combo("cmbVideoEncoder")->setFocus();
    EXPECT_EQ(prompter_.messages,
              QStringList{
                  "Input Error!: Frame Size must be a multiple of 2.\nThe correct value:320x240"});
    EXPECT_EQ(size->currentText(), "320x240");
    EXPECT_EQ(Stored(1, "paraVideoSize"), "320x240");
    EXPECT_EQ(Stored(1, "iVideoSize"), "0");

    // The batch start runs the same check on a size that was typed and never left.
    size->lineEdit()->setText("0x0");
    emit size->lineEdit()->textEdited("0x0");
    EXPECT_TRUE(editor_->CommitFrameSize());
    EXPECT_EQ(Stored(1, "paraVideoSize"), "2x2");
}

class SettingsDialogWindowTest : public testing::Test {
protected:
    // The profile is stored before Reload, so the dialog opens on iPod H.264; stored_ counts every
    // Stored signal.
    SettingsDialogWindowTest() {
        settings_.SetFormat("1", "iPod Video H.264 (*.mp4)");
        QObject::connect(&dialog_, &SettingsDialog::Stored, [this](int) { ++stored_; });
        dialog_.Reload();
        dialog_.show();
    }
    QString Read(int code, const QString& key) const {
        return settings_.Ini().ReadString(ProfileSection(code), key, "<none>");
    }

    QTemporaryDir dir_;
    AppSettings settings_{dir_.filePath("settings.ini")};
    test::ScriptedPrompter prompter_;
    // A null parent makes the dialog a top-level window.
    SettingsDialog dialog_{nullptr, settings_.Ini().path(), kCatalog, prompter_, "Converter"};
    int stored_ = 0;
};

// No empty band between the groups and the buttons: the dialog is as tall as its controls, and
// every text fits, the longest choices included.
TEST_F(SettingsDialogWindowTest, IsAsTallAsItsControlsAndCutsNoText) {
    // The height may not exceed the size hint, and at most 24 pixels may separate the audio group
    // from the Cancel button.
    EXPECT_LE(dialog_.height(), dialog_.sizeHint().height());
    EXPECT_LE(dialog_.CancelButton()->geometry().top() -
                  dialog_.findChild<QGroupBox*>("grpbxAudio")->geometry().bottom(),
              24);
    // The longest channel item is selected so CutTexts, which lists texts that do not fit, checks
    // it too.
    ComboNamed(dialog_, "cmbChannel")
        ->setCurrentIndex(ComboNamed(dialog_, "cmbChannel")->findText("stereo 2 channels"));
    EXPECT_EQ(test::CutTexts(dialog_), QStringList());
}

TEST_F(SettingsDialogWindowTest, CancelAfterChoosingAnotherProfileChangesNothing) {
    const QByteArray before = FileText(settings_.Ini().path());
    FormatPicker& picker = *dialog_.Picker();
    QTest::mouseClick(picker.ArrowButton(), Qt::LeftButton);
    // Its own list opens downward under the name box.
    EXPECT_EQ(picker.List()->geometry().top(),
              picker.NameBox()->mapTo(&dialog_, QPoint()).y() + picker.NameBox()->height() - 1);
    ChooseProfile(picker, "General Video formats", "Xvid Video (*.avi)");
    EXPECT_EQ(picker.NameBox()->text(), "Xvid Video (*.avi)");
    EXPECT_EQ(ComboNamed(dialog_, "cmbVideoEncoder")->itemText(0), "Xvid");
    // Default and then Cancel: the dialog hides, the file keeps its bytes and Stored is never
    // emitted.
    QTest::mouseClick(dialog_.DefaultButton(), Qt::LeftButton);
    QTest::mouseClick(dialog_.CancelButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog_.isVisible());
    EXPECT_EQ(FileText(settings_.Ini().path()), before);
    EXPECT_EQ(stored_, 0);
}

TEST_F(SettingsDialogWindowTest, OkStoresAndATypedSizeComesBackAsText) {
    ChooseProfile(*dialog_.Picker(), "General Video formats", "Xvid Video (*.avi)");
    ParameterCombo* size = ComboNamed(dialog_, "cmbVideoSize");
    // setText with a hand-raised textEdited stands for typing, and setCurrentIndex with activated
    // for picking zoom item 2, stored as "pan".
    size->lineEdit()->setText("400x300");
    emit size->lineEdit()->textEdited("400x300");
    ParameterCombo* zoom = ComboNamed(dialog_, "cmbZoom");
    EXPECT_EQ(zoom->itemText(0), "Full screen");
    zoom->setCurrentIndex(2);
    emit zoom->activated(2);
    QTest::mouseClick(dialog_.OkButton(), Qt::LeftButton);

    EXPECT_FALSE(dialog_.isVisible());
    EXPECT_EQ(stored_, 1);
    EXPECT_EQ(settings_.FormatCode(), "407");
    EXPECT_EQ(Read(407, "Description"), "Xvid Video (*.avi)");
    EXPECT_EQ(Read(407, "iVideoSize"), "-1");
    EXPECT_EQ(Read(407, "paraVideoSize"), "400x300");
    EXPECT_EQ(Read(407, "paraZoom"), "pan");
    EXPECT_EQ(Read(407, "paraVideoEncoder"), "libxvid");

    // Reload brings the typed size back as text with no selected index.
    dialog_.Reload();
    EXPECT_EQ(size->currentText(), "400x300");
    EXPECT_EQ(size->currentIndex(), -1);
    EXPECT_EQ(dialog_.Picker()->NameBox()->text(), "Xvid Video (*.avi)");
}

// "HDR:" stands under the video options for today's HEVC, VP9 and AV1 profiles only, is
// reached by its mnemonic, changed from the keyboard and stored by Ok; the dialog stays as tall
// as its controls either way.
TEST_F(SettingsDialogWindowTest, HdrChoiceShownForTodaysHevcAndStoredByOk) {
    // The combo exists whatever the profile; it is hidden here for iPod H.264.
    ParameterCombo* hdr = dialog_.HdrCombo();
    ASSERT_NE(hdr, nullptr);
    EXPECT_FALSE(hdr->isVisible());  // iPod H.264
    EXPECT_EQ(hdr->accessibleName(), "HDR");

    ChooseProfile(*dialog_.Picker(), "Phones, Tablets and Web", "HEVC H.265 1080p (*.mp4)");
    ASSERT_TRUE(hdr->isVisible());
    EXPECT_TRUE(hdr->isEnabled());
    EXPECT_EQ(hdr->currentText(), "keep");
    EXPECT_LE(dialog_.height(), dialog_.sizeHint().height());
    // Only the HDR combo's texts are checked, through the filter on its name.
    EXPECT_EQ(test::CutTexts(*hdr->parentWidget()).filter("cmbHdr"), QStringList());
    // The quality's text is wider than its box: its start is what shows.
    auto* rate = dialog_.findChild<ParameterCombo*>(QStringLiteral("cmbVideoBitRate"));
    ASSERT_NE(rate, nullptr);
    EXPECT_TRUE(rate->currentText().startsWith("quality ")) << rate->currentText().toStdString();
    // Cursor position 0 means the start of the long quality text is what shows.
    EXPECT_EQ(rate->lineEdit()->cursorPosition(), 0);

    // The mnemonic reaches the combo only in an active window, and focus is waited for for up to
    // two seconds.
    dialog_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog_));
    QTest::keyClick(&dialog_, Qt::Key_H, Qt::AltModifier);
    ASSERT_TRUE(
        QTest::qWaitFor([hdr] { return hdr->hasFocus(); }, kavel::fixtures::TimeLimit(2000)));
    QTest::keyClick(hdr, Qt::Key_Down);
    EXPECT_EQ(hdr->currentText(), "convert to SDR");
    QTest::mouseClick(dialog_.OkButton(), Qt::LeftButton);
    EXPECT_EQ(stored_, 1);
    // 602 is the code of the HEVC 1080p profile chosen above.
    EXPECT_EQ(Read(602, "paraHdr"), "convert to SDR");

    dialog_.Reload();
    dialog_.show();
    EXPECT_EQ(hdr->currentText(), "convert to SDR");
    ChooseProfile(*dialog_.Picker(), "General Video formats", "Xvid Video (*.avi)");
    // Xvid hides the combo, and the dialog's height still stays within its size hint.
    EXPECT_FALSE(hdr->isVisible());
    EXPECT_LE(dialog_.height(), dialog_.sizeHint().height());
}

// A profile chosen in the main window since the last showing: the dialog follows it with the
// text typed for it, and Ok stores a text typed and never left as it stands.
TEST_F(SettingsDialogWindowTest, ShowingKeepsTheTypedTextAndOkStoresTheFieldAsTyped) {
    // The profile changes in the settings after the dialog was built; Reload makes the dialog
    // follow it.
    settings_.SetFormat("407", "Xvid Video (*.avi)");
    settings_.Ini().WriteString(ProfileSection(407), "iVideoSize", "-1");
    settings_.Ini().WriteString(ProfileSection(407), "paraVideoSize", "400x300");
    dialog_.Reload();
    ParameterCombo* size = ComboNamed(dialog_, "cmbVideoSize");
    EXPECT_EQ(dialog_.Picker()->NameBox()->text(), "Xvid Video (*.avi)");
    EXPECT_EQ(size->currentText(), "400x300");

    size->setFocus();
    size->lineEdit()->selectAll();
    // Keys go straight to the line edit, replacing the selected text.
    QTest::keyClicks(size->lineEdit(), "321x241");
    ASSERT_EQ(size->currentText(), "321x241");
    dialog_.OkButton()->click();  // as its Alt+O does: the focus stays in the field
    EXPECT_EQ(stored_, 1);
    EXPECT_TRUE(prompter_.messages.isEmpty()) << prompter_.messages.join("; ").toStdString();
    EXPECT_EQ(Read(407, "paraVideoSize"), "321x241");
}

class MainWindowFormatTest : public testing::Test {
protected:
    // Settings are written through a short-lived AppSettings before the window opens, so the
    // window reads them from the file named in Services.
    std::unique_ptr<MainWindow> MakeWindow() {
        AppSettings settings(dir_.filePath("settings.ini"));
        settings.SetOutPutDir(dir_.filePath("out"));
        settings.SetNewsFeedUrl("");  // no request leaves the test
        MainWindow::Services services;
        services.SettingsFile = dir_.filePath("settings.ini");
        services.Prompter = &prompter_;
        auto window = std::make_unique<MainWindow>(std::move(services));
        window->show();
        return window;
    }

    QTemporaryDir dir_;
    test::ScriptedPrompter prompter_;
};

// A fresh settings file starts on profile 1, iPod H.264, with the H264 encoder and the Default
// button inside the format panel.
TEST_F(MainWindowFormatTest, FreshWindowShowsTheProfileThatConverts) {
    auto window = MakeWindow();
    auto* picker = test::Named<QWidget>(*window, "pnlFormat")->findChild<FormatPicker*>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->NameBox()->text(), "iPod Video H.264 (*.mp4)");
    EXPECT_EQ(picker->Model().CurrentFormatCode(), "1");
    EXPECT_EQ(picker->Model().CurrentFormatName(), "iPod Video H.264 (*.mp4)");
    EXPECT_EQ(ComboNamed(*window, "cmbVideoEncoder")->currentText(), "H264");
    EXPECT_NE(test::Named<QWidget>(*window, "pnlFormat")->findChild<QPushButton*>("btnDefault"),
              nullptr);

    QTest::mouseClick(picker->ArrowButton(), Qt::LeftButton);
    ASSERT_TRUE(picker->IsListVisible());
    // A press on the folder field, outside the picker, closes its list.
    QTest::mousePress(test::Named<QLineEdit>(*window, "edDirectory"), Qt::LeftButton);
    EXPECT_FALSE(picker->IsListVisible());
}

// The profile chosen in the window's picker names the rows' outputs, and the option combos show
// its parameters.
TEST_F(MainWindowFormatTest, AProfileChosenInThePickerRenamesTheRowsOutputs) {
    auto window = MakeWindow();
    // Designated initializers set only the stem and length; the other MediaParams fields keep
    // their defaults.
    const QString clip =
        QString::fromStdString(fixtures::MakeMedia({.FileStem = "renamed", .Seconds = 0.5}));
    ASSERT_EQ(window->AddFiles({clip}), 1);
    // The extension follows the profile: renamed_(new).mp4 becomes renamed_(new).avi once Xvid is
    // chosen.
    EXPECT_EQ(window->List().Row(0).Destination, "renamed_(new).mp4");

    ChooseProfile(*window->findChild<FormatPicker*>(), "General Video formats",
                  "Xvid Video (*.avi)");
    EXPECT_EQ(window->List().Row(0).Destination, "renamed_(new).avi");
    EXPECT_EQ(ComboNamed(*window, "cmbVideoEncoder")->currentText(), "Xvid");
    EXPECT_EQ(window->Settings().FormatCode(), "407");
}

TEST_F(MainWindowFormatTest, SettingsDialogOkIsWhatTheWindowThenShows) {
    auto window = MakeWindow();
    bool drove = false;
    // trigger() runs the dialog modally and returns only once it closes, so the driving code is
    // queued with a zero timer and runs inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<SettingsDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        ChooseProfile(*dialog->Picker(), "General Video formats", "Xvid Video (*.avi)");
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        drove = true;
    });
    test::Named<QAction>(*window, "actSettings")->trigger();  // Tools > "Se&ttings"
    // drove is true only if the timer ran before trigger returned.
    ASSERT_TRUE(drove);
    auto* picker = test::Named<QWidget>(*window, "pnlFormat")->findChild<FormatPicker*>();
    EXPECT_EQ(picker->NameBox()->text(), "Xvid Video (*.avi)");
    EXPECT_EQ(picker->Model().CurrentFormatCode(), "407");
    EXPECT_EQ(ComboNamed(*window, "cmbVideoEncoder")->currentText(), "Xvid");
    // The family opened in the dialog is open in the window's list too.
    EXPECT_GE(picker->Model().FindLine("Xvid Video (*.avi)"), 0);
    EXPECT_EQ(window->Settings().FormatCode(), "407");
}

}  // namespace
