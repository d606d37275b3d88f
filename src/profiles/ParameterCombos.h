#pragma once

#include "common/Prompter.h"
#include "profiles/ProfileCatalog.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace kavel {

class IniFile;

// The ten combos of the parameter editor, in the order they sit in their groups: the first five
// belong to "Video Options", the last five to "Audio Options".
enum class EditorCombo {
    VideoSize,
    VideoEncoder,
    VideoBitRate,
    FrameRate,
    Zoom,
    SampleRate,
    AudioEncoder,
    Channel,
    Volume,
    AudioBitRate,
};

inline constexpr std::array<EditorCombo, 10> AllEditorCombos = {
    EditorCombo::VideoSize,    EditorCombo::VideoEncoder, EditorCombo::VideoBitRate,
    EditorCombo::FrameRate,    EditorCombo::Zoom,         EditorCombo::SampleRate,
    EditorCombo::AudioEncoder, EditorCombo::Channel,      EditorCombo::Volume,
    EditorCombo::AudioBitRate,
};

bool IsVideoCombo(EditorCombo combo);
// Frame size and the three rates take typed text; the others are drop-down lists.
bool IsEditableCombo(EditorCombo combo);
// The catalog parameter behind a combo; std::nullopt for the zoom combo, which has fixed items.
std::optional<ProfileParameter> ParameterOf(EditorCombo combo);
EditorCombo ComboOf(ProfileParameter parameter);
// objectName of the combo ("cmbVideoSize") and the text of its label ("Frame Size:").
QString ComboName(EditorCombo combo);
QString ComboLabel(EditorCombo combo);

// The fixed texts the editor and the settings dialog show.
namespace editor {
inline constexpr TranslatedText InputErrorCaption{
    "kavel::Prompter", QT_TRANSLATE_NOOP("kavel::Prompter", "Input Error!")};
inline constexpr TranslatedText FrameSizeInvalid{
    "kavel::ParameterEditor",
    QT_TRANSLATE_NOOP("kavel::ParameterEditor", "Frame Size is not a valid value!")};
inline constexpr TranslatedText FrameSizeOdd{
    "kavel::ParameterEditor",
    QT_TRANSLATE_NOOP("kavel::ParameterEditor", "Frame Size must be a multiple of 2.")};
inline constexpr TranslatedText FrameSizeCorrect{
    "kavel::ParameterEditor", QT_TRANSLATE_NOOP("kavel::ParameterEditor", "The correct value:")};
inline constexpr TranslatedText VideoBitRateInvalid{
    "kavel::ParameterEditor",
    QT_TRANSLATE_NOOP("kavel::ParameterEditor", "Video BitRate is not a valid value!")};
inline constexpr TranslatedText SampleRateInvalid{
    "kavel::ParameterEditor",
    QT_TRANSLATE_NOOP("kavel::ParameterEditor", "Audio SampleRate is not a valid value!")};
inline constexpr TranslatedText AudioBitRateInvalid{
    "kavel::ParameterEditor",
    QT_TRANSLATE_NOOP("kavel::ParameterEditor", "Audio BitRate is not a valid value!")};
inline constexpr TranslatedText EnterNumerical{
    "kavel::ParameterEditor",
    QT_TRANSLATE_NOOP("kavel::ParameterEditor", "Please enter numerical.")};
// Zoom items before the first profile is loaded (and always in the settings dialog), and after.
// The combo's choice is stored by its place in the list, so the items may be translated.
inline QStringList InitialZoomItems() {
    return {QCoreApplication::translate("kavel::ParameterEditor", "Full screen"),
            QCoreApplication::translate("kavel::ParameterEditor", "Letterbox"),
            QCoreApplication::translate("kavel::ParameterEditor", "Pan and Scan")};
}
inline QStringList LoadedZoomItems() {
    return {QCoreApplication::translate("kavel::ParameterEditor", "Full Screen"),
            QCoreApplication::translate("kavel::ParameterEditor", "Letter Box"),
            QCoreApplication::translate("kavel::ParameterEditor", "Pan and Scan")};
}
}  // namespace editor

// What one combo shows. For a drop-down list Text is the selected item's text ("" with nothing
// selected); for an editable combo it is the edit text, and Index is -1 when that text was typed.
struct ComboState {
    QStringList Items;
    int Index = -1;
    QString Text;
    bool Enabled = false;

    // Selects an item (or nothing for an index outside the list) and shows its text.
    void Select(int index);
    // Shows a text: the item equal to it (letter case ignored) is selected, otherwise it stands
    // as typed text with no item selected.
    void SetText(const QString& text);
};

// The caption a combo shows for its state: "Quality:" beside a video bit-rate combo that holds
// a constant quality ("quality 23 (balanced)"), else ComboLabel. Translated.
QString ComboCaption(EditorCombo combo, const ComboState& state);
// The name assistive tools read for the combo: its caption without the colon.
QString ComboAccessibleName(EditorCombo combo, const ComboState& state);

// The ten combos and the enabling of their two groups.
struct EditorCombos {
    std::array<ComboState, 10> Combos;
    bool VideoGroupEnabled = false;
    bool AudioGroupEnabled = false;

    ComboState& operator[](EditorCombo combo) { return Combos[size_t(combo)]; }
    const ComboState& operator[](EditorCombo combo) const { return Combos[size_t(combo)]; }
};

// Fills the nine catalog lists of a profile (selection cleared; a combo is enabled when its
// list offers choices) and decides the groups: a group is enabled exactly when its encoder list
// gives at least one item, and then every combo of it, zoom included, is enabled.
void FillCatalogLists(EditorCombos& combos, const ProfileCatalog& catalog, int code);
void ApplyGroupRule(EditorCombos& combos);

// The frame-size check run when the frame-size combo is left and before every batch run.
struct FrameSizeCheck {
    enum class Outcome {
        AsSource,   // contains "as source": not checked, not stored
        Invalid,    // no "x", or a side that is no whole number (or below 0); a "fit" box
                    // with a side that is no whole number above 0
        Valid,      // even and not 0 on both sides; or "fit WxH" with sides above 0
        Corrected,  // made even (0 becomes 2); Text holds the correction
    };
    Outcome Result = Outcome::Invalid;
    QString Text;
};
FrameSizeCheck CheckFrameSize(const QString& text);
// The two-line message of a correction.
QString FrameSizeCorrectionMessage(const QString& corrected);

// How a typed character is received by an editable combo. Control characters other than
// Backspace (Enter, Escape, Tab) are not typed text and always pass.
enum class KeyVerdict { Accept, Beep, Numerical };
KeyVerdict FilterKey(EditorCombo combo, QChar key, const QString& text);

// The rule an editable rate's text must pass to be stored, and its message when it fails.
bool AcceptsRateText(EditorCombo combo, const QString& text);
QString RateInvalidMessage(EditorCombo combo);

}  // namespace kavel
