#pragma once

#include "app/PreferenceModel.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;

namespace kavel {

class AppSettings;
class DirectoryChooser;
class Prompter;
struct DesktopServices;

// "Preference": the snapshot folder, sizes, formats and JPEG quality, the conversion's priority,
// the files converted at once, the news feed at start, keeping the computer awake during a run
// and the notification at its end. Every showing loads the stored values;
// "&Ok" (or Return) writes them all, "&Cancel" (or Escape) writes nothing. The decisions are
// PreferenceModel's. Main thread only; settings, prompter and desktop must outlive the dialog.
class PreferenceDialog : public QDialog {
    Q_OBJECT

public:
    PreferenceDialog(AppSettings& settings, Prompter& prompter, const DesktopServices& desktop,
                     QWidget* parent = nullptr);

    const PreferenceModel& Model() const { return model_; }

    // The buttons' operations (also driven by tests).
    void OpenFolder();
    void Browse();
    void Default();

    QLineEdit* edtSnapDirectory = nullptr;
    QPushButton* btnOpen = nullptr;
    QPushButton* btnBrows = nullptr;
    QCheckBox* ckFullSize = nullptr;
    QCheckBox* ckSmallSize = nullptr;
    QCheckBox* ckBmp = nullptr;
    QCheckBox* ckJpg = nullptr;
    QSlider* trcCmp = nullptr;
    QSpinBox* spedCmp = nullptr;
    QGroupBox* rdGrpPriority = nullptr;
    QRadioButton* rdPriority[4] = {};
    QComboBox* cbFilesAtOnce = nullptr;  // "Automatic", "1", "2", ...
    QCheckBox* ckNews = nullptr;
    QLabel* lblNewsNote = nullptr;  // why the news box is disabled, in a build without a feed
    QCheckBox* ckKeepAwake = nullptr;
    QCheckBox* ckNotifyAtEnd = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnDefault = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Build();
    // The boxes of keeping the computer awake and of the notification, under the news box.
    void BuildRunBoxes();
    void ShowModel();
    void Ok();

    AppSettings& settings_;
    Prompter& prompter_;
    const DesktopServices& desktop_;
    PreferenceModel model_;
    QButtonGroup* priorityGroup_ = nullptr;
    DirectoryChooser* chooser_ = nullptr;  // a child, made at the first "&Browse"
    bool showing_ = false;                 // the controls are being set from the model
};

}  // namespace kavel
