/*
 * Tests the catalog layer below the editor. It covers list splitting; the integer, number and "as
 * source" text checks; the display-name-to-engine-value maps; how catalog lists read under null,
 * empty and absent values; and how StoreParameter and RestoreDefaults write index and value keys
 * into an IniFile. ProfileStoreTest gives each test a temporary directory holding catalog.ini and
 * settings.ini. Its Stored helper opens a new IniFile on every call rather than sharing the object
 * that the code under test writes through.
 */
#include "profiles/ProfileCatalog.h"
#include "profiles/QtPrinters.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <optional>

using namespace kavel;

namespace {

// Gives the tables a typed empty optional for rows where no value is expected.
std::optional<QString> None() {
    return std::nullopt;
}

class ProfileStoreTest : public testing::Test {
protected:
    QString catalogPath() const { return dir_.filePath("catalog.ini"); }
    QString settingsPath() const { return dir_.filePath("settings.ini"); }

    // ASSERT_TRUE in a void helper returns only from the helper, so a failed open is reported
    // while the test itself keeps running.
    static void WriteFile(const QString& path, const QByteArray& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    void WriteCatalog(const QByteArray& text) { WriteFile(catalogPath(), text); }

    // The value of a key in the settings file, std::nullopt when it was never written.
    std::optional<QString> Stored(int code, const QString& key) const {
        const IniFile settings(settingsPath());
        if (!settings.ValueExists(ProfileSection(code), key))
            return std::nullopt;
        return settings.ReadString(ProfileSection(code), key, QString());
    }

    QTemporaryDir dir_;
};

// Splits on every comma, keeping empty items and surrounding spaces, so an empty string gives one
// empty item.
TEST(SplitList, KeepsEveryItemAsWritten) {
    const struct {
        const char* value;
        QStringList items;
    } cases[] = {
        {"320x240,176x144", {"320x240", "176x144"}},
        {"320x240,,176x144", {"320x240", "", "176x144"}},
        {"a,b,", {"a", "b", ""}},
        {"x", {"x"}},
        {"", {""}},
        {" mono , PCM_MULAW ", {" mono ", " PCM_MULAW "}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitList(c.value), c.items) << c.value;
}

// Integers may carry a leading minus sign. Numbers may also start or end with the decimal point,
// but a leading space, a comma or an exponent is not a number. "as source" matches only in that
// exact case.
TEST(Vocabulary, NumbersAndAsSource) {
    const struct {
        const char* text;
        bool integer;
        bool number;
    } cases[] = {
        {"768", true, true},         {"-3", true, true},     {"96.5", false, true},
        {"96.", false, true},        {".5", false, true},    {"", false, false},
        {"1e3", false, false},       {"96,5", false, false}, {" 96", false, false},
        {"as source", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsIntegerText(c.text), c.integer) << c.text;
        EXPECT_EQ(IsNumberText(c.text), c.number) << c.text;
    }
    EXPECT_TRUE(IsAsSource("as source"));
    EXPECT_FALSE(IsAsSource("As source"));
    EXPECT_TRUE(IsFrameSizeAsSource("Keep As Source size"));
    EXPECT_FALSE(IsFrameSizeAsSource("320x240"));

    // The video bit rate takes integers only, the audio bit rate also takes decimals, and the
    // sample rate also takes "as source" but not empty text.
    EXPECT_TRUE(AcceptsParameterText(ProfileParameter::AudioBitRate, "96.5"));
    EXPECT_FALSE(AcceptsParameterText(ProfileParameter::VideoBitRate, "96.5"));
    EXPECT_TRUE(AcceptsParameterText(ProfileParameter::SampleRate, "as source"));
    EXPECT_FALSE(AcceptsParameterText(ProfileParameter::SampleRate, ""));
}

// Each map matches exactly, spaces and case included. "PCM_MULAW " maps only with its trailing
// space, and "mpeg4" is an engine value, not a display name. Volume is a fixed set of percentages:
// "25%" gives 64 and "400%" gives 1024, yet "90%" has no value.
TEST(Maps, DisplayNamesToEngineValues) {
    using Map = std::optional<QString> (*)(const QString&);
    const struct {
        Map map;
        const char* text;
        std::optional<QString> expected;
    } cases[] = {
        {VideoEncoderName, "MPEG-4", "mpeg4"},
        {VideoEncoderName, "Xvid", "libxvid"},
        {VideoEncoderName, "H264", "libx264"},
        {VideoEncoderName, "WMV2", "wmv2"},
        {VideoEncoderName, "dvvideo", "dvvideo"},
        {VideoEncoderName, "mpeg4", None()},
        {VideoEncoderName, "DivX", None()},
        {AudioEncoderName, "MP3", "libmp3lame"},
        {AudioEncoderName, "OGG", "vorbis"},
        {AudioEncoderName, "AAC", "libfaac"},
        {AudioEncoderName, "AC-3", "ac3"},
        {AudioEncoderName, "Flac", "libflac"},
        {AudioEncoderName, "AMR_NB", "libopencore_amrnb"},
        {AudioEncoderName, "PCM_S16", "pcm_s16le"},
        {AudioEncoderName, "WMA2", "wmav2"},
        {AudioEncoderName, "PCM_MULAW ", "pcm_mulaw"},
        {AudioEncoderName, "PCM_MULAW", None()},
        {ChannelValue, "as source", "as source"},
        {ChannelValue, "mono 1 channel", "1"},
        {ChannelValue, "stereo 2 channels", "2"},
        {ChannelValue, "Mono 1 channel", None()},
        {VolumeValue, "25%", "64"},
        {VolumeValue, "100%", "256"},
        {VolumeValue, "250%", "640"},
        {VolumeValue, "400%", "1024"},
        {VolumeValue, "90%", None()},
        {VolumeValue, "100", None()},
        {VolumeValue, "abc%", None()},
        {VolumeValue, "", None()},
    };
    for (const auto& c : cases) EXPECT_EQ(c.map(c.text), c.expected) << c.text;
}

// Zoom item 3 is found by its value "center" but has no value of its own, and the value lookup is
// case-sensitive.
TEST(Maps, ZoomItems) {
    EXPECT_EQ(ZoomValue(1), "lbox");
    EXPECT_EQ(ZoomValue(3), None());
    EXPECT_EQ(ZoomItem("pan"), 2);
    EXPECT_EQ(ZoomItem("center"), 3);
    EXPECT_EQ(ZoomItem("Full"), -1);
}

// The upper-case section name and the lower-case "videosize" key are still found. An empty value
// gives an enabled empty list, "null" gives a disabled one, and an absent key reads as "null".
// "25," keeps a trailing empty item. A non-numeric iVolume gives default index 0.
TEST_F(ProfileStoreTest, ListsFollowTheNullAndEmptyRules) {
    WriteCatalog(
        "[FORMATINFO7]\nvideosize=\nVideoBitRate=null\nFrameRate=25,\n"
        "VideoEncoder=MPEG-4\nAudioEncoder=\nChannel=null\nVolume=100%\n"
        "format=ipod\niVolume=x\n");
    const ProfileCatalog catalog(catalogPath());
    const ProfileChoices choices = catalog.AllChoices(7);

    const struct {
        ProfileParameter parameter;
        QStringList items;
        bool enabled;
    } cases[] = {
        {ProfileParameter::VideoSize, {}, true},
        {ProfileParameter::VideoBitRate, {}, false},
        {ProfileParameter::FrameRate, {"25", ""}, true},
        {ProfileParameter::VideoEncoder, {"MPEG-4"}, true},
        {ProfileParameter::AudioEncoder, {}, false},
        {ProfileParameter::Channel, {}, false},
        {ProfileParameter::SampleRate, {}, false},  // absent reads "null"
        {ProfileParameter::Volume, {"100%"}, true},
    };
    for (const auto& c : cases) {
        const ParameterChoices& list = choices[c.parameter];
        EXPECT_EQ(list.Items, c.items) << KeysOf(c.parameter).List.toStdString();
        EXPECT_EQ(list.Enabled, c.enabled) << KeysOf(c.parameter).List.toStdString();
    }
    EXPECT_TRUE(choices.VideoGroupEnabled());
    EXPECT_FALSE(choices.AudioGroupEnabled());
    EXPECT_EQ(catalog.Format(7), "ipod");
    EXPECT_EQ(catalog.FileExt(7), "mp4");
    EXPECT_EQ(catalog.DefaultIndex(7, ProfileParameter::Volume), 0);
}

// With no catalog file, every list is empty and disabled, Format reads "null" and FileExt gives
// "mp4".
TEST_F(ProfileStoreTest, MissingCatalogGivesDefaults) {
    const ProfileCatalog catalog(dir_.filePath("absent.ini"));
    const ProfileChoices choices = catalog.AllChoices(0);
    for (ProfileParameter parameter : AllProfileParameters) {
        EXPECT_TRUE(choices[parameter].Items.isEmpty());
        EXPECT_FALSE(choices[parameter].Enabled);
    }
    EXPECT_FALSE(choices.VideoGroupEnabled());
    EXPECT_EQ(catalog.Format(0), "null");
    EXPECT_EQ(catalog.FileExt(0), "mp4");
}

// The rows run in order on one settings file. A name without a mapping writes only its index and
// leaves the value from the row before: "DivX" keeps "mpeg4", and "90%" keeps "256". The planted
// "old" values are all overwritten by the first mapped row of each parameter.
TEST_F(ProfileStoreTest, StoresIndexAndMappedValue) {
    WriteFile(settingsPath(),
              "[formatInfo104]\nparaVideoEncoder=old\nparaChannel=old\n"
              "paraVolume=old\nparaAudioEncoder=old\n");
    const ProfileCatalog catalog(catalogPath());
    IniFile settings(settingsPath());
    const struct {
        ProfileParameter parameter;
        int index;
        const char* text;
        std::optional<QString> value;
    } cases[] = {
        {ProfileParameter::VideoSize, 2, "320x240", "320x240"},
        {ProfileParameter::VideoBitRate, -1, "900", "900"},
        {ProfileParameter::FrameRate, 1, "25", "25"},
        {ProfileParameter::SampleRate, 0, "as source", "as source"},
        {ProfileParameter::AudioBitRate, -1, "96.5", "96.5"},
        {ProfileParameter::VideoEncoder, 0, "MPEG-4", "mpeg4"},
        {ProfileParameter::VideoEncoder, 3, "DivX", "mpeg4"},
        {ProfileParameter::VideoEncoder, 0, "HEVC", "libx265"},
        {ProfileParameter::VideoEncoder, 0, "vp9", "libvpx-vp9"},
        {ProfileParameter::VideoEncoder, 0, "AV1", "libsvtav1"},
        {ProfileParameter::AudioEncoder, 2, "PCM_MULAW ", "pcm_mulaw"},
        {ProfileParameter::AudioEncoder, 5, "speex", "pcm_mulaw"},
        {ProfileParameter::AudioEncoder, 0, "Opus", "libopus"},
        {ProfileParameter::Channel, 1, "mono 1 channel", "1"},
        {ProfileParameter::Channel, 4, "surround", "1"},
        {ProfileParameter::Volume, 3, "100%", "256"},
        {ProfileParameter::Volume, 4, "90%", "256"},
    };
    for (const auto& c : cases) {
        const ParameterKeys& keys = KeysOf(c.parameter);
        StoreParameter(settings, catalog, 104, c.parameter, c.index, c.text);
        EXPECT_EQ(Stored(104, keys.Index), QString::number(c.index)) << c.text;
        EXPECT_EQ(Stored(104, keys.Value), c.value) << c.text;
    }
    // Repeated stores into one profile must leave a single section header in the file.
    QFile file(settingsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().count("[formatInfo104]"), 1);
}

// Each row writes only some H264 extras to the catalog and checks which ones StoreParameter
// copies. Gop 0 is skipped while Coder 0 is copied, and negative or empty values are skipped.
// BitExact is copied only when it reads true in any case.
TEST_F(ProfileStoreTest, H264ExtrasAreCopiedByTheirConditions) {
    const struct {
        const char* name;
        QByteArray extras;
        std::optional<QString> bitExact, maxBitrate, level, gop, coder;
    } cases[] = {
        {"zero gop and coder", "paraGop=0\nparaCoder=0\n", None(), None(), None(), None(), "0"},
        {"positive values", "paraMaxBitrate=768\nparaLevel=30\nparaGop=250\nparaCoder=1\n", None(),
         "768", "30", "250", "1"},
        {"negative values", "paraMaxBitrate=-1\nparaCoder=-1\n", None(), None(), None(), None(),
         None()},
        {"bitexact any case", "paraBitExact=TRUE\n", "TRUE", None(), None(), None(), None()},
        {"bitexact other text", "paraBitExact=yes\n", None(), None(), None(), None(), None()},
        {"empty values", "paraLevel=\nparaGop=\n", None(), None(), None(), None(), None()},
    };
    for (const auto& c : cases) {
        // The settings file is removed so that each row starts with no stored keys.
        QFile::remove(settingsPath());
        WriteCatalog("[formatInfo1]\n" + c.extras);
        IniFile settings(settingsPath());
        StoreParameter(settings, ProfileCatalog(catalogPath()), 1, ProfileParameter::VideoEncoder,
                       0, "H264");
        EXPECT_EQ(Stored(1, profile::paraVideoEncoder), "libx264") << c.name;
        EXPECT_EQ(Stored(1, profile::paraBitExact), c.bitExact) << c.name;
        EXPECT_EQ(Stored(1, profile::paraMaxBitrate), c.maxBitrate) << c.name;
        EXPECT_EQ(Stored(1, profile::paraLevel), c.level) << c.name;
        EXPECT_EQ(Stored(1, profile::paraGop), c.gop) << c.name;
        EXPECT_EQ(Stored(1, profile::paraCoder), c.coder) << c.name;
    }
}

// MPEG-4 copies no extras, and switching back from H264 leaves the copied Level in place. The
// lower-case "h264" still counts as H264.
TEST_F(ProfileStoreTest, H264ExtrasOnlyForH264AndNeverRemoved) {
    WriteCatalog("[formatInfo1]\nparaLevel=30\n");
    const ProfileCatalog catalog(catalogPath());
    IniFile settings(settingsPath());
    StoreParameter(settings, catalog, 1, ProfileParameter::VideoEncoder, 1, "MPEG-4");
    EXPECT_EQ(Stored(1, profile::paraLevel), None());
    StoreParameter(settings, catalog, 1, ProfileParameter::VideoEncoder, 0, "h264");
    StoreParameter(settings, catalog, 1, ProfileParameter::VideoEncoder, 1, "MPEG-4");
    EXPECT_EQ(Stored(1, profile::paraVideoEncoder), "mpeg4");
    EXPECT_EQ(Stored(1, profile::paraLevel), "30");
}

// "3.0" fails the integer check partway through the copy. The encoder keys and the MaxBitrate
// written before Level stay stored, while Level and the later Gop are not written.
TEST_F(ProfileStoreTest, BadH264IntegerStopsTheCopyAndNamesTheText) {
    WriteCatalog("[formatInfo1]\nparaMaxBitrate=768\nparaLevel=3.0\nparaGop=250\n");
    IniFile settings(settingsPath());
    try {
        StoreParameter(settings, ProfileCatalog(catalogPath()), 1, ProfileParameter::VideoEncoder,
                       0, "H264");
        FAIL() << "no error for paraLevel=3.0";
    } catch (const InvalidIntegerError& error) {
        EXPECT_NE(std::string(error.what()).find("'3.0'"), std::string::npos) << error.what();
    }
    EXPECT_EQ(Stored(1, profile::iVideoEncoder), "0");
    EXPECT_EQ(Stored(1, profile::paraVideoEncoder), "libx264");
    EXPECT_EQ(Stored(1, profile::paraMaxBitrate), "768");
    EXPECT_EQ(Stored(1, profile::paraLevel), None());
    EXPECT_EQ(Stored(1, profile::paraGop), None());
}

// Every list has a default index of 1, so each parameter stores its second item mapped to its
// engine value. H264 brings its Gop along, and the planted "pan" zoom is reset to "lbox".
TEST_F(ProfileStoreTest, RestoreDefaultsStoresEveryDefaultChoice) {
    WriteCatalog(
        "[formatInfo203]\nVideoSize=640x480,320x240\nVideoBitRate=768,as source\n"
        "FrameRate=29.97,25\nVideoEncoder=MPEG-4,H264\nAudioBitRate=128,96.5\n"
        "SampleRate=48000,44100\nAudioEncoder=MP3,AAC\n"
        "Channel=stereo 2 channels,mono 1 channel\nVolume=50%,100%\n"
        "iVideoSize=1\niVideoBitRate=1\niFrameRate=1\niVideoEncoder=1\niAudioBitRate=1\n"
        "iSampleRate=1\niAudioEncoder=1\niChannel=1\niVolume=1\nparaGop=250\n");
    WriteFile(settingsPath(), "[formatInfo203]\nparaZoom=pan\n");
    IniFile settings(settingsPath());
    RestoreDefaults(settings, ProfileCatalog(catalogPath()), 203);

    const struct {
        const QString& key;
        const char* value;
    } cases[] = {
        {profile::paraVideoSize, "320x240"},
        {profile::paraVideoBitRate, "as source"},
        {profile::paraFrameRate, "25"},
        {profile::paraVideoEncoder, "libx264"},
        {profile::paraGop, "250"},
        {profile::paraZoom, "lbox"},
        {profile::paraAudioBitRate, "96.5"},
        {profile::paraSampleRate, "44100"},
        {profile::paraAudioEncoder, "libfaac"},
        {profile::paraChannel, "1"},
        {profile::paraVolume, "256"},
    };
    for (const auto& c : cases) EXPECT_EQ(Stored(203, c.key), c.value) << c.key.toStdString();
    // All index keys read "1", matching the catalog's default indexes.
    for (ProfileParameter parameter : AllProfileParameters)
        EXPECT_EQ(Stored(203, KeysOf(parameter).Index), "1");
}

TEST_F(ProfileStoreTest, RestoreDefaultsSkipsParametersWithoutADefaultItem) {
    // An audio profile without a volume list and with a default index past its list.
    WriteCatalog(
        "[formatInfo500]\nVideoEncoder=null\nAudioEncoder=MP3\nAudioBitRate=128\n"
        "iAudioBitRate=4\nVolume=null\n");
    // Planted values; the parameters without a usable default item must leave them as they are.
    WriteFile(settingsPath(), "[formatInfo500]\nparaVolume=512\nparaAudioBitRate=64\n");
    IniFile settings(settingsPath());
    RestoreDefaults(settings, ProfileCatalog(catalogPath()), 500);
    EXPECT_EQ(Stored(500, profile::paraAudioEncoder), "libmp3lame");
    // iAudioBitRate=4 is past the one-item list, so the stored 64 stays.
    EXPECT_EQ(Stored(500, profile::paraAudioBitRate), "64");
    EXPECT_EQ(Stored(500, profile::paraVolume), "512");
    // A null video encoder list stores no video encoder at all.
    EXPECT_EQ(Stored(500, profile::paraVideoEncoder), None());
    EXPECT_EQ(Stored(500, profile::iVolume), None());
}

}  // namespace
