#pragma once

#include "common/Settings.h"
#include "profiles/FormatPickerModel.h"
#include "profiles/ParameterCombos.h"
#include "profiles/ProfileCatalog.h"

#include <QString>

namespace kavel {

class Prompter;

// The decisions of the profile settings dialog: its own picker and ten combos, loaded from the
// catalog and the settings file at every showing, changed freely without any write, and stored
// all at once by Ok. Messages go through the prompter with the application title as caption.
// Ok lets IniWriteError and InvalidIntegerError (a broken H.264 extra in the catalog) through,
// leaving the keys written before them. Main thread only.
class SettingsDialogModel {
public:
    SettingsDialogModel(const QString& settingsPath, const QString& catalogPath, Prompter& prompter,
                        QString title);

    // Reloads everything: the picker's lines and current profile, then that profile's combos
    // with their stored items and typed texts.
    void Show();

    FormatPickerModel& Picker() { return picker_; }
    const FormatPickerModel& Picker() const { return picker_; }
    const EditorCombos& Combos() const { return combos_; }
    // The "HDR:" choice of today's HEVC, VP9 and AV1 profiles (OffersHdrChoice): items "keep"
    // and "convert to SDR", enabled only for such a profile, whose "paraHdr" Ok stores. For any
    // other profile it is disabled and Ok leaves the key as it was.
    const ComboState& Hdr() const { return hdr_; }
    void SelectHdr(int index);

    // A profile line chosen in the dialog's list: only the dialog's current profile changes.
    // Returns true when the shown name changed, which reloads the combos for it.
    bool ChooseProfile(int line);

    void SelectItem(EditorCombo combo, int index);
    void EditText(EditorCombo combo, const QString& text);
    // The check run when the frame-size or a rate combo is left; false when the text was
    // refused or corrected, and the focus belongs back in the combo. Nothing is stored.
    bool LeaveField(EditorCombo combo);
    // "&Default": the catalog's default choices, shown but not stored.
    void Defaults();
    // "&Ok": writes the profile's keys, the collapsed states, "FormatName" and "FormatCode".
    // The texts are stored as they stand (the checks belong to leaving a field, and the run
    // checks the frame size again). A combo that shows nothing (a profile without that list,
    // or a typed text after a change of profile) leaves its keys as they were.
    void Ok();

    // The combos of the dialog's current profile from the catalog and the settings file, when
    // the dialog's name box changed: the stored items only, not the stored typed texts. A
    // profile never stored shows the catalog's defaults, which it would convert with.
    void ReloadCombos();

private:
    enum class StoredTexts { Shown, Ignored };
    void LoadCombos(StoredTexts texts);
    void LoadHdr();
    void OfferHdr();

    AppSettings settings_;
    ProfileCatalog catalog_;
    Prompter& prompter_;
    QString title_;
    FormatPickerModel picker_;
    EditorCombos combos_;
    ComboState hdr_;
};

}  // namespace kavel
