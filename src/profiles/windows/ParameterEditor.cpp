/*
 * Connects every combo's choices, typed keys and text edits to the ParameterEditorModel through
 * Apply, which mirrors the model's state into all combos after each operation and turns a
 * std::exception into a prompter message. The model is built before controls_, and the constructor
 * shows its first state.
 */
#include "profiles/windows/ParameterEditor.h"

#include "common/Prompter.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include <exception>

namespace kavel {

ParameterEditor::ParameterEditor(QGroupBox* video, QGroupBox* audio, QWidget* buttonHost,
                                 const QString& settingsPath, const QString& catalogPath,
                                 Prompter& prompter, const QString& title)
    : QObject(video),
      model_(settingsPath, catalogPath, prompter, title),
      prompter_(prompter),
      title_(title),
      controls_(BuildParameterControls(video, audio)) {
    btnDefault_ = new QPushButton(tr("Default"), buttonHost);
    btnDefault_->setObjectName(QStringLiteral("btnDefault"));
    connect(btnDefault_, &QPushButton::clicked, this, [this] { RestoreDefaults(); });

    for (EditorCombo combo : AllEditorCombos) {
        ParameterCombo* widget = controls_[combo];
        connect(widget, &QComboBox::activated, this,
                [this, combo](int index) { Apply([&] { model_.SelectItem(combo, index); }); });
        if (!IsEditableCombo(combo))
            continue;
        widget->KeyFilter = [this, combo](QChar key) {
            KeyVerdict verdict = KeyVerdict::Accept;
            // If the model throws, verdict stays Accept and the key goes through after the
            // message.
            Apply([&] { verdict = model_.PressKey(combo, key); });
            return verdict;
        };
        connect(widget->lineEdit(), &QLineEdit::textEdited, this,
                [this, combo](const QString& t) { Apply([&] { model_.EditText(combo, t); }); });
    }
    // Leaving the frame-size combo runs the model's exit check.
    connect(controls_[EditorCombo::VideoSize], &ParameterCombo::Left, this,
            [this] { CommitFrameSize(); });
    controls_.Show(model_.Combos());
}

template <typename Operation>
void ParameterEditor::Apply(Operation operation) {
    try {
        operation();
    } catch (const std::exception& error) {
        prompter_.ShowMessage(title_, QString::fromStdString(error.what()));
    }
    // The combos are refreshed even after an error, so they show whatever the model left.
    controls_.Show(model_.Combos());
}

void ParameterEditor::LoadProfileParameters(int code) {
    Apply([&] { model_.LoadProfileParameters(code); });
}

bool ParameterEditor::CommitFrameSize() {
    // The message box of the check takes the focus, which must not run the check again.
    if (leaving_)
        return true;
    leaving_ = true;
    bool accepted = true;
    Apply([&] { accepted = model_.LeaveFrameSize(); });
    leaving_ = false;
    return accepted;
}

void ParameterEditor::RestoreDefaults() {
    Apply([&] { model_.RestoreDefaults(); });
}

}  // namespace kavel
