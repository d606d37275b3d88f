/*
 * Opens the main window's modal tool windows on the program's conversion list, each shown with
 * exec. Each of the three editors first emits EditorOpening. The crop and watermark editors are
 * made for one call and end with it, while the trim editor and the file information, preference
 * and about dialogs are made on first use, with the window as their parent, and reused after that.
 * Tracks loads a TracksModel for the selected row first and shows the model's error in place of
 * the dialog when loading fails.
 */
#include "app/windows/ToolWindows.h"

#include "app/Program.h"
#include "app/windows/AboutDialog.h"
#include "app/windows/FileInfoDialog.h"
#include "app/windows/PreferenceDialog.h"
#include "common/Prompter.h"
#include "common/Settings.h"
#include "common/windows/DesktopServices.h"
#include "editing/WatermarkModel.h"
#include "editing/windows/CropWindow.h"
#include "editing/windows/TrimWindow.h"
#include "editing/windows/WatermarkWindow.h"
#include "queue/ConversionList.h"
#include "queue/TracksModel.h"
#include "queue/windows/TracksDialog.h"

#include <QFileDialog>

namespace kavel {

ToolWindows::ToolWindows(QWidget* window, Program& program, Prompter& prompter,
                         const DesktopServices& desktop)
    : window_(window), program_(program), prompter_(prompter), desktop_(desktop) {}

void ToolWindows::ShowCropEditor() {
    emit EditorOpening();
    // A new window per use, so each takes its own file's picture area.
    CropWindow window(program_.List(), prompter_, window_);
    window.exec();
}

void ToolWindows::ShowTrimEditor() {
    emit EditorOpening();
    // Made once and reused: every showing opens the row selected then.
    if (!trimWindow_)
        trimWindow_ = new TrimWindow(program_.List(), prompter_, window_);
    trimWindow_->exec();
}

void ToolWindows::ShowWatermarkEditor() {
    emit EditorOpening();
    // The watermark editor's picture chooser uses the desktop's own chooser when one is set, and
    // otherwise Qt's open dialog filtered to WatermarkModel's picture types.
    const auto chooseBitmap = [this](QWidget* parent) {
        if (desktop_.ChooseBitmap)
            return desktop_.ChooseBitmap();
        return QFileDialog::getOpenFileName(parent, tr("Open"), QString(),
                                            WatermarkModel::PictureFilter());
    };
    WatermarkWindow window(program_.List(), prompter_, chooseBitmap, window_);
    window.exec();
}

void ToolWindows::ShowFileInfo() {
    if (!fileInfoDialog_)
        fileInfoDialog_ = new FileInfoDialog(window_);
    const ConversionList& list = program_.List();
    const int row = list.Selected();
    // With an empty list or no selection (row below 0), the dialog gets an empty caption rather
    // than reading a row.
    fileInfoDialog_->ShowFile(list.Count() > 0 && row >= 0 ? list.Row(row).Caption : QString());
    fileInfoDialog_->exec();
}

void ToolWindows::ShowTracks() {
    ConversionList& list = program_.List();
    TracksModel model(list, program_.Catalog(), program_.Settings().ProfileCode());
    // A failed load ends here with the model's error in a message, and the dialog is not made.
    if (!model.Load(list.Selected())) {
        prompter_.ShowMessage(tr("Tracks"), model.Error());
        return;
    }
    TracksDialog dialog(model, window_);
    dialog.exec();
}

void ToolWindows::ShowPreferences() {
    if (!preferenceDialog_)
        preferenceDialog_ = new PreferenceDialog(program_.Settings(), prompter_, desktop_, window_);
    preferenceDialog_->exec();
}

void ToolWindows::ShowAbout() {
    if (!aboutDialog_)
        aboutDialog_ = new AboutDialog(window_, desktop_, prompter_);
    aboutDialog_->exec();
}

}  // namespace kavel
