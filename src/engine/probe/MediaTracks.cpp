/*
 * Describes a media file's streams as numbered tracks people can choose from, and checks whether
 * one subtitle stream decodes. ListTracks turns each stream of the probe's opened context into a
 * TrackInfo, numbered within its kind. SideCarSubtitles looks in the source's directory for
 * subtitle files named after it, opens each with the FFmpeg libraries and takes its first subtitle
 * stream. ListTracksWithSideCars appends those after the source's own tracks, going on with the
 * subtitle numbering, and TrackText turns one TrackInfo into a line of text. SubtitleTrackFault
 * opens the file a second time, decodes a bounded number of the chosen stream's packets and
 * returns an error text, or empty when they decode.
 */
#include "engine/probe/MediaTracks.h"

#include "engine/base/ErrorText.h"
#include "engine/base/FileNames.h"
#include "engine/base/LibraryHandles.h"
#include "engine/base/LibraryLock.h"
#include "engine/probe/MediaProbe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace kavel {

namespace {

// Empty when the key is absent or its value is null, so callers test with empty() alone;
// av_dict_get with flags 0 matches the key without regard to case and returns its first entry.
std::string Metadata(const AVDictionary* metadata, const char* key) {
    const AVDictionaryEntry* entry = av_dict_get(metadata, key, nullptr, 0);
    return entry && entry->value ? entry->value : "";
}

// Every FFmpeg media type other than video, audio and subtitle, attachments included, becomes
// Other; in ListTracks these all share one numbering counter.
TrackInfo::Kind KindOf(AVMediaType type) {
    switch (type) {
        case AVMEDIA_TYPE_VIDEO:
            return TrackInfo::Kind::Video;
        case AVMEDIA_TYPE_AUDIO:
            return TrackInfo::Kind::Audio;
        case AVMEDIA_TYPE_SUBTITLE:
            return TrackInfo::Kind::Subtitle;
        default:
            return TrackInfo::Kind::Other;
    }
}

const char* KindWord(TrackInfo::Kind kind) {
    switch (kind) {
        case TrackInfo::Kind::Video:
            return "video";
        case TrackInfo::Kind::Audio:
            return "audio";
        case TrackInfo::Kind::Subtitle:
            return "subtitle";
        default:
            return "data";
    }
}

// Subtitle events a decoder gives before the check believes the track.
constexpr int kEventsChecked = 8;
// Packets read in all before the check gives up finding more of the track's.
constexpr int kPacketsRead = 4000;

// The subtitle file kinds found beside a source.
constexpr const char* kSideCarExtensions[] = {".srt", ".ass", ".ssa", ".vtt"};

// Each char goes through unsigned char before tolower, because a negative char is not valid input
// for it; only single-byte letters change.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The ISO 639-2 code containers store for a language part of a file name: the two-letter codes
// people put there mapped for the common languages, three letters kept; empty for anything else
// ("forced", "sdh").
std::string LanguageOfNamePart(const std::string& part) {
    static const std::pair<const char*, const char*> twoLetters[] = {
        {"ar", "ara"}, {"cs", "ces"}, {"da", "dan"}, {"de", "deu"}, {"el", "ell"},
        {"en", "eng"}, {"es", "spa"}, {"fi", "fin"}, {"fr", "fra"}, {"he", "heb"},
        {"hi", "hin"}, {"hu", "hun"}, {"it", "ita"}, {"ja", "jpn"}, {"ko", "kor"},
        {"nl", "nld"}, {"no", "nor"}, {"pl", "pol"}, {"pt", "por"}, {"ro", "ron"},
        {"ru", "rus"}, {"sv", "swe"}, {"tr", "tur"}, {"uk", "ukr"}, {"zh", "zho"},
    };
    // Matching ignores case, so "EN" and "En" both give "eng". A two-letter part missing from the
    // table gives empty. Any three letters are returned lowercased without checking them against a
    // code list, so "ENG" gives "eng". Longer parts such as "forced" give empty by their length
    // alone.
    const std::string lower = Lower(part);
    if (lower.size() == 2)
        for (const auto& [two, three] : twoLetters)
            if (lower == two)
                return three;
    if (lower.size() == 3 &&
        std::all_of(lower.begin(), lower.end(), [](unsigned char c) { return std::isalpha(c); }))
        return lower;
    return {};
}

}  // namespace

