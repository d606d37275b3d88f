// The format area's hooks of the main window: the format picker in pnlFormat, the parameter
// editor in grpbxVideo and grpbxAudio, and the profile settings dialog.
#include "app/windows/MainWindow.h"
#include "common/GlobalObject.h"
#include "common/Prompter.h"
#include "profiles/windows/FormatPicker.h"
#include "profiles/windows/ParameterEditor.h"
#include "profiles/windows/SettingsDialog.h"
#include "queue/ConversionList.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include <algorithm>
#include <vector>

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
            // The list names what a run writes with this profile.
            List().UpdateDestinations(formatPicker_->Model().CurrentCode());
        });
    }
    formatPicker_->FillFormatList();
    CurrentFormatCode = formatPicker_->Model().CurrentFormatCode();
    CurrentFormatName = formatPicker_->Model().CurrentFormatName();
    SetTabOrder();
}

void MainWindow::SetTabOrder() {
    std::vector<QWidget*> chain{lvFiles};
    // The format row and the option boxes, each from top to bottom and left to right.
    for (QWidget* area : {static_cast<QWidget*>(pnlFormat), static_cast<QWidget*>(grpbxVideo),
                          static_cast<QWidget*>(grpbxAudio)}) {
        QList<QWidget*> controls;
        for (QWidget* child : area->findChildren<QWidget*>()) {
            // Only controls of this window (a combo's popup and the picker's list are others)
            // that were not hidden on purpose; those just made show once the events are handled.
            const bool hiddenOnPurpose =
                child->isHidden() && child->testAttribute(Qt::WA_WState_ExplicitShowHide);
            if (child->focusPolicy() & Qt::TabFocus && child->window() == this &&
                !hiddenOnPurpose && !child->focusProxy())
                controls << child;
        }
        std::stable_sort(controls.begin(), controls.end(), [area](QWidget* a, QWidget* b) {
            const QPoint pa = a->mapTo(area, QPoint(0, 0));
            const QPoint pb = b->mapTo(area, QPoint(0, 0));
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        chain.insert(chain.end(), controls.begin(), controls.end());
    }
    for (QWidget* control : {static_cast<QWidget*>(edDirectory), static_cast<QWidget*>(btnBrows),
                             static_cast<QWidget*>(btnOpen), static_cast<QWidget*>(SpeedButton1)})
        chain.push_back(control);
    for (size_t i = 1; i < chain.size(); ++i) setTabOrder(chain[i - 1], chain[i]);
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
            List().UpdateDestinations(formatPicker_->Model().CurrentCode());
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
