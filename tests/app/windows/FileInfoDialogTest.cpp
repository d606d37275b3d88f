/*
 * Tests the file information dialog in two ways: opened from the main window's list popup, and as
 * a widget on its own. The fixture's ChooseFiles service returns nextFiles_, so AddFromDialog adds
 * prepared files without showing a dialog. ShowInfo queues a zero-delay check before triggering
 * the popup entry. The entry opens the dialog modally, so the check runs inside it, hands the
 * dialog to the caller's expectations and closes it with Return. The second test calls ShowFile
 * directly: first with a file, then with an empty path.
 */
#include "app/windows/MainWindow.h"

#include "app/windows/FileInfoDialog.h"
#include "common/Settings.h"
#include "queue/ConversionList.h"
#include "support/MediaFixtures.h"
#include "support/NamedChild.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace kavel;

namespace {

class FileInfoDialogTest : public testing::Test {
protected:
    FileInfoDialogTest() {
        // The output folder is written before the window reads the same file.
        AppSettings(dir_.filePath("settings.ini")).SetOutPutDir(dir_.filePath("out"));
        MainWindow::Services services;
        services.SettingsFile = dir_.filePath("settings.ini");
        services.Prompter = &prompter_;
        // Returns whatever nextFiles_ holds at the time of the call, so a test sets the files just
        // before adding.
        services.ChooseFiles = [this] { return nextFiles_; };
        window_ = std::make_unique<MainWindow>(std::move(services));
        window_->show();
    }

    // Opens the dialog from the popup entry and hands it to look at before closing it with
    // Return.
    void ShowInfo(const std::function<void(FileInfoDialog&)>& look) {
        bool looked = false;
        // The window is the timer's context, so the check is dropped if the window goes first.
        QTimer::singleShot(0, window_.get(), [&] {
            auto* dialog = qobject_cast<FileInfoDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            look(*dialog);
            looked = true;
            QTest::keyClick(dialog, Qt::Key_Return);
        });
        // Emitting aboutToShow runs the popup's enabling step without opening the menu.
        emit test::Named<QMenu>(*window_, "suiPopupMenu1")->aboutToShow();
        ASSERT_TRUE(test::Named<QAction>(*window_, "popFileInfo")->isEnabled());
        test::Named<QAction>(*window_, "popFileInfo")->trigger();
        // Proves the check ran while the modal dialog was up, before trigger returned.
        EXPECT_TRUE(looked);
    }

    QTemporaryDir dir_;
    test::ScriptedPrompter prompter_;
    QStringList nextFiles_;
    std::unique_ptr<MainWindow> window_;
};

TEST_F(FileInfoDialogTest, ShowsTheSelectedFileAndWhatAFileOfSoundAloneHolds) {
    // A stem longer than the name label can show, to test shortening.
    const QString video = QString::fromStdString(
        fixtures::MakeMedia({.FileStem = "a_rather_long_name_for_a_holiday_recording_2024",
                             .Seconds = 2.0,
                             .Width = 320,
                             .Height = 240,
                             .AudioStreams = 1}));
    const QString audio = QString::fromStdString(fixtures::MakeMedia(
        {.Container = "wav", .Video = false, .AudioStreams = 1, .AudioCodec = "pcm_s16le"}));
    nextFiles_ = {video, audio};
    window_->AddFromDialog();
    ASSERT_EQ(window_->List().Count(), 2);

    window_->List().Select(0);
    ShowInfo([](FileInfoDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "File information");
        EXPECT_EQ(dialog.findChild<QLabel*>("lbl6")->text(), "Resolution:");
        EXPECT_EQ(dialog.lblContainer->text(), "QuickTime / MOV");
        EXPECT_EQ(dialog.edtFormat->text(), "mpeg4");
        // The first 40 characters of the stem, then "...", then the extension without its dot,
        // then two spaces.
        EXPECT_EQ(dialog.lblSourceName->text(), "a_rather_long_name_for_a_holiday_recordi...mp4  ");
        EXPECT_EQ(dialog.lblSourceName->width(), 270);
        EXPECT_TRUE(dialog.lblFileLength->text().startsWith("2.0"));
        EXPECT_EQ(dialog.edtResloution->text(), "320x240");
        EXPECT_EQ(dialog.edtFrameRate->text(), "25");
        // 25 frames a second over 2.0 seconds gives 50 frames.
        EXPECT_EQ(dialog.edtTotalFrame->text(), "50");
        // The colour description is wider than its box: its start shows, the tooltip has it all.
        EXPECT_TRUE(dialog.edtColour->text().startsWith("SDR, 8-bit, colours "));
        EXPECT_EQ(dialog.edtColour->cursorPosition(), 0);
        EXPECT_EQ(dialog.edtColour->toolTip(), dialog.edtColour->text());
        EXPECT_TRUE(dialog.edtAudioForamt->text().startsWith("aac"));
        EXPECT_EQ(dialog.edtChannel->text(), "2");
        // Focus is on btn1, so the Return that ShowInfo presses closes the dialog.
        EXPECT_EQ(dialog.focusWidget(), dialog.btn1);
    });

    // Sound alone: its own facts, and nothing of the previous file's picture.
    window_->List().Select(1);
    ShowInfo([](FileInfoDialog& dialog) {
        EXPECT_FALSE(dialog.lblSourceName->text().isEmpty());
        EXPECT_TRUE(dialog.lblFileLength->text().startsWith("2.0"));
        EXPECT_EQ(dialog.lblContainer->text(), "WAV / WAVE (Waveform Audio)");
        // A file without a picture shows "none" as its video format, and the picture fields stay
        // blank.
        EXPECT_EQ(dialog.edtFormat->text(), "none");
        for (QLineEdit* field :
             {dialog.edtResloution, dialog.edtBitRate, dialog.edtFrameRate, dialog.edtTotalFrame})
            EXPECT_TRUE(field->text().isEmpty()) << field->objectName().toStdString();
        EXPECT_EQ(dialog.edtAudioForamt->text(), "pcm_s16le");
        // 44100 Hz × 16 bits × 2 channels = 1,411,200 bit/s, shown as 1411 kbit/s.
        EXPECT_EQ(dialog.edtAudioBitRate->text(), "1411 kbit/s");
        EXPECT_EQ(dialog.edtSampleRate->text(), "44100 Hz");
        EXPECT_EQ(dialog.edtChannel->text(), "2");
    });
}

TEST_F(FileInfoDialogTest, AnEmptyListShowsBlankFields) {
    FileInfoDialog dialog;
    dialog.ShowFile(QString::fromStdString(fixtures::MakeMedia({.Seconds = 1.0})));
    // The fixture's default picture size. A field filled first makes the blank check below
    // meaningful.
    EXPECT_EQ(dialog.edtResloution->text(), "160x120");
    dialog.ShowFile(QString());
    for (QLineEdit* field : dialog.findChildren<QLineEdit*>()) {
        EXPECT_TRUE(field->text().isEmpty()) << field->objectName().toStdString();
        // Blank fields still carry an accessible name, so assistive tools can name them.
        EXPECT_FALSE(field->accessibleName().isEmpty()) << field->objectName().toStdString();
    }
}

}  // namespace
