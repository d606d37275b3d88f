// The format area's hooks of the main window: the format picker in pnlFormat, the parameter
// editor in grpbxVideo and grpbxAudio, and the profile settings dialog.
#include "app/GlobalObject.h"
#include "app/Prompter.h"
#include "app/windows/MainWindow.h"
#include "profiles/windows/FormatPicker.h"
#include "profiles/windows/ParameterEditor.h"
#include "profiles/windows/SettingsDialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>

namespace kavel {

void MainWindow::FillFormatList() {
    if (!formatPicker_) {
        const QString settingsPath = Settings().Ini().path();
        auto* layout = new QHBoxLayout(pnlFormat);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        formatPicker_ = new FormatPicker(settingsPath, pnlFormat);
        connect(formatPicker_, &FormatPicker::StoreFailed, this, [this](const QString& message) {
            Prompter().ShowMessage(Global().ProductName(), message);
        });
        layout->addWidget(formatPicker_, 1);
        parameterEditor_ =
            new ParameterEditor(grpbxVideo, grpbxAudio, pnlFormat, settingsPath, Catalog().Path(),
                                Prompter(), Global().ProductName());
        layout->addWidget(parameterEditor_->DefaultButton());
        // The name box's change loads the parameter editor for the profile now current.
        connect(formatPicker_, &FormatPicker::FormatNameChanged, this, [this] {
            CurrentFormatCode = formatPicker_->Model().CurrentFormatCode();
            CurrentFormatName = formatPicker_->Model().CurrentFormatName();
            parameterEditor_->LoadProfileParameters(formatPicker_->Model().CurrentCode());
        });
    }
    formatPicker_->FillFormatList();
    CurrentFormatCode = formatPicker_->Model().CurrentFormatCode();
    CurrentFormatName = formatPicker_->Model().CurrentFormatName();
}

void MainWindow::SaveCollapsedStates() {
    if (formatPicker_)
        formatPicker_->SaveCollapsedStates();
}

void MainWindow::ShowProfileSettings() {
    if (!formatPicker_)
        return;
    SaveCollapsedStates();
    if (!settingsDialog_) {
        settingsDialog_ = new SettingsDialog(this, Settings().Ini().path(), Catalog().Path(),
                                             Prompter(), Global().ProductName());
        // What the dialog stored becomes what the main window shows, even when the name box
        // keeps its text (the same profile with other values).
        connect(settingsDialog_, &SettingsDialog::Stored, this, [this](int legacyIndex) {
            FillFormatList();
            const QSignalBlocker blocker(formatPicker_->LegacyCombo());
            formatPicker_->LegacyCombo()->setCurrentIndex(legacyIndex);
            parameterEditor_->LoadProfileParameters(formatPicker_->Model().CurrentCode());
        });
    }
    settingsDialog_->Run();
}

void MainWindow::ApplicationLeftButtonPress(QObject* target) {
    if (formatPicker_ && formatPicker_->IsListVisible() && !formatPicker_->IsOwnControl(target))
        formatPicker_->HideList();
}

void MainWindow::ApplicationDeactivated() {
    if (formatPicker_)
        formatPicker_->HideList();
}

bool MainWindow::CommitFrameSize() {
    return !parameterEditor_ || parameterEditor_->CommitFrameSize();
}

}  // namespace kavel