std::vector<TrackInfo> SideCarSubtitles(const std::string& source, int firstNumber) {
    namespace fs = std::filesystem;
    std::vector<TrackInfo> tracks;
    const fs::path sourcePath(source);
    const std::string stem = sourcePath.stem().string();
    std::error_code error;
    // A source given without a directory is looked up in the current one. The error_code form
    // means a missing or unreadable directory does not throw; it only yields no tracks.
    fs::directory_iterator entries(
        sourcePath.parent_path().empty() ? fs::path(".") : sourcePath.parent_path(), error);
    if (error || stem.empty())
        return tracks;
    std::vector<fs::path> found;
    for (const fs::directory_entry& entry : entries) {
        const fs::path& path = entry.path();
        const std::string extension = Lower(path.extension().string());
        if (std::none_of(std::begin(kSideCarExtensions), std::end(kSideCarExtensions),
                         [&](const char* one) { return extension == one; }))
            continue;
        // Accepted names are the stem exactly, or stem + '.' + a non-empty part with no further
        // dot. For stem "film", "film.en" passes, "film.en.forced" is dropped by its second dot
        // and "filmx" by its fifth character. The extension was lowered above, so ".SRT" also
        // matches, but this stem comparison is case-sensitive.
        const std::string name = path.stem().string();
        // "film" or "film.<language>", the source's own base name exactly.
        if (name != stem &&
            (name.size() <= stem.size() + 1 || name.compare(0, stem.size(), stem) ||
             name[stem.size()] != '.' || name.find('.', stem.size() + 1) != std::string::npos))
            continue;
        // Directories named like subtitle files are skipped, and a source that is itself such a
        // file is not listed as its own side file.
        if (entry.is_regular_file(error) && path != sourcePath)
            found.push_back(path);
    }
    // Directory order is unspecified, so sorting makes order and numbering repeatable: "film.ass",
    // then "film.en.srt", then "film.srt".
    std::sort(found.begin(), found.end());
    for (const fs::path& path : found) {
        AVFormatContext* raw = nullptr;
        if (OpenInputFormat(&raw, path.string(), nullptr, nullptr) < 0)
            continue;
        int subtitleStream = -1;
        {
            // Only the first subtitle stream of each file becomes a track. A file with none, or
            // whose streams cannot be read, adds nothing but is still closed below.
            LibraryLock lock;
            if (avformat_find_stream_info(raw, nullptr) >= 0)
                for (unsigned i = 0; i < raw->nb_streams && subtitleStream < 0; ++i)
                    if (raw->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE)
                        subtitleStream = static_cast<int>(i);
        }
        if (subtitleStream >= 0) {
            const AVCodecDescriptor* codec =
                avcodec_descriptor_get(raw->streams[subtitleStream]->codecpar->codec_id);
            TrackInfo track;
            track.StreamIndex = subtitleStream;
            track.Type = TrackInfo::Kind::Subtitle;
            // Only files that produced a track take a number, so numbers stay consecutive: with
            // firstNumber 3 and files a, b and c where b fails, a gets 3 and c gets 4.
            track.Number = firstNumber++;
            const std::string name = path.stem().string();
            // Only names with a middle part are longer than the stem. substr skips the dot, so
            // "film.en" passes "en" and gets "eng".
            if (name.size() > stem.size())
                track.Language = LanguageOfNamePart(name.substr(stem.size() + 1));
            if (codec) {
                track.Codec = codec->name;
                track.TextSubtitle = (codec->props & AV_CODEC_PROP_TEXT_SUB) != 0;
                track.PictureSubtitle = (codec->props & AV_CODEC_PROP_BITMAP_SUB) != 0;
            }
            track.File = path.string();
            tracks.push_back(track);
        }
        CloseInputFormat(&raw);
    }
    return tracks;
}

std::vector<TrackInfo> ListTracksWithSideCars(const MediaProbe& probe) {
    std::vector<TrackInfo> tracks = ListTracks(probe);
    if (tracks.empty())
        return tracks;
    const int own =
        static_cast<int>(std::count_if(tracks.begin(), tracks.end(), [](const TrackInfo& track) {
            return track.Type == TrackInfo::Kind::Subtitle;
        }));
    // Side files go on from the source's subtitle count: with two embedded subtitle tracks they
    // start at 3.
    for (TrackInfo& track : SideCarSubtitles(probe.FileName(), own + 1))
        tracks.push_back(std::move(track));
    return tracks;
}

std::vector<TrackInfo> ListTracks(const MediaProbe& probe) {
    std::vector<TrackInfo> tracks;
    const AVFormatContext* context = probe.Context();
    if (!context)
        return tracks;
    // One counter per Kind, indexed by the enum's value, which covers its four members. Each
    // stream takes the next number of its kind, so video, audio, audio gives video 1, audio 1,
    // audio 2.
    int numbers[4] = {0, 0, 0, 0};
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        TrackInfo track;
        track.StreamIndex = static_cast<int>(i);
        track.Type = KindOf(stream->codecpar->codec_type);
        track.Number = ++numbers[static_cast<int>(track.Type)];
        track.Language = Metadata(stream->metadata, "language");
        // "und" marks an undetermined language. It is cleared so that TrackText prints "no
        // language" for it.
        if (track.Language == "und")
            track.Language.clear();
        track.Title = Metadata(stream->metadata, "title");
        if (const AVCodecDescriptor* codec = avcodec_descriptor_get(stream->codecpar->codec_id))
            track.Codec = codec->name;
        track.Default = (stream->disposition & AV_DISPOSITION_DEFAULT) != 0;
        if (track.Type == TrackInfo::Kind::Audio)
            track.Channels = stream->codecpar->ch_layout.nb_channels;
        if (track.Type == TrackInfo::Kind::Subtitle) {
            const AVCodecDescriptor* codec = avcodec_descriptor_get(stream->codecpar->codec_id);
            // A missing descriptor leaves both flags false, as does a codec that has neither
            // property.
            track.TextSubtitle = codec && (codec->props & AV_CODEC_PROP_TEXT_SUB);
            track.PictureSubtitle = codec && (codec->props & AV_CODEC_PROP_BITMAP_SUB);
        }
        tracks.push_back(track);
    }
    return tracks;
}

