#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QGroupBox;
class QLabel;
class QWidget;

namespace kavel {

class FormatPicker;
class ParameterEditor;
class ProfileCatalog;
class Prompter;
class SettingsDialog;

// The main window's format area: the output profile row ("Output Format:" and the format
// picker in "pnlFormat" with the parameter editor's default button), the parameter editor's
// combos in "Video Options" and "Audio Options", and the profile settings dialog. The picker
// stores the chosen profile; this area loads the parameter editor for it and announces it with
// ProfileChanged. The picker's list closes on a left-button press outside it and when the
// application loses the focus (an application-wide event filter).
//
// The controls are children of the area widget they are made on and outlive this object,
// which the window holds (made without a parent); the catalog and prompter outlive it too.
// Main thread only.
class FormatArea : public QObject {
    Q_OBJECT

public:
    FormatArea(QWidget* area, QString settingsFile, const ProfileCatalog& catalog,
               Prompter& prompter);
    ~FormatArea() override;

    // The show sequence's step: the picker is made at the first call and filled from the
    // settings at every call; the parameter editor follows.
    void Fill();
    // The picker's open and closed families into the settings (before the settings dialog,
    // on a confirmed exit).
    void SaveCollapsedStates();
    // File > "Se&ttings" and the hidden tool bar button: the profile settings dialog, whose
    // stored choices become what the area shows.
    void ShowProfileSettings();
    // The frame-size exit check of the parameter editor, run before a batch builds its jobs:
    // a size typed and not yet left is corrected and stored. False when it is no frame size.
    bool CommitFrameSize();
    // Closes the picker's list when it is open (the window it was placed in changed size).
    void HideList();
    // Where Tab goes in this area: the format row and the option boxes, each from top to
    // bottom and left to right.
    QList<QWidget*> TabChain() const;

signals:
    // The current profile is now code (the parameter editor already shows it).
    void ProfileChanged(int code);
    // The controls were made or filled again: the window's tab order is to be set again.
    void ControlsFilled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString settingsFile_;
    const ProfileCatalog& catalog_;
    Prompter& prompter_;
    // Children of the area widget.
    QLabel* lblOutputFormat_ = nullptr;
    QWidget* pnlFormat_ = nullptr;  // the format picker's controls go here
    QGroupBox* grpbxVideo_ = nullptr;
    QGroupBox* grpbxAudio_ = nullptr;
    // Made at the first Fill.
    FormatPicker* formatPicker_ = nullptr;        // a child of pnlFormat
    ParameterEditor* parameterEditor_ = nullptr;  // a child of pnlFormat
    SettingsDialog* settingsDialog_ = nullptr;    // a child of the window, made on first use
};

}  // namespace kavel
