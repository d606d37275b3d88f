/*
 * Lays out the format area of the main window: the "Output Format:" label, a panel, and the video
 * and audio option boxes at fixed places on the area widget. Fill builds the format picker and
 * parameter editor into them on its first call and refills the picker's list on each call. A name
 * change in the picker, or a store in the profile settings dialog, loads the editor with the
 * current profile's parameters and sends ProfileChanged. An application-wide event filter closes
 * the picker's list when a click lands outside it or the application loses focus. Until Fill has
 * run, the methods that need the picker do nothing, and CommitFrameSize reports success.
 */
#include "app/windows/FormatArea.h"

#include "common/GlobalObject.h"
#include "common/Prompter.h"
#include "common/Settings.h"
#include "profiles/ProfileCatalog.h"
#include "profiles/windows/FormatPicker.h"
#include "profiles/windows/ParameterEditor.h"
#include "profiles/windows/SettingsDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <algorithm>

namespace kavel {

// Only the empty containers are made here; their contents wait for Fill, which needs the settings
// file's path and the catalog.
FormatArea::FormatArea(QWidget* area, QString settingsFile, const ProfileCatalog& catalog,
                       Prompter& prompter)
    : settingsFile_(std::move(settingsFile)), catalog_(catalog), prompter_(prompter) {
    lblOutputFormat_ = new QLabel(tr("Output Format:"), area);
    lblOutputFormat_->setObjectName(QStringLiteral("lblOutputFormat"));
    lblOutputFormat_->setGeometry(6, 250, 104, 28);
    pnlFormat_ = new QWidget(area);
    pnlFormat_->setObjectName(QStringLiteral("pnlFormat"));
    pnlFormat_->setGeometry(112, 250, 410, 28);

    grpbxVideo_ = new QGroupBox(tr("Video Options"), area);
    grpbxVideo_->setObjectName(QStringLiteral("grpbxVideo"));
    grpbxVideo_->setGeometry(6, 282, 256, 168);
    grpbxAudio_ = new QGroupBox(tr("Audio Options"), area);
    grpbxAudio_->setObjectName(QStringLiteral("grpbxAudio"));
    grpbxAudio_->setGeometry(266, 282, 256, 168);

    // Installed on the application, so presses on any widget, including those outside this area,
    // reach eventFilter; the destructor removes it again.
    qApp->installEventFilter(this);
}

FormatArea::~FormatArea() {
    qApp->removeEventFilter(this);
}

void FormatArea::Fill() {
    // The picker and editor are made once; later calls skip to refilling the list.
    if (!formatPicker_) {
        const QString settingsPath = AppSettings(settingsFile_).Ini().path();
        auto* layout = new QHBoxLayout(pnlFormat_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        formatPicker_ = new FormatPicker(settingsPath, pnlFormat_);
        connect(formatPicker_, &FormatPicker::StoreFailed, this, [this](const QString& message) {
            prompter_.ShowMessage(Global().ProductName(), message);
        });
        // Stretch 1 gives the picker all the panel's width that the editor's default button, added
        // beside it, does not take.
        layout->addWidget(formatPicker_, 1);
        parameterEditor_ = new ParameterEditor(grpbxVideo_, grpbxAudio_, pnlFormat_, settingsPath,
                                               catalog_.Path(), prompter_, Global().ProductName());
        layout->addWidget(parameterEditor_->DefaultButton());
        // The name box's change loads the parameter editor for the profile now current.
        connect(formatPicker_, &FormatPicker::FormatNameChanged, this, [this] {
            const int code = formatPicker_->Model().CurrentCode();
            parameterEditor_->LoadProfileParameters(code);
            emit ProfileChanged(code);
        });
    }
    // Reached on every call, including the one the settings dialog's store triggers.
    formatPicker_->FillFormatList();
    emit ControlsFilled();
}

QList<QWidget*> FormatArea::TabChain() const {
    // The panel's controls come first, then the video box's, then the audio box's. Within each,
    // controls go top to bottom and then left to right. For example, a control at (100, 0) comes
    // before one at (0, 20).
    QList<QWidget*> chain;
    QWidget* window = pnlFormat_->window();
    for (QWidget* area :
         {pnlFormat_, static_cast<QWidget*>(grpbxVideo_), static_cast<QWidget*>(grpbxAudio_)}) {
        QList<QWidget*> controls;
        for (QWidget* child : area->findChildren<QWidget*>()) {
            // Only controls of this window (a combo's popup and the picker's list are others)
            // that were not hidden on purpose; those just made show once the events are handled.
            const bool hiddenOnPurpose =
                child->isHidden() && child->testAttribute(Qt::WA_WState_ExplicitShowHide);
            if (child->focusPolicy() & Qt::TabFocus && child->window() == window &&
                !hiddenOnPurpose && !child->focusProxy())
                controls << child;
        }
        // A stable sort keeps findChildren's order for controls at the same point.
        std::stable_sort(controls.begin(), controls.end(), [area](QWidget* a, QWidget* b) {
            const QPoint pa = a->mapTo(area, QPoint(0, 0));
            const QPoint pb = b->mapTo(area, QPoint(0, 0));
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        chain << controls;
    }
    return chain;
}

void FormatArea::SaveCollapsedStates() {
    if (formatPicker_)
        formatPicker_->SaveCollapsedStates();
}

void FormatArea::ShowProfileSettings() {
    if (!formatPicker_)
        return;
    SaveCollapsedStates();
    // The dialog is made once, as a child of the window, and reused on later calls.
    if (!settingsDialog_) {
        settingsDialog_ =
            new SettingsDialog(pnlFormat_->window(), AppSettings(settingsFile_).Ini().path(),
                               catalog_.Path(), prompter_, Global().ProductName());
        // What the dialog stored becomes what the main window shows, even when the name box
        // keeps its text (the same profile with other values).
        connect(settingsDialog_, &SettingsDialog::Stored, this, [this](int legacyIndex) {
            Fill();
            // The combo's own signals are held back while its index is set; the parameters are
            // loaded and ProfileChanged is sent here instead, exactly once.
            const QSignalBlocker blocker(formatPicker_->LegacyCombo());
            formatPicker_->LegacyCombo()->setCurrentIndex(legacyIndex);
            const int code = formatPicker_->Model().CurrentCode();
            parameterEditor_->LoadProfileParameters(code);
            emit ProfileChanged(code);
        });
    }
    settingsDialog_->Run();
}

void FormatArea::HideList() {
    if (formatPicker_)
        formatPicker_->HideList();
}

bool FormatArea::CommitFrameSize() {
    // True before Fill has made the editor; otherwise the editor's answer.
    return !parameterEditor_ || parameterEditor_->CommitFrameSize();
}

bool FormatArea::eventFilter(QObject* watched, QEvent* event) {
    if (formatPicker_) {
        // A left-button press outside the picker's list closes it, as does leaving the
        // application.
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
            watched->isWidgetType() && formatPicker_->IsListVisible() &&
            !formatPicker_->IsOwnControl(watched))
            formatPicker_->HideList();
        else if (event->type() == QEvent::ApplicationDeactivate)
            formatPicker_->HideList();
    }
    // The event always goes on, so a press that closes the list still reaches the widget it landed
    // on.
    return QObject::eventFilter(watched, event);
}

}  // namespace kavel
