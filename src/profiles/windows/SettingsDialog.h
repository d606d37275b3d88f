#pragma once

#include "profiles/SettingsDialogModel.h"
#include "profiles/windows/ParameterCombo.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

namespace kavel {

class FormatPicker;
class Prompter;

// The profile settings dialog ("Settings"): its own picker, opening downward, and the ten
// combos, changed freely and written only by "&Ok"; "&Cancel" writes nothing; "&Default" shows
// the catalog's defaults without storing them. Every showing reloads it from the files. Modal,
// created once by the main window and kept. Main thread.
class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    SettingsDialog(QWidget* parent, const QString& settingsPath, const QString& catalogPath,
                   Prompter& prompter, const QString& title);

    // Reloads everything and runs the dialog modally.
    int Run();
    // Reloads everything without running (Run does it; tests drive the dialog shown this way).
    void Reload();

    FormatPicker* Picker() const { return picker_; }
    const SettingsDialogModel& Model() const { return model_; }
    const ParameterControls& Controls() const { return controls_; }
    QPushButton* OkButton() const { return btnOk_; }
    QPushButton* CancelButton() const { return btnCancel_; }
    QPushButton* DefaultButton() const { return btnDefault_; }
    ParameterCombo* HdrCombo() const { return cmbHdr_; }

signals:
    // "&Ok" stored everything; legacyIndex is the dialog's legacy combo index, so the main
    // window takes over the stored profile and shows it.
    void Stored(int legacyIndex);

private:
    // Sizes the dialog to its controls, never narrower than the combos' choices need.
    void FitToControls();
    void OkClicked();
    void LeaveField(EditorCombo combo);
    // The "HDR:" row as the model decided: its state, and shown only when offered.
    void ShowHdr();
    template <typename Operation>
    void Apply(Operation operation);

    SettingsDialogModel model_;
    Prompter& prompter_;
    QString title_;
    QString settingsPath_;
    FormatPicker* picker_ = nullptr;
    ParameterControls controls_;
    ParameterCombo* cmbHdr_ = nullptr;
    QLabel* lblHdr_ = nullptr;
    QPushButton* btnDefault_ = nullptr;
    QPushButton* btnOk_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
    bool leaving_ = false;
    bool reloading_ = false;
};

}  // namespace kavel
