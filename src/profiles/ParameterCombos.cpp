/*
 * Maps the ten editor combos to their catalog parameters, object names and labels through one
 * table, and holds the rules the parameter editor applies: what a combo shows after a selection or
 * a typed text, which groups are enabled, whether a frame size stands, is corrected or is refused,
 * and how a keystroke is received. Nothing here reads or writes the settings file; combo state
 * passes in and out by reference. FillCatalogLists must fill the encoder lists before
 * ApplyGroupRule reads them to decide the enabling.
 */
#include "profiles/ParameterCombos.h"

#include "common/IniFile.h"

#include <QCoreApplication>

namespace kavel {

namespace {

// One row per combo; Parameter is empty for the zoom combo, whose items are fixed, and Label is
// only marked for translation here and is translated when read.
struct ComboInfo {
    EditorCombo Combo;
    std::optional<ProfileParameter> Parameter;
    const char* Name;
    const char* Label;
};

// InfoOf indexes this table by the enum's value, so the rows must stay in EditorCombo's order; a
// moved row would give a combo another combo's name, label and parameter.
const ComboInfo kCombos[] = {
    {EditorCombo::VideoSize, ProfileParameter::VideoSize, "cmbVideoSize",
     QT_TRANSLATE_NOOP("kavel::ParameterEditor", "Frame Size:")},
    {EditorCombo::VideoEncoder, ProfileParameter::VideoEncoder, "cmbVideoEncoder",
     QT_TRANSLATE_NOOP("kavel::ParameterEditor", "Encoder:")},
    {EditorCombo::VideoBitRate, ProfileParameter::VideoBitRate, "cmbVideoBitRate",
     QT_TRANSLATE_NOOP("kavel::ParameterEditor", "BitRate (Kbps):")},
    {EditorCombo::FrameRate, ProfileParameter::FrameRate, "cmbFrameRate",
     QT_TRANSLATE_NOOP("kavel::ParameterEditor", "FrameRate (Fps):")},
    {EditorCombo::Zoom, std::nullopt, "cmbZoom",
     QT_TRANSLATE_NOOP("kavel::ParameterEditor", "Zoom:")},
    {EditorCombo::SampleRate, ProfileParameter::SampleRate, "cmbSamplerate",
     QT_TRANSLATE_NOOP("kavel::ParameterEditor", "SampleRate (Hz):")},
    {EditorCombo::AudioEncoder, ProfileParameter::AudioEncoder, "cmbAudioEncoder",
     QT_TRANSLATE_NOOP("kavel::ParameterEditor", "Encoder:")},
    {EditorCombo::Channel, ProfileParameter::Channel, "cmbChannel",
     QT_TRANSLATE_NOOP("kavel::ParameterEditor", "Channel:")},
    {EditorCombo::Volume, ProfileParameter::Volume, "cmbVolume",
     QT_TRANSLATE_NOOP("kavel::ParameterEditor", "Volume:")},
    {EditorCombo::AudioBitRate, ProfileParameter::AudioBitRate, "cmbAudioBitRate",
     QT_TRANSLATE_NOOP("kavel::ParameterEditor", "BitRate (Kbps):")},
};

const ComboInfo& InfoOf(EditorCombo combo) {
    return kCombos[size_t(combo)];
}

// Truncates toward zero to an even number; 0 would be no size at all, so it becomes 2.
int EvenSide(int side) {
    // Example: 5 gives 4, and 1 gives 0, which becomes 2; a side is never rounded up.
    const int even = (side / 2) * 2;
    return even == 0 ? 2 : even;
}

bool IsDigit(QChar key) {
    return key >= QLatin1Char('0') && key <= QLatin1Char('9');
}

// Backspace arrives as the control character 0x08.
bool IsBackspace(QChar key) {
    return key == QChar(0x08);
}

}  // namespace

// The first five enum values, VideoSize through Zoom, form the video group.
bool IsVideoCombo(EditorCombo combo) {
    return size_t(combo) < 5;
}

bool IsEditableCombo(EditorCombo combo) {
    return combo == EditorCombo::VideoSize || combo == EditorCombo::VideoBitRate ||
           combo == EditorCombo::SampleRate || combo == EditorCombo::AudioBitRate;
}

std::optional<ProfileParameter> ParameterOf(EditorCombo combo) {
    return InfoOf(combo).Parameter;
}

// A linear search over the table; a parameter that no row carries falls back to the zoom combo.
EditorCombo ComboOf(ProfileParameter parameter) {
    for (const ComboInfo& info : kCombos) {
        if (info.Parameter == parameter)
            return info.Combo;
    }
    return EditorCombo::Zoom;
}

QString ComboName(EditorCombo combo) {
    return QString::fromLatin1(InfoOf(combo).Name);
}

QString ComboLabel(EditorCombo combo) {
    // The context must match the one the table marks with QT_TRANSLATE_NOOP, or no translation is
    // found.
    return QCoreApplication::translate("kavel::ParameterEditor", InfoOf(combo).Label);
}

QString ComboCaption(EditorCombo combo, const ComboState& state) {
    // Only the video bit rate changes its caption, and only while its text parses as a quality
    // such as "quality 23"; a plain "768" keeps "BitRate (Kbps):".
    if (combo == EditorCombo::VideoBitRate && ParseQualityText(state.Text).has_value())
        return QCoreApplication::translate("kavel::ParameterEditor", "Quality:");
    return ComboLabel(combo);
}

QString ComboAccessibleName(EditorCombo combo, const ComboState& state) {
    QString name = ComboCaption(combo, state);
    // "BitRate (Kbps):" becomes "BitRate (Kbps)"; a caption without a trailing colon is kept
    // whole.
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return name;
}

void ComboState::Select(int index) {
    // An index outside the list clears both the selection and the text, so Index -1 with an empty
    // Text means nothing is selected.
    Index = index >= 0 && index < Items.size() ? index : -1;
    Text = Index >= 0 ? Items[Index] : QString();
}

void ComboState::SetText(const QString& text) {
    Index = -1;
    // The first item that is equal when letter case is ignored gets selected, but Text keeps the
    // letters as typed: with an item "320x240", typing "320X240" selects it and still shows
    // "320X240".
    for (qsizetype i = 0; i < Items.size(); ++i) {
        if (Items[i].compare(text, Qt::CaseInsensitive) == 0) {
            Index = int(i);
            break;
        }
    }
    Text = text;
}

void FillCatalogLists(EditorCombos& combos, const ProfileCatalog& catalog, int code) {
    // Each catalog parameter fills the combo it maps to and clears that combo's selection and
    // text; the zoom combo has no parameter and keeps its items and state.
    for (ProfileParameter parameter : AllProfileParameters) {
        const ParameterChoices choices = catalog.Choices(code, parameter);
        ComboState& combo = combos[ComboOf(parameter)];
        combo.Items = choices.Items;
        combo.Enabled = choices.Enabled;
        combo.Index = -1;
        combo.Text.clear();
    }
}

void ApplyGroupRule(EditorCombos& combos) {
    // A group depends on its encoder list alone: the loop below overwrites the Enabled that
    // FillCatalogLists set from each list, so a combo whose own list offered no choices is still
    // enabled when its group's encoder list has items.
    combos.VideoGroupEnabled = !combos[EditorCombo::VideoEncoder].Items.isEmpty();
    combos.AudioGroupEnabled = !combos[EditorCombo::AudioEncoder].Items.isEmpty();
    for (EditorCombo combo : AllEditorCombos)
        combos[combo].Enabled =
            IsVideoCombo(combo) ? combos.VideoGroupEnabled : combos.AudioGroupEnabled;
}

FrameSizeCheck CheckFrameSize(const QString& text) {
    FrameSizeCheck check;
    // This runs first, so a text that contains the as-source phrase anywhere, in any letter case,
    // passes before the fit and WxH rules are tried.
    if (IsFrameSizeAsSource(text)) {
        check.Result = FrameSizeCheck::Outcome::AsSource;
        return check;
    }
    // A box to fit into is stored as it stands; the picture fitted into it is made even.
    if (IsFitFrameSize(text)) {
        // A fit box is never corrected: odd sides such as "fit 641x481" are Valid as they stand,
        // while a side of 0 makes the box Invalid.
        check.Result = ParseFitFrameSize(text) ? FrameSizeCheck::Outcome::Valid
                                               : FrameSizeCheck::Outcome::Invalid;
        check.Text = text;
        return check;
    }
    // The last "x" splits the sides, so "12x34x56" leaves "12x34" as the width, which fails the
    // whole-number test.
    const qsizetype x = text.lastIndexOf(QLatin1Char('x'));
    int width = 0;
    int height = 0;
    // A negative side passes the whole-number test but is no size: refused like a letter.
    if (x < 0 || !IniFile::ParseInteger(text.left(x), &width) ||
        !IniFile::ParseInteger(text.mid(x + 1), &height) || width < 0 || height < 0) {
        check.Result = FrameSizeCheck::Outcome::Invalid;
        return check;
    }
    // Example: "640x480" is Valid unchanged, while "641x0" is Corrected to "640x2".
    if (width % 2 == 0 && height % 2 == 0 && width != 0 && height != 0) {
        check.Result = FrameSizeCheck::Outcome::Valid;
        check.Text = text;
        return check;
    }
    check.Result = FrameSizeCheck::Outcome::Corrected;
    check.Text = QStringLiteral("%1x%2").arg(EvenSide(width)).arg(EvenSide(height));
    return check;
}

QString FrameSizeCorrectionMessage(const QString& corrected) {
    return QString(editor::FrameSizeOdd) + QLatin1Char('\n') + QString(editor::FrameSizeCorrect) +
           corrected;
}

KeyVerdict FilterKey(EditorCombo combo, QChar key, const QString& text) {
    // Keys typed into a drop-down combo, and control keys such as Enter or Tab, are not filtered;
    // Backspace falls through and is accepted by both branches below.
    if (!IsEditableCombo(combo) || (key.category() == QChar::Other_Control && !IsBackspace(key)))
        return KeyVerdict::Accept;
    if (combo == EditorCombo::VideoSize) {
        // An empty frame size takes any first character; after that, digits and Backspace always
        // pass.
        if (text.isEmpty() || IsBackspace(key) || IsDigit(key))
            return KeyVerdict::Accept;
        // "fit " may be typed in front of a size.
        if (profile::FitPrefix.startsWith(text + key, Qt::CaseInsensitive))
            return KeyVerdict::Accept;
        // A single "x" separates the sides; a second one beeps.
        if (key == QLatin1Char('x') && !text.contains(QLatin1Char('x')))
            return KeyVerdict::Accept;
        return KeyVerdict::Beep;
    }
    // From the keyboard the three rates take digits only; any other character gets the Numerical
    // verdict, for which the caller shows the enter-numerical message.
    return IsBackspace(key) || IsDigit(key) ? KeyVerdict::Accept : KeyVerdict::Numerical;
}

bool AcceptsRateText(EditorCombo combo, const QString& text) {
    const std::optional<ProfileParameter> parameter = ParameterOf(combo);
    // The zoom combo has no parameter and always passes; for the other combos the catalog's
    // per-parameter rule decides.
    return !parameter || AcceptsParameterText(*parameter, text);
}

QString RateInvalidMessage(EditorCombo combo) {
    // Any combo other than the three rates gets the frame-size message.
    switch (combo) {
        case EditorCombo::VideoBitRate:
            return editor::VideoBitRateInvalid;
        case EditorCombo::SampleRate:
            return editor::SampleRateInvalid;
        case EditorCombo::AudioBitRate:
            return editor::AudioBitRateInvalid;
        default:
            return editor::FrameSizeInvalid;
    }
}

}  // namespace kavel
