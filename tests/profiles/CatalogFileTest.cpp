/*
 * Checks the profile table and the catalog INI file against each other and against the linked
 * FFmpeg. Every profile code must have a section with list and index keys for each parameter,
 * every list item must be a value its parameter can take, every default must index into its list,
 * and every file extension must match its display name. The helpers map stored encoder names to
 * the ones the engine opens and parse WxH sizes so that the items can be checked. Two tests pin
 * down the current video profiles and the limits of the Apple device families.
 */
#include "profiles/ProfileCatalog.h"
#include "profiles/ProfileTable.h"
#include "profiles/QtPrinters.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <QSet>

using namespace kavel;

namespace {

// KAVEL_SOURCE_DIR comes from the build, so the file is read from the source tree, not from an
// installed copy.
const QString kCatalogFile = QStringLiteral(KAVEL_SOURCE_DIR "/data/kaveliphoneformat.ini");

// Codes come in family order, then in position order within each family.
std::vector<int> AllCodes() {
    std::vector<int> codes;
    for (const ProfileFamily& family : ProfileFamilies()) {
        for (const ProfileEntry& profile : family.Profiles) codes.push_back(profile.Code);
    }
    return codes;
}

// The encoder the engine opens for a stored name: this FFmpeg lacks the old AAC and FLAC
// wrappers, and its native Vorbis encoder is experimental.
QString EngineEncoder(const QString& stored) {
    if (stored == "libfaac")
        return "aac";
    if (stored == "libflac")
        return "flac";
    if (stored == "vorbis")
        return "libvorbis";
    return stored;
}

bool EncoderExists(const QString& name) {
    // Null when this FFmpeg build has no encoder by that name.
    return avcodec_find_encoder_by_name(name.toLatin1().constData()) != nullptr;
}

struct FrameSize {
    int Width = 0;
    int Height = 0;
};

// "1280x720" gives {1280, 720}. Text without exactly one 'x', such as "as source", gives nullopt.
std::optional<FrameSize> ParseSize(const QString& text) {
    const QStringList parts = text.split('x');
    FrameSize size;
    if (parts.size() != 2 || !IniFile::ParseInteger(parts[0], &size.Width) ||
        !IniFile::ParseInteger(parts[1], &size.Height))
        return std::nullopt;
    return size;
}

// Whether a list item is a value its parameter can carry.
bool WellFormed(ProfileParameter parameter, const QString& item) {
    // "as source" counts only for sizes and rates; encoders, channels and volumes are judged by
    // their own parsers.
    const bool asSource = IsAsSource(item);
    switch (parameter) {
        case ProfileParameter::VideoSize: {
            if (asSource)
                return true;
            if (IsFitFrameSize(item)) {
                const std::optional<FitBox> box = ParseFitFrameSize(item);
                // Both sides must be even, so "fit 854x480" passes and "fit 855x480" would not.
                return box && box->Width % 2 == 0 && box->Height % 2 == 0;
            }
            const std::optional<FrameSize> size = ParseSize(item);
            return size && size->Width > 0 && size->Height > 0 && size->Width % 2 == 0 &&
                   size->Height % 2 == 0;
        }
        case ProfileParameter::VideoBitRate:
            // Either a positive whole number, or a quality text such as "quality 23 (balanced)".
            return asSource || (IsIntegerText(item) && item.toInt() > 0) ||
                   ParseQualityText(item).has_value();
        case ProfileParameter::SampleRate:
            return asSource || (IsIntegerText(item) && item.toInt() > 0);
        case ProfileParameter::FrameRate:
        case ProfileParameter::AudioBitRate:
            // These may be fractional, such as 29.97.
            return asSource || (IsNumberText(item) && item.toDouble() > 0);
        case ProfileParameter::VideoEncoder: {
            const std::optional<QString> name = VideoEncoderName(item);
            // The item must name an encoder, and that encoder, after renaming, must exist in the
            // linked FFmpeg.
            return name && EncoderExists(EngineEncoder(*name));
        }
        case ProfileParameter::AudioEncoder: {
            const std::optional<QString> name = AudioEncoderName(item);
            return name && EncoderExists(EngineEncoder(*name));
        }
        case ProfileParameter::Channel:
            return ChannelValue(item).has_value();
        case ProfileParameter::Volume:
            return VolumeValue(item).has_value();
    }
    // Reached only for a value outside the enumeration.
    return false;
}

// Codes are derived from the family number and the position within it. Per 407, that is family 4
// at position 7, and the first family's codes stop at 8, so 9 finds nothing.
TEST(ProfileTable, CodesFollowFamilyAndPosition) {
    const auto families = ProfileFamilies();
    ASSERT_EQ(families.size(), 7u);
    EXPECT_EQ(ProfileCount(), 46);
    QSet<QString> names;
    for (size_t f = 0; f < families.size(); ++f) {
        EXPECT_EQ(families[f].Number, int(f));
        for (size_t p = 0; p < families[f].Profiles.size(); ++p) {
            EXPECT_EQ(families[f].Profiles[p].Code, ProfileCode(int(f), int(p)));
            names.insert(families[f].Profiles[p].Name);
        }
    }
    // 46 distinct names for 46 profiles means no two profiles share a name.
    EXPECT_EQ(names.size(), 46);
    EXPECT_STREQ(families[4].Name, "General Video formats");
    ASSERT_NE(FindProfile(407), nullptr);
    EXPECT_STREQ(FindProfile(407)->Name, "Xvid Video (*.avi)");
    EXPECT_EQ(FindProfile(9), nullptr);
}

TEST(CatalogFile, EveryProfileHasWellFormedListsAndDefaults) {
    const IniFile raw(kCatalogFile);
    const ProfileCatalog catalog(kCatalogFile);
    for (int code : AllCodes()) {
        SCOPED_TRACE(code);
        // Checked on the raw file, so the keys must be written in the file itself, not only be
        // readable through the catalog.
        ASSERT_TRUE(raw.SectionExists(ProfileSection(code)));
        const ProfileChoices choices = catalog.AllChoices(code);
        for (ProfileParameter parameter : AllProfileParameters) {
            const ParameterKeys& keys = KeysOf(parameter);
            SCOPED_TRACE(keys.List.toStdString());
            ASSERT_TRUE(raw.ValueExists(ProfileSection(code), keys.List));
            ASSERT_TRUE(raw.ValueExists(ProfileSection(code), keys.Index));
            const QStringList& items = choices[parameter].Items;
            for (const QString& item : items)
                EXPECT_TRUE(WellFormed(parameter, item)) << item.toStdString();
            const int index = catalog.DefaultIndex(code, parameter);
            // An empty list must have index 0.
            if (items.isEmpty())
                EXPECT_EQ(index, 0);
            else
                EXPECT_TRUE(index >= 0 && index < items.size()) << index;
        }
        // Audio profiles offer no video at all; every profile has sound.
        const bool audioProfile = code / 100 == 5 || code == 606 || code == 607;
        EXPECT_EQ(choices.VideoGroupEnabled(), !audioProfile);
        EXPECT_TRUE(choices.AudioGroupEnabled());
        if (!choices.VideoGroupEnabled()) {
            for (ProfileParameter parameter :
                 {ProfileParameter::VideoSize, ProfileParameter::VideoBitRate,
                  ProfileParameter::FrameRate})
                EXPECT_EQ(catalog.ListValue(code, parameter), "null");
        }
    }
}

TEST(CatalogFile, ExtensionMatchesTheDisplayName) {
    const ProfileCatalog catalog(kCatalogFile);
    for (int code : AllCodes()) {
        const QString name = FindProfile(code)->Name;
        // For example, ext "avi" needs a name ending in "(*.avi)", as in "Xvid Video (*.avi)".
        EXPECT_TRUE(name.endsWith("(*." + catalog.FileExt(code) + ")"))
            << code << " " << name.toStdString();
        // "null" is the value that marks an absent setting, so every profile must name a real
        // format.
        EXPECT_NE(catalog.Format(code), "null") << code;
    }
}

// Today's video profiles fit the picture into a box and keep the source's rate unless told
// otherwise, offer every common box from 4K down to 480p, and aim at a middle quality by
// default, their former default bit rates still offered.
TEST(CatalogFile, TodaysVideoProfilesFitAndKeepTheRate) {
    const ProfileCatalog catalog(kCatalogFile);
    const QStringList boxes = {"fit 3840x2160", "fit 2560x1440", "fit 1920x1080",
                               "fit 1280x720",  "fit 854x480",   "as source"};
    const struct {
        int code;
        const char* size;
        const char* bitrate;
        const char* quality;
    } profiles[] = {{600, "fit 1920x1080", "6000", "quality 23 (balanced)"},
                    {601, "fit 1280x720", "3500", "quality 23 (balanced)"},
                    {602, "fit 1920x1080", "3500", "quality 26 (balanced)"},
                    {603, "fit 3840x2160", "15000", "quality 26 (balanced)"},
                    {604, "fit 1920x1080", "2500", "quality 31 (balanced)"},
                    {605, "fit 1920x1080", "2000", "quality 32 (balanced)"}};
    for (const auto& p : profiles) {
        SCOPED_TRACE(p.code);
        // QStringList::value yields an empty string for an index outside the list, so a bad
        // default fails the comparison instead of crashing.
        const auto defaultOf = [&](ProfileParameter parameter) {
            return catalog.Choices(p.code, parameter)
                .Items.value(catalog.DefaultIndex(p.code, parameter));
        };
        EXPECT_EQ(catalog.Choices(p.code, ProfileParameter::VideoSize).Items, boxes);
        EXPECT_EQ(defaultOf(ProfileParameter::VideoSize), p.size);
        EXPECT_EQ(defaultOf(ProfileParameter::VideoBitRate), p.quality);
        EXPECT_TRUE(
            catalog.Choices(p.code, ProfileParameter::VideoBitRate).Items.contains(p.bitrate));
        EXPECT_EQ(defaultOf(ProfileParameter::FrameRate), "as source");
    }
}

// What the devices of the Apple families play, for every item of their lists.
TEST(CatalogFile, AppleProfilesStayWithinTheirDevices) {
    const ProfileCatalog catalog(kCatalogFile);
    // Code ranges are inclusive; the limits are the largest frame and the video kbit/s each
    // family's devices play.
    const struct {
        int first, last;
        const char* format;
        int maxWidth, maxHeight, maxKbps;
    } families[] = {
        {0, 8, "ipod", 640, 480, 2500},     {100, 103, "ipod", 640, 480, 2500},
        {104, 104, "ipod", 720, 576, 2500}, {200, 204, "mp4", 720, 480, 3000},
        {205, 205, "mp4", 1280, 720, 5000},
    };
    for (const auto& f : families) {
        for (int code = f.first; code <= f.last; ++code) {
            SCOPED_TRACE(code);
            const ProfileChoices choices = catalog.AllChoices(code);
            const auto items = [&](ProfileParameter p) { return choices[p].Items; };
            const auto notAsSource = [](const QStringList& list) {
                QStringList values = list;
                // "as source" is removed first, since it carries no numbers to compare.
                values.removeAll(profile::AsSource);
                return values;
            };
            EXPECT_EQ(catalog.Format(code), f.format);
            const QString defaultSize = items(ProfileParameter::VideoSize)[catalog.DefaultIndex(
                code, ProfileParameter::VideoSize)];
            // 320x240 H.264 on the small players is limited to 768 kbit/s.
            const int maxKbps = defaultSize == "320x240" ? 768 : f.maxKbps;
            for (const QString& size : notAsSource(items(ProfileParameter::VideoSize))) {
                const FrameSize s = *ParseSize(size);
                EXPECT_TRUE(s.Width <= f.maxWidth && s.Height <= f.maxHeight) << size.toStdString();
            }
            for (const QString& rate : notAsSource(items(ProfileParameter::VideoBitRate)))
                EXPECT_LE(rate.toInt(), maxKbps);
            for (const QString& rate : items(ProfileParameter::FrameRate))
                EXPECT_LE(rate.toDouble(), 30.0) << rate.toStdString();
            // AAC is the only audio encoder these devices get.
            EXPECT_EQ(items(ProfileParameter::AudioEncoder), QStringList{"AAC"});
            for (const QString& rate : items(ProfileParameter::AudioBitRate))
                EXPECT_LE(rate.toDouble(), 160.0);
            for (const QString& rate : items(ProfileParameter::SampleRate))
                EXPECT_LE(rate.toInt(), 48000) << rate.toStdString();
            // The channel count must be given explicitly, never taken from the source.
            EXPECT_FALSE(items(ProfileParameter::Channel).contains(profile::AsSource));
        }
    }
}

}  // namespace
