#include "profiles/StreamJob.h"

#include "common/IniFile.h"
#include "editing/FilesRecord.h"
#include "engine/options/OptionRecords.h"
#include "engine/probe/MediaProbe.h"
#include "engine/probe/MediaTracks.h"
#include "profiles/ProfileCatalog.h"

#include <QSet>

#include <algorithm>
#include <cstdlib>

namespace kavel {

namespace {

using Mode = StreamChoices::SubtitleMode;

// The device families: their devices play one sound track and no subtitles of their own.
bool DeviceFamily(int code) {
    return code / 100 >= 0 && code / 100 <= 2;
}

QString Extension(const ProfileCatalog& catalog, int code) {
    return catalog.FileExt(code).toLower();
}

bool IsoMedia(const QString& extension) {
    static const QSet<QString> names = {"mp4", "m4v", "mov", "3gp", "3g2"};
    return names.contains(extension);
}

// Containers that hold several sound tracks that players let a person switch between.
bool HoldsSeveralAudioTracks(const ProfileCatalog& catalog, int code) {
    static const QSet<QString> names = {"mp4", "m4v", "mov", "mkv", "webm"};
    return !DeviceFamily(code) && names.contains(Extension(catalog, code));
}

void AddLine(OutputOptions& output, const QString& line) {
    if (!output.ExtOptions.empty())
        output.ExtOptions += '\n';
    output.ExtOptions += line.toStdString();
}

QString MapLine(int streamIndex, int fileIndex = 0) {
    return QStringLiteral("map=%1:%2").arg(fileIndex).arg(streamIndex);
}

bool Matches(const TrackInfo& track, const QString& name) {
    bool number = false;
    const int wanted = name.toInt(&number);
    if (number)
        return track.Number == wanted;
    return !name.isEmpty() &&
           QString::fromStdString(track.Language).compare(name, Qt::CaseInsensitive) == 0;
}

std::vector<TrackInfo> OfKind(const std::vector<TrackInfo>& tracks, TrackInfo::Kind kind) {
    std::vector<TrackInfo> found;
    std::copy_if(tracks.begin(), tracks.end(), std::back_inserter(found),
                 [kind](const TrackInfo& track) { return track.Type == kind; });
    return found;
}

const TrackInfo* DefaultOrFirst(const std::vector<TrackInfo>& tracks) {
    if (tracks.empty())
        return nullptr;
    const auto marked = std::find_if(tracks.begin(), tracks.end(),
                                     [](const TrackInfo& track) { return track.Default; });
    return marked != tracks.end() ? &*marked : &tracks.front();
}

// The moving pictures the engine converts: the first video stream that is no cover, else the
// cover.
const TrackInfo* PictureTrack(const std::vector<TrackInfo>& tracks, MediaProbe& probe) {
    const TrackInfo* cover = nullptr;
    for (const TrackInfo& track : tracks) {
        if (track.Type != TrackInfo::Kind::Video)
            continue;
        VideoStreamInfo info;
        if (probe.GetVideoStreamInfo(track.StreamIndex, info) && !info.AttachedPicture)
            return &track;
        if (!cover)
            cover = &track;
    }
    return cover;
}

QString Said(const TrackInfo& track) {
    return QString::fromStdString(TrackText(track));
}

// The encoders with a constant-rate factor and what else makes it the only rate control: the
// VP9 and AV1 encoders otherwise hold the quality under their default bit rate.
struct QualityEncoder {
    const char* Encoder;
    const char* Extra;
};

constexpr QualityEncoder kQualityEncoders[] = {
    {"libx264", ""},
    {"libx265", ""},
    {"libvpx-vp9", "b=0"},
    {"libsvtav1", "b=0"},
};

const QualityEncoder* QualityEncoderOf(const QString& encoder) {
    for (const QualityEncoder& entry : kQualityEncoders)
        if (encoder == QLatin1String(entry.Encoder))
            return &entry;
    return nullptr;
}

// The H.264 level the job's options name ("level=41"), 30 (the least the builder writes) when
// none.
int AnnouncedLevel(const OutputOptions& output) {
    int level = 30;
    for (const OptionLine& line : ExtendedOptionLines(output.ExtOptions))
        if (line.Name == "level")
            level = std::atoi(line.Value.c_str());
    return level;
}

// A file name as a value of a filter's option inside a filter graph's text: escaped once for
// the option's parser and once more for the graph's.
QString FilterPathValue(const QString& path) {
    const auto escape = [](const QString& text, const QString& special) {
        QString escaped;
        for (const QChar c : text) {
            if (special.contains(c))
                escaped += QLatin1Char('\\');
            escaped += c;
        }
        return escaped;
    };
    return escape(escape(path, QStringLiteral("\\':")), QStringLiteral("\\'[],;"));
}

// Draws the chosen subtitle track into the pictures: text with the libraries' subtitle renderer,
// after the job's own filters (so on the frame as it is written); pictures by the engine, into
// the decoded pictures before the crop and zoom (which they follow). Returns why nothing is
// drawn.
QStringList BurnSubtitles(const std::vector<TrackInfo>& tracks, const QString& name,
                          const std::string& source, int64_t trimStart, OutputOptions& output) {
    const TrackInfo* track = ChosenSubtitleTrack(tracks, name);
    if (!track)
        return {QStringLiteral("no subtitles to burn in: the file has no subtitle track")};
    if (!name.isEmpty() && !Matches(*track, name.trimmed()))
        return {QStringLiteral("no subtitle track \"%1\" in the file").arg(name)};
    if (!track->TextSubtitle && !track->PictureSubtitle)
        return {QStringLiteral("%1 not burned in: its kind of subtitles cannot be drawn")
                    .arg(Said(*track))};
    // A subtitle file beside the source is read on its own, as its only subtitle stream.
    const std::string& file = track->File.empty() ? source : track->File;
    if (const std::string fault = SubtitleTrackFault(file, track->StreamIndex); !fault.empty())
        return {QStringLiteral("%1 left out: %2").arg(Said(*track), QString::fromStdString(fault))};
    // Pictures (DVD, PGS, DVB) are drawn by the engine itself, from the source's own stream.
    if (track->PictureSubtitle && !track->File.empty())
        return {QStringLiteral("%1 not burned in: pictures are drawn from the source's own tracks")
                    .arg(Said(*track))};
    if (track->PictureSubtitle) {
        AddLine(output, QStringLiteral("burnsub=%1").arg(track->StreamIndex));
        return {};
    }
    QString filter = QStringLiteral("subtitles=filename=%1:si=%2")
                         .arg(FilterPathValue(QString::fromStdString(file)))
                         .arg(track->File.empty() ? track->Number - 1 : 0);
    // The pictures of a trimmed row reach the filters timed from the trim's start; the renderer
    // reads the file's own times.
    if (trimStart > 0) {
        const QString seconds = QString::number(double(trimStart) / 1e6, 'f', 6);
        filter = QStringLiteral("setpts=PTS+%1/TB,%2,setpts=PTS-%1/TB").arg(seconds, filter);
    }
    if (!output.VideoFilters.empty())
        output.VideoFilters += ',';
    output.VideoFilters += filter.toStdString();
    return {};
}

}  // namespace

bool WritesSeveralAudioTracks(const ProfileCatalog& catalog, int code) {
    return HoldsSeveralAudioTracks(catalog, code);
}

bool TakesSoftSubtitles(const ProfileCatalog& catalog, int code) {
    const QString extension = Extension(catalog, code);
    return !DeviceFamily(code) && (IsoMedia(extension) || extension == QLatin1String("mkv") ||
                                   extension == QLatin1String("webm"));
}

StreamChoices::SubtitleMode SubtitleModeFor(const ProfileCatalog& catalog,
                                            const StreamChoices& choices, int code) {
    if (choices.Subtitles != Mode::Profile)
        return choices.Subtitles;
    return TakesSoftSubtitles(catalog, code) ? Mode::Keep : Mode::None;
}

QString SoftSubtitleCodec(const ProfileCatalog& catalog, int code, const TrackInfo& track) {
    const QString extension = Extension(catalog, code);
    if (extension == QLatin1String("mkv")) {
        // Matroska keeps text and pictures as they are, except the MP4 kind it has no name for.
        if (track.Codec == "mov_text")
            return QStringLiteral("srt");
        return track.TextSubtitle || track.PictureSubtitle ? QStringLiteral("copy") : QString();
    }
    if (!track.TextSubtitle)
        return {};
    if (IsoMedia(extension))
        return QStringLiteral("mov_text");
    if (extension == QLatin1String("webm"))
        return QStringLiteral("webvtt");
    return {};
}

std::vector<TrackInfo> ChosenAudioTracks(const std::vector<TrackInfo>& tracks,
                                         const QStringList& names, QStringList* unmatched) {
    const std::vector<TrackInfo> audio = OfKind(tracks, TrackInfo::Kind::Audio);
    std::vector<TrackInfo> chosen;
    for (const QString& name : names) {
        const auto found = std::find_if(audio.begin(), audio.end(), [&](const TrackInfo& track) {
            return Matches(track, name.trimmed());
        });
        if (found == audio.end()) {
            if (unmatched)
                unmatched->append(name);
            continue;
        }
        if (std::none_of(chosen.begin(), chosen.end(), [&](const TrackInfo& track) {
                return track.StreamIndex == found->StreamIndex;
            }))
            chosen.push_back(*found);
    }
    if (chosen.empty())
        if (const TrackInfo* fallback = DefaultOrFirst(audio))
            chosen.push_back(*fallback);
    return chosen;
}

const TrackInfo* ChosenSubtitleTrack(const std::vector<TrackInfo>& tracks, const QString& name) {
    const TrackInfo* fallback = nullptr;
    const TrackInfo* first = nullptr;
    for (const TrackInfo& track : tracks) {
        if (track.Type != TrackInfo::Kind::Subtitle)
            continue;
        if (!name.isEmpty() && Matches(track, name.trimmed()))
            return &track;
        if (!first)
            first = &track;
        if (!fallback && track.Default)
            fallback = &track;
    }
    return fallback ? fallback : first;
}

QStringList ApplyStreamChoices(const JobSources& sources, const FilesRecord& record, int code,
                               MediaProbe& probe, OutputOptions& output,
                               std::vector<std::string>* extraInputs) {
    QStringList notes;
    const std::vector<TrackInfo> tracks = ListTracksWithSideCars(probe);
    const StreamChoices& choices = record.Streams;
    QStringList unmatched;
    std::vector<TrackInfo> audio = output.DisableAudio
                                       ? std::vector<TrackInfo>()
                                       : ChosenAudioTracks(tracks, choices.AudioTracks, &unmatched);
    for (const QString& name : unmatched)
        notes << QStringLiteral("no audio track \"%1\" in the file").arg(name);
    if (audio.size() > 1 && !HoldsSeveralAudioTracks(sources.Catalog, code)) {
        for (size_t i = 1; i < audio.size(); ++i)
            notes << QStringLiteral("%1 left out: this profile writes one audio track")
                         .arg(Said(audio[i]));
        audio.resize(1);
    }

    const bool videoJob = !output.DisableVideo;
    const TrackInfo* picture = videoJob ? PictureTrack(tracks, probe) : nullptr;
    std::vector<std::pair<TrackInfo, QString>> subtitles;  // each with its codec
    const Mode mode = SubtitleModeFor(sources.Catalog, choices, code);
    if (videoJob && picture && mode == Mode::Keep) {
        const std::string source = probe.FileName();
        for (const TrackInfo& track : OfKind(tracks, TrackInfo::Kind::Subtitle)) {
            const QString codec = TakesSoftSubtitles(sources.Catalog, code)
                                      ? SoftSubtitleCodec(sources.Catalog, code, track)
                                      : QString();
            // A caller that adds no inputs of its own cannot take a file beside the source.
            if (!track.File.empty() && !extraInputs)
                continue;
            if (codec.isEmpty()) {
                notes << QStringLiteral("%1 left out: the .%2 file takes no such subtitles")
                             .arg(Said(track), Extension(sources.Catalog, code));
                continue;
            }
            if (const std::string fault =
                    SubtitleTrackFault(track.File.empty() ? source : track.File, track.StreamIndex);
                !fault.empty()) {
                notes << QStringLiteral("%1 left out: %2")
                             .arg(Said(track), QString::fromStdString(fault));
                continue;
            }
            subtitles.emplace_back(track, codec);
        }
    }

    if (videoJob && picture && mode == Mode::Burn)
        notes << BurnSubtitles(tracks, choices.BurnTrack, probe.FileName(), record.TrimStart,
                               output);

    // The pictures speak the source's language, else the sound's.
    if (picture) {
        if (!picture->Language.empty())
            output.VideoLanguage = picture->Language;
        else if (!audio.empty() && !audio.front().Language.empty())
            output.VideoLanguage = audio.front().Language;
    }

    // The engine's own choice is the same for a file with one sound track and no subtitles.
    const bool ownChoice = OfKind(tracks, TrackInfo::Kind::Audio).size() <= 1 && subtitles.empty();
    if (mode != Mode::Keep || subtitles.empty())
        output.DisableSubtitle = true;
    if (ownChoice)
        return notes;

    // Every output stream gets its map, in the order the engine makes them: the pictures, the
    // first sound track, then the streams added by the lines below.
    output.DisableSubtitle = true;
    if (videoJob && picture)
        AddLine(output, MapLine(picture->StreamIndex));
    for (const TrackInfo& track : audio) AddLine(output, MapLine(track.StreamIndex));
    for (const auto& [track, codec] : subtitles) {
        int fileIndex = 0;
        if (!track.File.empty()) {
            extraInputs->push_back(track.File);
            fileIndex = int(extraInputs->size());
        }
        AddLine(output, MapLine(track.StreamIndex, fileIndex));
    }
    for (size_t i = 1; i < audio.size(); ++i) AddLine(output, QStringLiteral("newaudio"));
    // A file beside the source carries no language of its own: its name's is given.
    for (const auto& [track, codec] : subtitles)
        AddLine(output,
                QStringLiteral("scodec=%1\nnewsubtitle%2")
                    .arg(codec, track.File.empty() || track.Language.empty()
                                    ? QString()
                                    : QLatin1Char('=') + QString::fromStdString(track.Language)));
    return notes;
}

bool OffersConstantQuality(const JobSources& sources, int code) {
    return QualityEncoderOf(sources.Settings.ReadString(
               ProfileSection(code), profile::paraVideoEncoder, QString())) != nullptr;
}

int ConstantQualityOf(const JobSources& sources, const FilesRecord& record, int code) {
    if (!OffersConstantQuality(sources, code))
        return -1;
    if (record.Streams.Quality >= 0)
        return record.Streams.Quality;
    return ParseQualityText(sources.Settings.ReadString(ProfileSection(code),
                                                        profile::paraVideoBitRate, QString()))
        .value_or(-1);
}

void ApplyConstantQuality(const JobSources& sources, const FilesRecord& record, int code,
                          OutputOptions& output) {
    if (output.DisableVideo)
        return;
    const QString section = ProfileSection(code);
    const QualityEncoder* encoder = QualityEncoderOf(
        sources.Settings.ReadString(section, profile::paraVideoEncoder, QString()));
    if (!encoder)
        return;
    const int quality = ConstantQualityOf(sources, record, code);
    if (quality < 0)
        return;
    output.VideoBitrate = -1;
    AddLine(output, QStringLiteral("crf=%1").arg(quality));
    if (*encoder->Extra)
        AddLine(output, QLatin1String(encoder->Extra));
    if (DeviceFamily(code) && output.VideoMaxRate > 0) {
        // The device's ceiling holds the peaks; the encoder needs a buffer to keep it.
        if (output.VideoBufSize <= 0)
            output.VideoBufSize = output.VideoMaxRate;
    } else if (QLatin1String(encoder->Encoder) == profile::H264Encoder) {
        // The presets' ceiling was made for their bit rates; the quality is held only by the
        // level the stream announces.
        long maxKbps = 0, maxBufferKbit = 0;
        if (H264LevelCeiling(AnnouncedLevel(output), maxKbps, maxBufferKbit)) {
            output.VideoMaxRate = int(maxKbps * 1000);
            output.VideoBufSize = int(maxBufferKbit * 1000);
        }
    } else {
        output.VideoMaxRate = -1;
        output.VideoBufSize = -1;
    }
}

}  // namespace kavel
