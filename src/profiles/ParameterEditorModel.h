#pragma once

#include "common/IniFile.h"
#include "profiles/ParameterCombos.h"
#include "profiles/ProfileCatalog.h"

#include <QString>

namespace kavel {

class Prompter;

// The decisions of the main window's parameter editor: what the ten combos show for a profile,
// which user action stores which keys of the profile's settings section (every change at once),
// the checks with their messages, the key filters and "Default". The window mirrors Combos()
// after every call. Messages go through the prompter with the application title as caption
// (the frame-size correction under "Input Error!"). Errors of the settings file (IniWriteError)
// and of the catalog's H.264 extras (InvalidIntegerError) propagate to the caller; what was
// written before them stays. Main thread only.
class ParameterEditorModel {
public:
    ParameterEditorModel(const QString& settingsPath, const QString& catalogPath,
                         Prompter& prompter, QString title);

    // Shows the profile: its catalog lists, the values stored in the settings file, the group
    // rule. A profile that has no section yet first gets the catalog defaults stored, so that
    // what the combos show is what the profile converts with; otherwise nothing is stored.
    void LoadProfileParameters(int code);
    int Code() const { return code_; }
    const EditorCombos& Combos() const { return combos_; }

    // An item chosen from a combo's list, and its store.
    void SelectItem(EditorCombo combo, int index);
    // The edit text of an editable combo changed (a keystroke, a paste). The rates are checked
    // and stored at once; the frame size waits until the combo is left.
    void EditText(EditorCombo combo, const QString& text);
    // The frame-size exit check: corrects odd or zero sides (with the two-line message) and
    // stores the size; refuses a text that is no size. Returns false when it refused.
    bool LeaveFrameSize();
    // A character typed into a combo; shows "Please enter numerical." for a refused rate key.
    // The window beeps for every verdict but Accept.
    KeyVerdict PressKey(EditorCombo combo, QChar key);
    // "Default": the catalog's default choices, shown and stored.
    void RestoreDefaults();

private:
    // The store of one combo from what it shows, as its change event does.
    void Store(EditorCombo combo);
    void StoreFrameSize(const QString& typedText);
    // Message for a rate that failed its check; selects item 1 when the list has more than one.
    void RefuseRate(EditorCombo combo);
    void SelectCatalogDefault(EditorCombo combo);

    IniFile settings_;
    ProfileCatalog catalog_;
    Prompter& prompter_;
    QString title_;
    int code_ = -1;
    EditorCombos combos_;
};

}  // namespace kavel
