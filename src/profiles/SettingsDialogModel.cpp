/*
 * Model behind the profile settings dialog: it keeps the profile picker, one state per combo and
 * an HDR choice, and reads the settings file and the read-only catalog. Show fills the picker and
 * loads the combos with the stored texts; choosing another profile reloads them from stored
 * indexes only. Edits arrive through SelectItem and EditText, LeaveField checks a typed rate or
 * size, and Defaults selects the catalog choices. Ok writes everything back into the profile's
 * section. The HDR choice depends on the video encoder combo, so OfferHdr reruns whenever that
 * combo or the whole set of combos changes.
 */
#include "profiles/SettingsDialogModel.h"

#include "common/Prompter.h"

namespace kavel {

namespace {

// What the dialog shows for a typed value that was never stored.
const QString kDialogShownVideoSize = QStringLiteral("320x240");
const QString kDialogShownVideoBitRate = QStringLiteral("800");
const QString kDialogShownFrameRate = QStringLiteral("25");
const QString kDialogShownSampleRate = QStringLiteral("44100");
const QString kDialogShownAudioBitRate = QStringLiteral("96");

// Shown refers to one of the namespace-scope strings above, which live as long as the program, so
// the reference stays valid.
struct TextValue {
    EditorCombo Combo;
    const QString& Shown;
};

// The combos whose stored value text may differ from their item; LoadCombos gives them the full
// text logic, while those in kIndexOnly take their index alone.
const TextValue kTextValues[] = {
    {EditorCombo::VideoSize, kDialogShownVideoSize},
    {EditorCombo::VideoBitRate, kDialogShownVideoBitRate},
    {EditorCombo::FrameRate, kDialogShownFrameRate},
    {EditorCombo::SampleRate, kDialogShownSampleRate},
    {EditorCombo::AudioBitRate, kDialogShownAudioBitRate},
};

constexpr EditorCombo kIndexOnly[] = {EditorCombo::VideoEncoder, EditorCombo::Channel,
                                      EditorCombo::Volume, EditorCombo::AudioEncoder};

// The order Ok writes the index keys in.
constexpr EditorCombo kIndexOrder[] = {
    EditorCombo::VideoSize, EditorCombo::VideoBitRate, EditorCombo::VideoEncoder,
    EditorCombo::FrameRate, EditorCombo::SampleRate,   EditorCombo::AudioBitRate,
    EditorCombo::Channel,   EditorCombo::Volume,       EditorCombo::AudioEncoder,
};

// A combo with no item and no text counts as blank, and Ok writes neither of its keys.
bool ShowsSomething(const ComboState& state) {
    return state.Index >= 0 || !state.Text.isEmpty();
}

}  // namespace

SettingsDialogModel::SettingsDialogModel(const QString& settingsPath, const QString& catalogPath,
                                         Prompter& prompter, QString title)
    : settings_(settingsPath),
      catalog_(catalogPath),
      prompter_(prompter),
      title_(std::move(title)) {}

// The picker must be filled and set to the stored profile before LoadCombos reads its current
// code.
void SettingsDialogModel::Show() {
    picker_.Fill(settings_.Ini());
    picker_.LoadCurrent(settings_);
    LoadCombos(StoredTexts::Shown);
}

// True only when the line names a different profile; a refused line or the same profile again
// keeps the combos, unsaved edits included.
bool SettingsDialogModel::ChooseProfile(int line) {
    const QString before = picker_.CurrentFormatName();
    if (!picker_.Choose(line))
        return false;
    if (picker_.CurrentFormatName() == before)
        return false;
    ReloadCombos();
    return true;
}

void SettingsDialogModel::ReloadCombos() {
    LoadCombos(StoredTexts::Ignored);
}

void SettingsDialogModel::LoadCombos(StoredTexts texts) {
    const int code = picker_.CurrentCode();
    const QString section = ProfileSection(code);
    const IniFile& ini = settings_.Ini();
    // Lists are refilled from the catalog on every load, so the Select calls below index into this
    // profile's items.
    FillCatalogLists(combos_, catalog_, code);
    ComboState& zoom = combos_[EditorCombo::Zoom];
    zoom.Items = editor::InitialZoomItems();
    zoom.Enabled = true;

    if (!ini.SectionExists(section)) {
        // Never stored: the profile converts with the catalog defaults (the run stores them
        // first), so those are what the dialog shows.
        Defaults();
        ApplyGroupRule(combos_);
        LoadHdr();
        return;
    }

    for (const TextValue& value : kTextValues) {
        ComboState& state = combos_[value.Combo];
        const ParameterKeys& keys = KeysOf(*ParameterOf(value.Combo));
        // A missing index key reads as 0, the first item.
        const int index = ini.ReadInteger(section, keys.Index, 0);
        if (texts == StoredTexts::Ignored) {
            // Only the stored item: a typed text stays stored but shows nothing here, and a
            // combo that shows nothing leaves its keys alone at Ok.
            state.Select(index);
            continue;
        }
        if (!state.Enabled)
            continue;  // a "null" list: nothing to show
        if (index >= 0) {
            state.Select(index);
            // The main window's frame-size check stores index 0 beside a typed size: the stored
            // text is what converts, so it wins over an item that differs from it.
            if (IsEditableCombo(value.Combo) && ini.ValueExists(section, keys.Value)) {
                const QString stored = ini.ReadString(section, keys.Value, QString());
                // Case is ignored, so a stored text differing from the item only in letter case
                // does not replace it.
                if (stored.compare(state.Text, Qt::CaseInsensitive) != 0)
                    state.SetText(stored);
            }
        } else {
            // A negative index marks a typed text: the stored value is shown, or the fallback (800
            // for the video bit rate) when the value key is absent.
            state.SetText(ini.ReadString(section, keys.Value, value.Shown));
        }
        if (!IsEditableCombo(value.Combo) && state.Index < 0)
            state.Text.clear();  // a drop-down list shows only its items
    }
    // Encoders, channel and volume have no typed text; each takes its stored index, 0 when absent.
    for (EditorCombo combo : kIndexOnly)
        combos_[combo].Select(ini.ReadInteger(section, KeysOf(*ParameterOf(combo)).Index, 0));
    // Without a stored zoom the letter-box item is shown; a text ZoomItem does not know gives -1.
    zoom.Select(ZoomItem(ini.ReadString(section, profile::paraZoom, profile::ZoomLetterBox)));
    ApplyGroupRule(combos_);
    LoadHdr();
}

void SettingsDialogModel::LoadHdr() {
    hdr_.Items = {profile::HdrKeep, profile::HdrToSdr};
    // Anything but "convert to SDR" keeps, as the run reads it.
    const QString stored = settings_.Ini().ReadString(ProfileSection(picker_.CurrentCode()),
                                                      profile::paraHdr, profile::HdrKeep);
    // Letter case is ignored, so "Convert to SDR" also selects item 1; any other text selects
    // keep.
    hdr_.Select(stored.compare(profile::HdrToSdr, Qt::CaseInsensitive) == 0 ? 1 : 0);
    // Recomputed after the selection, since whether the choice is offered depends on the encoder
    // now shown.
    OfferHdr();
}

void SettingsDialogModel::OfferHdr() {
    const std::optional<QString> encoder =
        VideoEncoderName(combos_[EditorCombo::VideoEncoder].Text);
    // Offered only while the video group is usable, the encoder text maps to an engine name, and
    // that encoder in this profile supports it; an unmapped name disables it.
    hdr_.Enabled =
        combos_.VideoGroupEnabled && encoder && OffersHdrChoice(picker_.CurrentCode(), *encoder);
}

void SettingsDialogModel::SelectHdr(int index) {
    // Ignored while the choice is not offered, or for an index outside the two items.
    if (hdr_.Enabled && index >= 0 && index < hdr_.Items.size())
        hdr_.Select(index);
}

void SettingsDialogModel::SelectItem(EditorCombo combo, int index) {
    combos_[combo].Select(index);
    // A new video encoder can switch HDR availability, for example moving from HEVC to H.264 in
    // the same profile.
    if (combo == EditorCombo::VideoEncoder)
        OfferHdr();
}

void SettingsDialogModel::EditText(EditorCombo combo, const QString& text) {
    if (IsEditableCombo(combo))
        combos_[combo].SetText(text);
}

namespace {

// False when the text was refused or corrected.
bool CheckField(EditorCombos& combos, EditorCombo combo, Prompter& prompter, const QString& title) {
    ComboState& state = combos[combo];
    // Drop-down combos and disabled ones always pass.
    if (!IsEditableCombo(combo) || !state.Enabled)
        return true;
    if (combo == EditorCombo::VideoSize) {
        const FrameSizeCheck check = CheckFrameSize(state.Text);
        // A correctable size is replaced by its corrected text and reported, and false tells the
        // caller the text changed.
        if (check.Result == FrameSizeCheck::Outcome::Corrected) {
            prompter.ShowMessage(editor::InputErrorCaption, FrameSizeCorrectionMessage(check.Text));
            state.SetText(check.Text);
            return false;
        }
        // Only Invalid falls through to the shared error below.
        if (check.Result != FrameSizeCheck::Outcome::Invalid)
            return true;
    } else if (AcceptsRateText(combo, state.Text)) {
        return true;
    }
    prompter.ShowMessage(title, RateInvalidMessage(combo));
    // The combo moves to item 1 when the list has at least two items; otherwise the refused text
    // stays.
    if (state.Items.size() > 1)
        state.Select(1);
    return false;
}

}  // namespace

bool SettingsDialogModel::LeaveField(EditorCombo combo) {
    return CheckField(combos_, combo, prompter_, title_);
}

// Only selects; nothing reaches the settings file until Ok.
void SettingsDialogModel::Defaults() {
    const int code = picker_.CurrentCode();
    for (ProfileParameter parameter : AllProfileParameters)
        combos_[ComboOf(parameter)].Select(catalog_.DefaultIndex(code, parameter));
    // The dialog's default zoom is letter box, not the "full" that RestoreDefaults stores.
    combos_[EditorCombo::Zoom].Select(ZoomItem(profile::ZoomLetterBox));  // keeps the shape
    hdr_.Select(0);  // keep, as today's devices show HDR
    OfferHdr();
}

// Writes key by key: the description, then every index key, then value keys in video-then-audio
// order with the H.264 extras right after the video encoder, then HDR and the picker state.
void SettingsDialogModel::Ok() {
    const int code = picker_.CurrentCode();
    const QString section = ProfileSection(code);
    IniFile& ini = settings_.Ini();
    const auto state = [&](EditorCombo combo) -> const ComboState& { return combos_[combo]; };

    // Written even when every combo is blank.
    ini.WriteString(section, profile::Description, picker_.CurrentFormatName());
    for (EditorCombo combo : kIndexOrder) {
        if (ShowsSomething(state(combo)))
            ini.WriteInteger(section, KeysOf(*ParameterOf(combo)).Index, state(combo).Index);
    }
    const auto writeText = [&](EditorCombo combo) {
        if (ShowsSomething(state(combo)))
            ini.WriteString(section, KeysOf(*ParameterOf(combo)).Value, state(combo).Text);
    };
    // Writes only when the text maps; an unknown display name leaves the stored value as it was,
    // although its index key was already written above.
    const auto writeMapped = [&](EditorCombo combo, std::optional<QString> value) {
        if (ShowsSomething(state(combo)) && value)
            ini.WriteString(section, KeysOf(*ParameterOf(combo)).Value, *value);
    };
    writeText(EditorCombo::VideoSize);
    writeText(EditorCombo::VideoBitRate);
    writeText(EditorCombo::FrameRate);
    // Zoom has no index key; only items 0 to 2 give a value, so item 3 or no item leaves paraZoom
    // unchanged.
    if (const std::optional<QString> zoom = ZoomValue(state(EditorCombo::Zoom).Index))
        ini.WriteString(section, profile::paraZoom, *zoom);
    const QString videoEncoder = state(EditorCombo::VideoEncoder).Text;
    writeMapped(EditorCombo::VideoEncoder, VideoEncoderName(videoEncoder));
    // CopyH264Extras may throw InvalidIntegerError, leaving earlier keys written and skipping the
    // audio keys, HDR and the picker state.
    if (IsH264Choice(videoEncoder))
        CopyH264Extras(ini, catalog_, code);
    writeText(EditorCombo::SampleRate);
    writeText(EditorCombo::AudioBitRate);
    writeMapped(EditorCombo::Channel, ChannelValue(state(EditorCombo::Channel).Text));
    writeMapped(EditorCombo::Volume, VolumeValue(state(EditorCombo::Volume).Text));
    writeMapped(EditorCombo::AudioEncoder, AudioEncoderName(state(EditorCombo::AudioEncoder).Text));
    // Written only while the choice is offered, so a profile without it keeps any stored paraHdr.
    if (hdr_.Enabled && hdr_.Index >= 0)
        ini.WriteString(section, profile::paraHdr, hdr_.Text);

    // The picker's collapsed families and current profile are saved last, after every profile key.
    picker_.SaveCollapsedStates(ini);
    picker_.StoreCurrent(settings_);
}

}  // namespace kavel
