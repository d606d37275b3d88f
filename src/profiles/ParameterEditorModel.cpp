/*
 * Keeps the ten combo states of the parameter editor for one profile and turns each user action
 * into writes to that profile's section of the settings file. LoadProfileParameters must run
 * first: until it sets the code, Store, LeaveFrameSize and RestoreDefaults write nothing. A
 * drop-down choice, or a rate edit that passes its text rule, is stored at once through
 * StoreParameter. The frame size is stored only by LeaveFrameSize, which runs CheckFrameSize and
 * writes the index and text keys itself. Refusals and corrections reach the user through the
 * prompter, and a refusal may move the combo to its second item without storing it.
 */
#include "profiles/ParameterEditorModel.h"

#include "common/Prompter.h"
#include "profiles/ProfileSeed.h"

namespace kavel {

namespace {

// What the combos show for values that were never stored.
const QString kShownVideoSize = QStringLiteral("320x240");
const QString kShownVideoBitRate = QStringLiteral("768");
const QString kShownSampleRate = QStringLiteral("44100");
const QString kShownAudioBitRate = QStringLiteral("96");

}  // namespace

ParameterEditorModel::ParameterEditorModel(const QString& settingsPath, const QString& catalogPath,
                                           Prompter& prompter, QString title)
    : settings_(settingsPath),
      catalog_(catalogPath),
      prompter_(prompter),
      title_(std::move(title)) {
    // Until a profile is loaded the zoom combo offers the initial items; loading a profile may
    // swap in the loaded ones.
    combos_[EditorCombo::Zoom].Items = editor::InitialZoomItems();
}

void ParameterEditorModel::LoadProfileParameters(int code) {
    code_ = code;
    // This runs before any read, so the reads below see whatever the seeding stored.
    SeedProfileDefaults(settings_, catalog_, code);
    FillCatalogLists(combos_, catalog_, code);

    const QString section = ProfileSection(code);
    ComboState& zoom = combos_[EditorCombo::Zoom];
    // A missing zoom key reads as letter box, which is item 1.
    const QString storedZoom =
        settings_.ReadString(section, profile::paraZoom, profile::ZoomLetterBox);
    if (storedZoom.isEmpty() || storedZoom == profile::NoChoices) {
        zoom.Enabled = false;
    } else {
        zoom.Items = editor::LoadedZoomItems();
        zoom.Enabled = true;
        // ZoomItem gives 3 for the centre value, which the three items do not hold, so Select
        // clears the combo and a stored centre value shows as nothing.
        zoom.Select(ZoomItem(storedZoom));
    }

    // A combo whose list is "null" stays empty: a value it never offered would only mislead.
    const auto showText = [&](EditorCombo combo, const QString& key, const QString& shown) {
        // Enabled here is still each catalog list's own answer; the group rule is applied only at
        // the end.
        if (combos_[combo].Enabled)
            combos_[combo].SetText(settings_.ReadString(section, key, shown));
    };
    showText(EditorCombo::VideoSize, profile::paraVideoSize, kShownVideoSize);
    showText(EditorCombo::VideoBitRate, profile::paraVideoBitRate, kShownVideoBitRate);
    showText(EditorCombo::SampleRate, profile::paraSampleRate, kShownSampleRate);
    showText(EditorCombo::AudioBitRate, profile::paraAudioBitRate, kShownAudioBitRate);
    for (EditorCombo combo :
         {EditorCombo::FrameRate, EditorCombo::VideoEncoder, EditorCombo::Channel,
          EditorCombo::Volume, EditorCombo::AudioEncoder}) {
        // Each of the five drop-down lists shows the item at its stored index key, 0 when the key
        // is absent; an index past the end of the list leaves the combo empty.
        combos_[combo].Select(settings_.ReadInteger(section, KeysOf(*ParameterOf(combo)).Index, 0));
    }
    // This comes last so that the group rule overrides the per-list enabling used above, the zoom
    // combo included.
    ApplyGroupRule(combos_);
}

void ParameterEditorModel::SelectItem(EditorCombo combo, int index) {
    combos_[combo].Select(index);
    Store(combo);
}

void ParameterEditorModel::EditText(EditorCombo combo, const QString& text) {
    if (!IsEditableCombo(combo))
        return;
    combos_[combo].SetText(text);
    // Storing the frame size on every keystroke would write each half-typed size such as "32"; it
    // waits for LeaveFrameSize instead.
    if (combo != EditorCombo::VideoSize)
        Store(combo);
}

bool ParameterEditorModel::LeaveFrameSize() {
    ComboState& size = combos_[EditorCombo::VideoSize];
    // A profile without video has nothing to check (and the batch start calls this for every
    // profile).
    if (!size.Enabled || code_ < 0)
        return true;
    // The typed text is kept before any correction replaces it, because StoreFrameSize looks up
    // the item index from what was typed.
    const QString typed = size.Text;
    const FrameSizeCheck check = CheckFrameSize(typed);
    switch (check.Result) {
        // An as-source size is neither checked nor written; the stored value stays as it was.
        case FrameSizeCheck::Outcome::AsSource:
            return true;
        case FrameSizeCheck::Outcome::Invalid:
            prompter_.ShowMessage(title_, editor::FrameSizeInvalid);
            // On a refusal the combo moves to its second item when it has one, but that item is
            // not stored.
            if (size.Items.size() > 1)
                size.Select(1);
            return false;
        case FrameSizeCheck::Outcome::Corrected:
            prompter_.ShowMessage(editor::InputErrorCaption,
                                  FrameSizeCorrectionMessage(check.Text));
            // This falls through to the store: a typed "321x240" is shown and stored as "320x240".
            size.SetText(check.Text);
            break;
        case FrameSizeCheck::Outcome::Valid:
            break;
    }
    StoreFrameSize(typed);
    return true;
}

void ParameterEditorModel::StoreFrameSize(const QString& typedText) {
    const ComboState& size = combos_[EditorCombo::VideoSize];
    int index = 0;
    // The index key gets the item equal to the typed text, ignoring letter case, or 0 when nothing
    // matches; the value key gets the text now shown, which after a correction differs from what
    // was typed.
    for (qsizetype i = 0; i < size.Items.size(); ++i) {
        if (size.Items[i].compare(typedText, Qt::CaseInsensitive) == 0) {
            index = int(i);
            break;
        }
    }
    const QString section = ProfileSection(code_);
    settings_.WriteInteger(section, profile::iVideoSize, index);
    settings_.WriteString(section, profile::paraVideoSize, size.Text);
}

KeyVerdict ParameterEditorModel::PressKey(EditorCombo combo, QChar key) {
    const KeyVerdict verdict = FilterKey(combo, key, combos_[combo].Text);
    if (verdict == KeyVerdict::Numerical)
        prompter_.ShowMessage(title_, editor::EnterNumerical);
    return verdict;
}

void ParameterEditorModel::Store(EditorCombo combo) {
    // Nothing is written before a profile is loaded.
    if (code_ < 0)
        return;
    const ComboState& state = combos_[combo];
    if (combo == EditorCombo::Zoom) {
        // Only items 0 to 2 have a zoom value; with nothing selected the key keeps what it holds.
        if (const std::optional<QString> zoom = ZoomValue(state.Index))
            settings_.WriteString(ProfileSection(code_), profile::paraZoom, *zoom);
        return;
    }
    // The frame size is not checked here: a size chosen from its list is stored as listed through
    // StoreParameter.
    if (IsEditableCombo(combo) && combo != EditorCombo::VideoSize &&
        !AcceptsRateText(combo, state.Text)) {
        RefuseRate(combo);
        return;
    }
    // A typed rate has Index -1, and that -1 is written into the index key beside the text.
    StoreParameter(settings_, catalog_, code_, *ParameterOf(combo), state.Index, state.Text);
}

void ParameterEditorModel::RefuseRate(EditorCombo combo) {
    prompter_.ShowMessage(title_, RateInvalidMessage(combo));
    ComboState& state = combos_[combo];
    // As in LeaveFrameSize, the second item is only shown; the refused text was never written.
    if (state.Items.size() > 1)
        state.Select(1);
}

void ParameterEditorModel::SelectCatalogDefault(EditorCombo combo) {
    combos_[combo].Select(catalog_.DefaultIndex(code_, *ParameterOf(combo)));
}

void ParameterEditorModel::RestoreDefaults() {
    if (code_ < 0)
        return;
    // The four editable combos read their lists and their per-list enabling from the catalog
    // again; the group rule is not reapplied afterwards.
    for (EditorCombo combo : {EditorCombo::VideoSize, EditorCombo::VideoBitRate,
                              EditorCombo::AudioBitRate, EditorCombo::SampleRate}) {
        const ParameterChoices choices = catalog_.Choices(code_, *ParameterOf(combo));
        combos_[combo].Items = choices.Items;
        combos_[combo].Enabled = choices.Enabled;
    }
    for (EditorCombo combo :
         {EditorCombo::VideoSize, EditorCombo::VideoBitRate, EditorCombo::FrameRate,
          EditorCombo::VideoEncoder, EditorCombo::AudioBitRate, EditorCombo::SampleRate,
          EditorCombo::Channel, EditorCombo::Volume, EditorCombo::AudioEncoder})
        SelectCatalogDefault(combo);
    // Letter box is item 1 in both zoom item lists.
    combos_[EditorCombo::Zoom].Select(ZoomItem(profile::ZoomLetterBox));  // keeps the shape

    // A combo left with nothing to show (a profile without that list) keeps its stored keys.
    const auto storeShown = [&](EditorCombo combo) {
        const ComboState& state = combos_[combo];
        if (state.Index >= 0 || !state.Text.isEmpty())
            Store(combo);
    };
    storeShown(EditorCombo::VideoEncoder);
    // The frame size goes through the same exit check as a typed size, so an odd catalog default
    // is corrected with its message, and one that is no size is refused and left unwritten.
    LeaveFrameSize();
    for (EditorCombo combo : {EditorCombo::FrameRate, EditorCombo::VideoBitRate, EditorCombo::Zoom,
                              EditorCombo::AudioEncoder, EditorCombo::AudioBitRate,
                              EditorCombo::SampleRate, EditorCombo::Channel, EditorCombo::Volume})
        storeShown(combo);
}

}  // namespace kavel