std::string TrackText(const TrackInfo& track) {
    // For example, an English subtitle from a side file reads "subtitle track 3 (eng, subrip, file
    // film.en.srt)". Details always start with the language or "no language", so the parentheses
    // are never empty, and only a side file's file name is shown, not its directory.
    std::string text = std::string(KindWord(track.Type)) + " track " + std::to_string(track.Number);
    std::string details = track.Language.empty() ? "no language" : track.Language;
    if (!track.Title.empty())
        details += ", \"" + track.Title + "\"";
    if (!track.Codec.empty())
        details += ", " + track.Codec;
    if (track.Channels > 0)
        details += ", " + std::to_string(track.Channels) +
                   (track.Channels == 1 ? " channel" : " channels");
    if (track.Default)
        details += ", default";
    if (!track.File.empty())
        details += ", file " + std::filesystem::path(track.File).filename().string();
    return text + " (" + details + ")";
}

std::string SubtitleTrackFault(const std::string& fileName, int streamIndex) {
    AVFormatContext* raw = nullptr;
    // Opening the file separately keeps this reading, and the discarding below, from moving the
    // caller's probe. An open failure returns the library's error text.
    const int opened = OpenInputFormat(&raw, fileName, nullptr, nullptr);
    if (opened < 0)
        return ErrorText(opened);
    // Closes the context on every return from here on, including the early error returns.
    struct Closer {
        AVFormatContext* context;
        ~Closer() { CloseInputFormat(&context); }
    } closer{raw};
    {
        LibraryLock lock;
        if (avformat_find_stream_info(raw, nullptr) < 0)
            return "the file's streams cannot be read";
    }
    if (streamIndex < 0 || streamIndex >= static_cast<int>(raw->nb_streams))
        return "no such stream";
    const AVStream* stream = raw->streams[streamIndex];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return "the FFmpeg libraries have no decoder for it";
    CodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0)
        return ErrorText(AVERROR(ENOMEM));
    decoder->pkt_timebase = stream->time_base;
    {
        LibraryLock lock;
        const int ready = avcodec_open2(decoder.get(), codec, nullptr);
        if (ready < 0)
            return ErrorText(ready);
    }
    for (unsigned i = 0; i < raw->nb_streams; ++i)
        if (static_cast<int>(i) != streamIndex)
            raw->streams[i]->discard = AVDISCARD_ALL;
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return ErrorText(AVERROR(ENOMEM));
    int events = 0;
    int shown = 0;  // packets that gave a subtitle
    bool ended = false;
    // Stops after kPacketsRead packets of any stream, after kEventsChecked packets of this track,
    // or at any read failure, whichever comes first. events counts this track's packets whether or
    // not they gave a subtitle.
    for (int read = 0; read < kPacketsRead && events < kEventsChecked; ++read) {
        const int got = av_read_frame(raw, packet.get());
        if (got < 0) {
            ended = true;
            break;
        }
        if (packet->stream_index == streamIndex) {
            AVSubtitle subtitle{};
            int gotSubtitle = 0;
            const int decoded =
                avcodec_decode_subtitle2(decoder.get(), &subtitle, &gotSubtitle, packet.get());
            if (gotSubtitle) {
                avsubtitle_free(&subtitle);
                ++shown;
            }
            // The first packet that fails to decode ends the check with its library error text.
            // The packet is released here because the release at the end of the loop is skipped.
            if (decoded < 0) {
                av_packet_unref(packet.get());
                return ErrorText(decoded);
            }
            ++events;
        }
        av_packet_unref(packet.get());
    }
    // Picture decoders pass over packets they cannot read without a word (a display set may
    // also take several packets): a track none of whose packets gives a picture is broken too,
    // once enough of them were read, or all there are.
    const AVCodecDescriptor* kind = avcodec_descriptor_get(stream->codecpar->codec_id);
    const bool pictures = kind && (kind->props & AV_CODEC_PROP_BITMAP_SUB);
    // Text tracks are judged by decode errors alone. A picture track is reported when it had
    // packets, none of them gave a picture, and either kEventsChecked packets were seen or reading
    // ended. So a picture track with three such packets in a file that ends is reported, while one
    // with no packets at all is not.
    if (pictures && events > 0 && shown == 0 && (events >= kEventsChecked || ended))
        return "none of its subtitles decodes";
    return {};
}

}  // namespace kavel
