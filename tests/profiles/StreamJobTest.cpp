/*
 * Checks free functions used when a conversion job is built from a profile: reading "quality N"
 * texts, choosing a soft-subtitle codec by container, picking audio tracks from a list of names,
 * and putting a constant quality in place of a bit rate in OutputOptions. Catalogs and settings
 * start as empty files in a temporary directory, and each case writes the keys it needs before the
 * call.
 */
#include "profiles/StreamJob.h"

#include "common/IniFile.h"
#include "editing/FilesRecord.h"
#include "engine/options/OptionRecords.h"
#include "engine/probe/MediaTracks.h"
#include "profiles/ProfileCatalog.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace kavel;

namespace {

// Accepted levels run from 0 to 63, the word is matched without regard to case and a parenthesised
// note may follow; a missing number, a negative one, 64, trailing letters or a plain bit-rate text
// give nullopt.
TEST(QualityText, OnlyQualityItemsAreQualities) {
    const struct {
        const char* Text;
        std::optional<int> Level;
    } cases[] = {
        {"quality 23", 23},           {"Quality 18 (archive)", 18}, {"quality 0", 0},
        {"quality 63", 63},           {"quality 64", std::nullopt}, {"quality", std::nullopt},
        {"6000", std::nullopt},       {"as source", std::nullopt},  {"quality 23x", std::nullopt},
        {"quality -1", std::nullopt},
    };
    for (const auto& test : cases) EXPECT_EQ(ParseQualityText(test.Text), test.Level) << test.Text;
    // Only the video bit rate takes a quality text; the audio bit rate rejects the same form.
    EXPECT_TRUE(AcceptsParameterText(ProfileParameter::VideoBitRate, "quality 28 (small)"));
    EXPECT_FALSE(AcceptsParameterText(ProfileParameter::AudioBitRate, "quality 28"));
}

// What each container keeps of each kind of subtitle track.
TEST(SoftSubtitles, EachContainerTakesItsOwnKind) {
    // The catalog is built over the same still-empty file catalogIni writes; the results differ
    // per case only if SoftSubtitleCodec sees each extension written after construction.
    QTemporaryDir dir;
    IniFile catalogIni(dir.filePath("catalog.ini"));
    const ProfileCatalog catalog(dir.filePath("catalog.ini"));
    // A track is made either text or picture, never both.
    const auto subtitle = [](std::string codec, bool text) {
        TrackInfo track;
        track.Codec = std::move(codec);
        track.TextSubtitle = text;
        track.PictureSubtitle = !text;
        return track;
    };
    const TrackInfo srt = subtitle("subrip", true);
    const TrackInfo movText = subtitle("mov_text", true);
    const TrackInfo pgs = subtitle("hdmv_pgs_subtitle", false);
    const struct {
        const char* Extension;
        const TrackInfo& Track;
        const char* Codec;
    } cases[] = {
        {"mp4", srt, "mov_text"}, {"mp4", pgs, ""},     {"webm", srt, "webvtt"},
        {"webm", pgs, ""},        {"mkv", srt, "copy"}, {"mkv", movText, "srt"},
        {"mkv", pgs, "copy"},     {"avi", srt, ""},
    };
    // An empty codec means the track is not carried: mp4 and webm drop picture subtitles and avi
    // drops both kinds, while mkv copies subrip and PGS as they are but turns mov_text into srt.
    for (const auto& test : cases) {
        catalogIni.WriteString(ProfileSection(402), profile::FileExt, test.Extension);
        EXPECT_EQ(SoftSubtitleCodec(catalog, 402, test.Track), test.Codec)
            << test.Extension << " " << test.Track.Codec;
    }
}

TEST(AudioTrackNames, NumbersAndLanguagesPickTracks) {
    const auto track = [](int stream, TrackInfo::Kind kind, int number, std::string language,
                          bool isDefault) {
        TrackInfo info;
        info.StreamIndex = stream;
        info.Type = kind;
        info.Number = number;
        info.Language = std::move(language);
        info.Default = isDefault;
        return info;
    };
    using Kind = TrackInfo::Kind;
    // Video stream 0, English audio 1, and two Spanish audio tracks 2 and 3, of which only 2
    // carries the default mark.
    const std::vector<TrackInfo> tracks = {
        track(0, Kind::Video, 1, "", false),
        track(1, Kind::Audio, 1, "eng", false),
        track(2, Kind::Audio, 2, "spa", true),
        track(3, Kind::Audio, 3, "spa", false),
    };
    // Maps the chosen tracks to their stream indexes; unmatched, when given, collects the names
    // that matched nothing.
    const auto chosen = [&](const QStringList& names, QStringList* unmatched = nullptr) {
        std::vector<int> streams;
        for (const TrackInfo& track : ChosenAudioTracks(tracks, names, unmatched))
            streams.push_back(track.StreamIndex);
        return streams;
    };
    EXPECT_EQ(chosen({}), std::vector<int>{2}) << "the default-marked track";
    EXPECT_EQ(chosen({"SPA"}), std::vector<int>{2}) << "the first in the language";
    // The result follows the order of the names, and the repeated "3" adds no second copy.
    EXPECT_EQ(chosen({"3", "eng", "3"}), (std::vector<int>{3, 1}));
    QStringList unmatched;
    // No name matches, so both are reported and the default-marked track is chosen as with an
    // empty list.
    EXPECT_EQ(chosen({"fra", "7"}, &unmatched), std::vector<int>{2});
    EXPECT_EQ(unmatched, (QStringList{"fra", "7"}));
}

// A constant quality takes the bit rate's place with the encoders that have one; the VP9 and
// AV1 encoders are also told to aim at no bit rate; a device keeps its ceiling.
TEST(ConstantQualityJob, EncodersWithARateFactor) {
    // The row's quality, when not -1, wins over the rate text: case 605 gets crf=40 though its
    // text is 2000.
    QTemporaryDir dir;
    IniFile settings(dir.filePath("settings.ini"));
    IniFile catalogIni(dir.filePath("catalog.ini"));
    const ProfileCatalog catalog(dir.filePath("catalog.ini"));
    test::ScriptedPrompter prompter;
    const struct {
        int Code;
        const char* Encoder;
        const char* BitRate;
        int RowQuality;
        const char* Options;  // "" when the bit rate stays
        int MaxRate;
    } cases[] = {
        {600, "libx264", "quality 23 (balanced)", -1, "level=40\ncrf=23", 20000000},
        {604, "libvpx-vp9", "quality 31", -1, "crf=31\nb=0", -1},
        {605, "libsvtav1", "2000", 40, "crf=40\nb=0", -1},
        {1, "libx264", "768", 26, "crf=26", 768000},
        {402, "mpeg4", "quality 23", 23, "", 5000000},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Code);
        settings.WriteString(ProfileSection(test.Code), profile::paraVideoEncoder, test.Encoder);
        settings.WriteString(ProfileSection(test.Code), profile::paraVideoBitRate, test.BitRate);
        FilesRecord record;
        record.Streams.Quality = test.RowQuality;
        OutputOptions output;
        output.VideoBitrate = 5000000;
        output.VideoMaxRate = test.Code == 1 ? 768000 : 5000000;
        // Only 600 starts with options, so its expectation shows crf appended after them on a new
        // line.
        output.ExtOptions = test.Code == 600 ? "level=40" : "";
        // The braces build the call's context from the settings, catalog and prompter.
        ApplyConstantQuality({settings, catalog, prompter}, record, test.Code, output);
        // True when Options is non-empty, judged by its first character.
        const bool quality = *test.Options != 0;
        EXPECT_EQ(output.ExtOptions,
                  quality ? std::string(test.Options) : std::string(output.ExtOptions));
        EXPECT_EQ(output.VideoBitrate, quality ? -1 : 5000000);
        // Case 600's max rate goes from 5000000 to 20000000, VP9 and AV1 lose theirs (-1), code 1
        // keeps 768000, and mpeg4, which gets no quality, keeps 5000000 along with its bit rate.
        EXPECT_EQ(output.VideoMaxRate, test.MaxRate);
    }
}

}  // namespace
