#pragma once

#include "profiles/ParameterEditorModel.h"
#include "profiles/windows/ParameterCombo.h"

#include <QObject>

class QGroupBox;
class QPushButton;

namespace kavel {

class Prompter;

// The main window's parameter editor: the ten combos in the "Video Options" and "Audio
// Options" groups and the "Default" button. Every change the user makes is stored at once by
// the model; this class forwards the combos' events to it, mirrors its state, beeps for a
// refused key and shows the errors of the settings file through the prompter. Main thread.
class ParameterEditor : public QObject {
    Q_OBJECT
public:
    // Fills the two group boxes with the combos; btnDefault is created as a child of
    // buttonHost (the window places it).
    ParameterEditor(QGroupBox* video, QGroupBox* audio, QWidget* buttonHost,
                    const QString& settingsPath, const QString& catalogPath, Prompter& prompter,
                    const QString& title);

    const ParameterEditorModel& Model() const { return model_; }
    const ParameterControls& Controls() const { return controls_; }
    QPushButton* DefaultButton() const { return btnDefault_; }

    // Shows the profile's parameters (the name box's change event).
    void LoadProfileParameters(int code);
    // The frame-size exit check on what the frame-size combo shows, for the batch start: a
    // size typed and never left is corrected and stored before any job is built. False when the
    // text is no frame size (the message was shown and item 1 selected).
    bool CommitFrameSize();
    void RestoreDefaults();

private:
    // Runs a model operation, shows what it left, and turns an error into a message.
    template <typename Operation>
    void Apply(Operation operation);

    ParameterEditorModel model_;
    Prompter& prompter_;
    QString title_;
    ParameterControls controls_;
    QPushButton* btnDefault_ = nullptr;
    bool leaving_ = false;
};

}  // namespace kavel
