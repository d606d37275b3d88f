/*
 * Reads the profile catalog, an IniFile with one section per profile code, and turns its comma
 * lists into combo choices, its index keys into default selections and its extra keys into H.264
 * settings. It also holds the text rules the editor shares: as-source and fit sizes, quality texts
 * and number checks, plus the tables that map a displayed encoder, channel, volume or zoom item to
 * the value stored for the converter. KeysOf links each parameter to its list, index and value
 * keys. The Append helpers gather keys into one entry list, and StoreGathered writes that list to
 * the settings section in a single write, even the part gathered before an InvalidIntegerError.
 */
#include "profiles/ProfileCatalog.h"

#include <QRegularExpression>

#include <span>

namespace kavel {

namespace {

// Display is the item text as the catalog lists it; Engine is the name or value stored for the
// converter.
struct NamePair {
    const char* Display;
    const char* Engine;
};

// Display names in lower case. The other video names the engine knows map to themselves.
constexpr NamePair kVideoEncoders[] = {
    {"mpeg-4", "mpeg4"}, {"xvid", "libxvid"},   {"h264", "libx264"},
    {"hevc", "libx265"}, {"vp9", "libvpx-vp9"}, {"av1", "libsvtav1"},
};

// These are stored as the lower-cased display text itself.
constexpr const char* kSameNameVideoEncoders[] = {
    "3gp",     "3g2",       "mov",       "wmv1",       "wmv2",       "wmv3",  "flv",   "swf",
    "msmpeg4", "msmpeg4v1", "msmpeg4v2", "mpeg1video", "mpeg2video", "h263",  "h263p", "rawvideo",
    "rv10",    "rv20",      "dvvideo",   "huffyuv",    "ljpeg",      "mjpeg", "svq1",  "zlib",
};

// "pcm_mulaw " carries its trailing blank: that is how the item is written in the catalog.
constexpr NamePair kAudioEncoders[] = {
    {"mp3", "libmp3lame"},
    {"ogg", "vorbis"},
    {"mp2", "mp2"},
    {"aac", "libfaac"},
    {"ac-3", "ac3"},
    {"flac", "libflac"},
    {"amr_nb", "libopencore_amrnb"},
    {"pcm_s16", "pcm_s16le"},
    {"pcm_u16", "pcm_u16le"},
    {"pcm_alaw", "pcm_alaw"},
    {"pcm_mulaw ", "pcm_mulaw"},
    {"adpcm_ms", "adpcm_ms"},
    {"adpcm_ima_wav", "adpcm_ima_wav"},
    {"wma1", "wmav1"},
    {"wma2", "wmav2"},
    {"opus", "libopus"},
};

// These are matched case-sensitively, unlike the encoder names; "as source" is stored unchanged.
constexpr NamePair kChannels[] = {
    {"as source", "as source"},
    {"mono 1 channel", "1"},
    {"stereo 2 channels", "2"},
};

// The volumes the engine scales by: percent * 256 / 100.
constexpr int kVolumePercents[] = {25, 50, 75, 100, 125, 150, 175, 200, 250, 300, 350, 400};

// Comparison is exact and the first match wins; callers lower-case the text first wherever letter
// case should not matter.
std::optional<QString> Lookup(const QString& text, std::span<const NamePair> table) {
    for (const NamePair& pair : table) {
        if (text == QLatin1String(pair.Display))
            return QString::fromLatin1(pair.Engine);
    }
    return std::nullopt;
}

const std::array<ParameterKeys, 9>& KeyTable() {
    using namespace profile;
    // KeysOf indexes this table by the ProfileParameter value, so the rows follow that enum's
    // order. Each row holds the catalog list key, the index key, the value key, and whether an
    // empty list offers nothing. That flag is true for the video encoder and every audio
    // parameter, so an empty list disables them, while an empty size, bit-rate or frame-rate list
    // leaves the combo enabled with no items.
    static const std::array<ParameterKeys, 9> table = {{
        {VideoSize, iVideoSize, paraVideoSize, false},
        {VideoBitRate, iVideoBitRate, paraVideoBitRate, false},
        {FrameRate, iFrameRate, paraFrameRate, false},
        {VideoEncoder, iVideoEncoder, paraVideoEncoder, true},
        {AudioBitRate, iAudioBitRate, paraAudioBitRate, true},
        {SampleRate, iSampleRate, paraSampleRate, true},
        {AudioEncoder, iAudioEncoder, paraAudioEncoder, true},
        {Channel, iChannel, paraChannel, true},
        {Volume, iVolume, paraVolume, true},
    }};
    return table;
}

// The mapped value of a choice, or std::nullopt when the value key keeps what it holds.
std::optional<QString> ValueToStore(ProfileParameter parameter, const QString& text) {
    switch (parameter) {
        case ProfileParameter::VideoEncoder:
            return VideoEncoderName(text);
        case ProfileParameter::AudioEncoder:
            return AudioEncoderName(text);
        case ProfileParameter::Channel:
            return ChannelValue(text);
        case ProfileParameter::Volume:
            return VolumeValue(text);
        default:
            // Sizes, rates and frame rates are stored exactly as shown.
            return text;
    }
}

struct H264Extra {
    const QString& Key;
    int Minimum;  // copied when the integer value is at least this
};

}  // namespace

const ParameterKeys& KeysOf(ProfileParameter parameter) {
    return KeyTable()[size_t(parameter)];
}

InvalidIntegerError::InvalidIntegerError(const QString& text)
    : std::runtime_error(
          QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString()) {}

QString ProfileSection(int code) {
    return profile::SectionPrefix + QString::number(code);
}

QStringList SplitList(const QString& value) {
    QStringList items;
    QString item;
    // Splits on every comma without trimming and keeps empty items: "a,,b" gives three items, "a,"
    // ends with an empty item, and a text without commas gives one item.
    for (const QChar c : value) {
        if (c == QLatin1Char(',')) {
            items.append(item);
            item.clear();
        } else {
            item.append(c);
        }
    }
    items.append(item);
    return items;
}

QString ProfileCatalog::ListValue(int code, ProfileParameter parameter) const {
    return ini_.ReadString(ProfileSection(code), KeysOf(parameter).List, profile::NoChoices);
}

ParameterChoices ProfileCatalog::Choices(int code, ProfileParameter parameter) const {
    const QString value = ListValue(code, parameter);
    ParameterChoices choices;
    // NoChoices, which is also what a missing key reads as, gives no items and a disabled combo.
    if (value == profile::NoChoices)
        return choices;
    // An empty list offers no items; whether the combo is still enabled depends on the parameter's
    // EmptyOffersNone flag.
    if (value.isEmpty()) {
        choices.Enabled = !KeysOf(parameter).EmptyOffersNone;
        return choices;
    }
    choices.Items = SplitList(value);
    choices.Enabled = true;
    return choices;
}

ProfileChoices ProfileCatalog::AllChoices(int code) const {
    ProfileChoices all;
    for (ProfileParameter parameter : AllProfileParameters)
        all.Lists[size_t(parameter)] = Choices(code, parameter);
    return all;
}

int ProfileCatalog::DefaultIndex(int code, ProfileParameter parameter) const {
    // This is the catalog's default item number, 0 when the key is missing; it is not
    // range-checked here.
    return ini_.ReadInteger(ProfileSection(code), KeysOf(parameter).Index, 0);
}

QString ProfileCatalog::Format(int code) const {
    return ini_.ReadString(ProfileSection(code), profile::Format, profile::DefaultFormat);
}

QString ProfileCatalog::FileExt(int code) const {
    return ini_.ReadString(ProfileSection(code), profile::FileExt, profile::DefaultFileExt);
}

QString ProfileCatalog::H264Extra(int code, const QString& key) const {
    return ini_.ReadString(ProfileSection(code), key, QString());
}

bool IsAsSource(const QString& text) {
    return text == profile::AsSource;
}

bool IsFrameSizeAsSource(const QString& text) {
    // The text is lower-cased and searched anywhere, so "Fit As Source" also counts; IsAsSource
    // above needs the exact text.
    return text.toLower().contains(profile::AsSource);
}

bool IsFitFrameSize(const QString& text) {
    return text.startsWith(profile::FitPrefix, Qt::CaseInsensitive);
}

// Example: "fit 640x480" gives 640 by 480. The first "x" splits the sides, and they need not be
// even but must be above 0, so "fit 0x480" or "fit 640" gives nothing.
std::optional<FitBox> ParseFitFrameSize(const QString& text) {
    if (!IsFitFrameSize(text))
        return std::nullopt;
    const QString box = text.mid(profile::FitPrefix.size());
    const qsizetype x = box.indexOf(QLatin1Char('x'));
    FitBox fit;
    if (x < 0 || !IniFile::ParseInteger(box.left(x), &fit.Width) ||
        !IniFile::ParseInteger(box.mid(x + 1), &fit.Height) || fit.Width <= 0 || fit.Height <= 0)
        return std::nullopt;
    return fit;
}

bool IsIntegerText(const QString& text) {
    int value = 0;
    return IniFile::ParseInteger(text, &value);
}

bool IsNumberText(const QString& text) {
    // Accepts "96", "-1.5", ".5" and "5.", but not "", "." or "1e3".
    static const QRegularExpression decimal(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    return decimal.match(text).hasMatch();
}

std::optional<int> ParseQualityText(const QString& text) {
    static const QRegularExpression quality(QStringLiteral("^quality ([0-9]{1,2})( \\(.*\\))?$"),
                                            QRegularExpression::CaseInsensitiveOption);
    // The text is trimmed and letter case is ignored; it needs one or two digits and may end in a
    // space and a bracketed note. "quality 23 (balanced)" gives 23 and "Quality 7" gives 7, while
    // "quality 64" and "quality 123" give nothing.
    const QRegularExpressionMatch match = quality.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const int level = match.captured(1).toInt();
    if (level > 63)
        return std::nullopt;
    return level;
}

bool AcceptsParameterText(ProfileParameter parameter, const QString& text) {
    switch (parameter) {
        case ProfileParameter::VideoBitRate:
            // The video bit rate also takes a constant-quality text; the audio bit rate takes
            // decimals, but the sample rate takes whole numbers only; every other parameter
            // accepts any text.
            return IsIntegerText(text) || IsAsSource(text) || ParseQualityText(text).has_value();
        case ProfileParameter::SampleRate:
            return IsIntegerText(text) || IsAsSource(text);
        case ProfileParameter::AudioBitRate:
            return IsNumberText(text) || IsAsSource(text);
        default:
            return true;
    }
}

std::optional<QString> VideoEncoderName(const QString& displayName) {
    // The name is lower-cased before the lookup, so "H264" maps to "libx264" and "MPEG2VIDEO" to
    // "mpeg2video"; an unknown name gives nothing, and the value key then keeps what it holds.
    const QString lower = displayName.toLower();
    if (auto mapped = Lookup(lower, kVideoEncoders))
        return mapped;
    for (const char* name : kSameNameVideoEncoders) {
        if (lower == QLatin1String(name))
            return lower;
    }
    return std::nullopt;
}

bool OffersHdrChoice(int code, const QString& encoder) {
    constexpr int kTodayFamily = 6;
    // The family is the hundreds digit of the code, so 612 is family 6; the encoder compared here
    // is the engine name, not the display name.
    return code / 100 == kTodayFamily &&
           (encoder == QLatin1String("libx265") || encoder == QLatin1String("libvpx-vp9") ||
            encoder == QLatin1String("libsvtav1"));
}

std::optional<QString> AudioEncoderName(const QString& displayName) {
    return Lookup(displayName.toLower(), kAudioEncoders);
}

std::optional<QString> ChannelValue(const QString& item) {
    // There is no lower-casing: the item must match the table exactly.
    return Lookup(item, kChannels);
}

std::optional<QString> VolumeValue(const QString& item) {
    // The last character is the "%" sign. A text without a whole number before it (such as
    // the empty text of a combo with nothing selected) stores nothing.
    int percent = 0;
    if (!IniFile::ParseInteger(item.left(item.size() - 1), &percent))
        return std::nullopt;
    // "125%" gives 125*256/100 = 320 and "25%" gives 64; a percent that is not in the list, such
    // as 110, stores nothing.
    for (int known : kVolumePercents) {
        if (percent == known)
            return QString::number(percent * 256 / 100);
    }
    return std::nullopt;
}

bool IsH264Choice(const QString& displayName) {
    return displayName.toLower() == profile::H264Choice;
}

std::optional<QString> ZoomValue(int item) {
    // Only the three items both zoom lists offer have a value; ZoomItem also knows the centre
    // value as item 3, which has no value here.
    switch (item) {
        case 0:
            return profile::ZoomFull;
        case 1:
            return profile::ZoomLetterBox;
        case 2:
            return profile::ZoomPanScan;
        default:
            return std::nullopt;
    }
}

int ZoomItem(const QString& stored) {
    if (stored == profile::ZoomFull)
        return 0;
    if (stored == profile::ZoomLetterBox)
        return 1;
    if (stored == profile::ZoomPanScan)
        return 2;
    if (stored == profile::ZoomCenter)
        return 3;
    return -1;
}

namespace {

// The entries StoreParameter, CopyH264Extras and RestoreDefaults store, gathered so that they
// reach the file in one write. An InvalidIntegerError leaves what was gathered before it in
// entries, so that the caller can still store that part.
void AppendH264Extras(IniEntries& entries, const ProfileCatalog& catalog, int code) {
    const QString bitExact = catalog.H264Extra(code, profile::paraBitExact);
    // Copied only when it reads "true" in any letter case, and then stored as written.
    if (!bitExact.isEmpty() && bitExact.toLower() == QLatin1String("true"))
        entries.append({profile::paraBitExact, bitExact});

    // Each number is copied when it is at least its Minimum, so 0 or below leaves the key out,
    // except for the coder, where 0 is kept: a maximum bit rate of "0" is skipped, while a coder
    // of "0" is copied.
    const H264Extra numbers[] = {
        {profile::paraMaxBitrate, 1}, {profile::paraBufferSize, 1}, {profile::paraLevel, 1},
        {profile::paraQscale, 1},     {profile::paraGop, 1},        {profile::paraCoder, 0},
    };
    for (const H264Extra& extra : numbers) {
        const QString text = catalog.H264Extra(code, extra.Key);
        if (text.isEmpty())
            continue;
        int value = 0;
        // A text that is no integer ends the loop with an exception; the entries appended before
        // it stay in the list.
        if (!IniFile::ParseInteger(text, &value))
            throw InvalidIntegerError(text);
        if (value >= extra.Minimum)
            entries.append({extra.Key, text});
    }
}

void AppendParameter(IniEntries& entries, const ProfileCatalog& catalog, int code,
                     ProfileParameter parameter, int index, const QString& text) {
    const ParameterKeys& keys = KeysOf(parameter);
    // The index key is always appended, even as -1 for a typed text.
    entries.append({keys.Index, QString::number(index)});
    if (const std::optional<QString> value = ValueToStore(parameter, text))
        entries.append({keys.Value, *value});
    // The H.264 extras follow the encoder only when its display name is the H.264 choice, in any
    // letter case.
    if (parameter == ProfileParameter::VideoEncoder && IsH264Choice(text))
        AppendH264Extras(entries, catalog, code);
}

void AppendDefaults(IniEntries& entries, const ProfileCatalog& catalog, int code) {
    const ProfileChoices choices = catalog.AllChoices(code);
    const auto appendDefault = [&](ProfileParameter parameter) {
        const QStringList& items = choices[parameter].Items;
        const int index = catalog.DefaultIndex(code, parameter);
        // When the default index lies outside the list, including an empty list, nothing is stored
        // for that parameter.
        if (index < 0 || index >= items.size())
            return;
        // A default item that fails its text rule, such as a bit-rate item that is no number, is
        // skipped as well.
        if (!AcceptsParameterText(parameter, items[index]))
            return;
        AppendParameter(entries, catalog, code, parameter, index, items[index]);
    };

    // The entry list keeps this order, with the video keys first; zoom is always set to letter
    // box, whatever the profile offers.
    appendDefault(ProfileParameter::VideoEncoder);
    appendDefault(ProfileParameter::VideoSize);
    appendDefault(ProfileParameter::FrameRate);
    appendDefault(ProfileParameter::VideoBitRate);
    entries.append({profile::paraZoom, profile::ZoomLetterBox});
    appendDefault(ProfileParameter::AudioEncoder);
    appendDefault(ProfileParameter::AudioBitRate);
    appendDefault(ProfileParameter::SampleRate);
    appendDefault(ProfileParameter::Channel);
    appendDefault(ProfileParameter::Volume);
}

// Gathers with append and stores the result in one write, also the part gathered before an
// InvalidIntegerError, which is then passed on.
template <typename Append>
void StoreGathered(IniFile& settings, int code, Append append) {
    IniEntries entries;
    try {
        append(entries);
    } catch (const InvalidIntegerError&) {
        // When nothing was gathered before the exception, nothing is written; otherwise the
        // gathered part is written and then the exception is rethrown.
        if (!entries.isEmpty())
            settings.WriteStrings(ProfileSection(code), entries);
        throw;
    }
    if (!entries.isEmpty())
        settings.WriteStrings(ProfileSection(code), entries);
}

}  // namespace

void StoreParameter(IniFile& settings, const ProfileCatalog& catalog, int code,
                    ProfileParameter parameter, int index, const QString& text) {
    StoreGathered(settings, code, [&](IniEntries& entries) {
        AppendParameter(entries, catalog, code, parameter, index, text);
    });
}

void CopyH264Extras(IniFile& settings, const ProfileCatalog& catalog, int code) {
    StoreGathered(settings, code,
                  [&](IniEntries& entries) { AppendH264Extras(entries, catalog, code); });
}

void RestoreDefaults(IniFile& settings, const ProfileCatalog& catalog, int code) {
    StoreGathered(settings, code,
                  [&](IniEntries& entries) { AppendDefaults(entries, catalog, code); });
}

// Gathers the entries without writing them; an InvalidIntegerError propagates, and the partly
// gathered list is not returned.
IniEntries ProfileDefaults(const ProfileCatalog& catalog, int code) {
    IniEntries entries;
    AppendDefaults(entries, catalog, code);
    return entries;
}

}  // namespace kavel
