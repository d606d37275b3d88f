/*
 * Backs the dialog that picks which audio tracks and what subtitle handling one list row's
 * conversion writes, and describes such choices in words. Load probes the row's file (with
 * side-car tracks) and LoadTracks sorts the tracks and seeds the checks, subtitle mode and burn
 * track from the row's StreamChoices and the profile's abilities. The setters change that state
 * and emit Changed, and Apply writes it back into the row and announces the change. Summary
 * describes the current state, and RowWritesText builds a temporary model for a row to add a size
 * estimate from the profile's bit rates.
 */
#include "queue/TracksModel.h"

#include "common/IniFile.h"
#include "engine/base/FFmpegLoader.h"
#include "engine/probe/MediaProbe.h"
#include "profiles/ProfileCatalog.h"
#include "profiles/StreamJob.h"
#include "queue/ConversionList.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>

namespace kavel {

namespace {

using Mode = StreamChoices::SubtitleMode;

// Maps Keep and Burn to their texts; every other mode reads as no subtitles.
QString ModeText(Mode mode) {
    switch (mode) {
        case Mode::Keep:
            return QCoreApplication::translate("kavel::TracksDialog", "Keep as soft subtitles");
        case Mode::Burn:
            return QCoreApplication::translate("kavel::TracksDialog", "Burn one into the pictures");
        default:
            return QCoreApplication::translate("kavel::TracksDialog", "No subtitles");
    }
}

QStringList Lines(const std::vector<TrackInfo>& tracks) {
    QStringList lines;
    for (const TrackInfo& track : tracks) lines << QString::fromStdString(TrackText(track));
    return lines;
}

}  // namespace

QString StreamChoicesText(const StreamChoices& choices) {
    // Default-constructed choices mean nothing was chosen, so no text; otherwise the audio,
    // subtitle and quality parts are joined by "; ".
    if (choices == StreamChoices())
        return {};
    QStringList parts;
    // An empty track list means the default audio track; otherwise the numbers are listed, e.g.
    // "audio tracks 1, 3".
    parts << (choices.AudioTracks.isEmpty()
                  ? QCoreApplication::translate("kavel::TracksDialog", "the default audio track")
                  : (choices.AudioTracks.size() == 1
                         ? QCoreApplication::translate("kavel::TracksDialog", "audio track %1")
                         : QCoreApplication::translate("kavel::TracksDialog", "audio tracks %1"))
                        .arg(choices.AudioTracks.join(QStringLiteral(", "))));
    switch (choices.Subtitles) {
        case Mode::Keep:
            parts << QCoreApplication::translate("kavel::TracksDialog", "soft subtitles kept");
            break;
        case Mode::Burn:
            parts << (choices.BurnTrack.isEmpty()
                          ? QCoreApplication::translate("kavel::TracksDialog",
                                                        "the default subtitle track burned in")
                          : QCoreApplication::translate("kavel::TracksDialog",
                                                        "subtitle track %1 burned in")
                                .arg(choices.BurnTrack));
            break;
        case Mode::None:
            parts << QCoreApplication::translate("kavel::TracksDialog", "no subtitles");
            break;
        // Modes other than Keep, Burn and None leave the subtitles to the profile.
        default:
            parts << QCoreApplication::translate("kavel::TracksDialog",
                                                 "subtitles as the profile writes them");
    }
    if (choices.Quality >= 0)
        parts << QCoreApplication::translate("kavel::TracksDialog", "quality %1")
                     .arg(choices.Quality);
    return QCoreApplication::translate("kavel::TracksDialog", "Writes %1")
        .arg(parts.join(QStringLiteral("; ")));
}

TracksModel::TracksModel(ConversionList& list, const ProfileCatalog& catalog, int code)
    : list_(list), catalog_(catalog), code_(code) {}

bool TracksModel::Load(int row) {
    // State is reset before any check, so a failed load leaves row_ at -1 with error_ set.
    row_ = -1;
    audio_.clear();
    subtitles_.clear();
    checked_.clear();
    if (row < 0 || row >= list_.Count()) {
        error_ = QCoreApplication::translate("kavel::TracksDialog", "Please select a file first.");
        return false;
    }
    MediaProbe probe;
    if (!probe.LoadFile(list_.Row(row).Caption.toStdString())) {
        error_ = QString::fromStdString(probe.LastErrMsg());
        return false;
    }
    return LoadTracks(row, ListTracksWithSideCars(probe));
}

// Repeats Load's reset so callers can supply tracks directly, as RowWritesText does.
bool TracksModel::LoadTracks(int row, const std::vector<TrackInfo>& tracks) {
    row_ = -1;
    audio_.clear();
    subtitles_.clear();
    checked_.clear();
    if (row < 0 || row >= list_.Count()) {
        error_ = QStringLiteral("Please select a file first.");
        return false;
    }
    // Tracks that are neither audio nor subtitle are dropped.
    for (const TrackInfo& track : tracks) {
        if (track.Type == TrackInfo::Kind::Audio)
            audio_.push_back(track);
        else if (track.Type == TrackInfo::Kind::Subtitle)
            subtitles_.push_back(track);
    }
    row_ = row;
    several_ = WritesSeveralAudioTracks(catalog_, code_);
    const StreamChoices& choices = list_.Row(row).Record.Streams;
    std::vector<TrackInfo> chosen = ChosenAudioTracks(tracks, choices.AudioTracks, nullptr);
    // A profile that writes a single audio track keeps only the first chosen one, e.g. chosen
    // tracks 2 and 3 leave only 2 checked.
    if (!several_ && chosen.size() > 1)
        chosen.resize(1);
    // checked_ runs parallel to audio_, matched to the chosen tracks by StreamIndex.
    for (const TrackInfo& track : audio_)
        checked_.push_back(std::any_of(chosen.begin(), chosen.end(), [&](const TrackInfo& one) {
            return one.StreamIndex == track.StreamIndex;
        }));
    mode_ = SubtitleModeFor(catalog_, choices, code_);
    const std::vector<Mode> offered = OfferedModes();
    // A stored mode the profile or file does not offer becomes None. For example, Keep on a
    // profile without soft subtitles, or any mode on a file without subtitles.
    if (std::find(offered.begin(), offered.end(), mode_) == offered.end())
        mode_ = Mode::None;
    burnTrack_ = 0;
    // burnTrack_ is the chosen track's Number minus one, and 0 when no track is chosen.
    if (const TrackInfo* burned = ChosenSubtitleTrack(tracks, choices.BurnTrack))
        burnTrack_ = burned->Number - 1;
    error_.clear();
    emit Changed();
    return true;
}

QString TracksModel::FileName() const {
    return row_ >= 0 ? QFileInfo(list_.Row(row_).Caption).fileName() : QString();
}

QStringList TracksModel::AudioLines() const {
    return Lines(audio_);
}

// Out-of-range indexes read as unchecked.
bool TracksModel::AudioChecked(int index) const {
    return index >= 0 && size_t(index) < checked_.size() && checked_[size_t(index)];
}

void TracksModel::SetAudioChecked(int index, bool checked) {
    if (index < 0 || size_t(index) >= checked_.size() || checked_[size_t(index)] == checked)
        return;
    // The last checked track cannot be unchecked, but Changed is still emitted so a view resyncs
    // its box.
    if (!checked && std::count(checked_.begin(), checked_.end(), true) <= 1) {
        emit Changed();  // the last track stays: a view that unchecked it shows it again
        return;
    }
    // Without several tracks, checking one clears the others, so the checks act like radio
    // buttons.
    if (checked && !several_)
        std::fill(checked_.begin(), checked_.end(), false);
    checked_[size_t(index)] = checked;
    emit Changed();
}

// A file without subtitles offers no mode; Keep is offered only when the profile takes soft
// subtitles.
std::vector<StreamChoices::SubtitleMode> TracksModel::OfferedModes() const {
    if (subtitles_.empty())
        return {};
    if (TakesSoftSubtitles(catalog_, code_))
        return {Mode::Keep, Mode::Burn, Mode::None};
    return {Mode::Burn, Mode::None};
}

QStringList TracksModel::SubtitleModeTexts() const {
    QStringList texts;
    for (const Mode mode : OfferedModes()) texts << ModeText(mode);
    return texts;
}

// Returns -1 when the current mode is not among those offered.
int TracksModel::SubtitleModeIndex() const {
    const std::vector<Mode> offered = OfferedModes();
    const auto found = std::find(offered.begin(), offered.end(), mode_);
    return found == offered.end() ? -1 : int(found - offered.begin());
}

void TracksModel::SetSubtitleModeIndex(int index) {
    const std::vector<Mode> offered = OfferedModes();
    // Out-of-range or unchanged indexes are ignored without a signal.
    if (index < 0 || size_t(index) >= offered.size() || offered[size_t(index)] == mode_)
        return;
    mode_ = offered[size_t(index)];
    emit Changed();
}

QStringList TracksModel::SubtitleLines() const {
    return Lines(subtitles_);
}

void TracksModel::SetBurnTrackIndex(int index) {
    if (index < 0 || size_t(index) >= subtitles_.size() || index == burnTrack_)
        return;
    burnTrack_ = index;
    emit Changed();
}

bool TracksModel::BurnTrackEnabled() const {
    return mode_ == Mode::Burn && !subtitles_.empty();
}

// Relies on checked_ having one entry per audio track, as LoadTracks leaves it.
QString TracksModel::Summary() const {
    QStringList audio;
    for (size_t i = 0; i < audio_.size(); ++i)
        if (checked_[i])
            audio << QString::fromStdString(TrackText(audio_[i]));
    QString text = audio.isEmpty()
                       ? QCoreApplication::translate("kavel::TracksDialog", "Writes no sound")
                       : QCoreApplication::translate("kavel::TracksDialog", "Writes %1")
                             .arg(audio.join(QStringLiteral(", ")));
    if (subtitles_.empty())
        return text +
               QCoreApplication::translate("kavel::TracksDialog", "; the file has no subtitles.");
    switch (mode_) {
        case Mode::Keep: {
            QStringList kept;
            // Only tracks for which the profile has a soft subtitle codec are kept. If none
            // qualify, the text names the output extension, lower-cased, as taking none of them.
            for (const TrackInfo& track : subtitles_)
                if (!SoftSubtitleCodec(catalog_, code_, track).isEmpty())
                    kept << QString::fromStdString(TrackText(track));
            if (kept.isEmpty())
                return text + QCoreApplication::translate(
                                  "kavel::TracksDialog",
                                  "; no subtitles: the .%1 file takes none of these.")
                                  .arg(catalog_.FileExt(code_).toLower());
            return text + QCoreApplication::translate("kavel::TracksDialog",
                                                      "; keeps %1 as soft subtitles.")
                              .arg(kept.join(QStringLiteral(", ")));
        }
        case Mode::Burn:
            return text +
                   QCoreApplication::translate("kavel::TracksDialog",
                                               "; burns %1 into the pictures.")
                       .arg(QString::fromStdString(TrackText(subtitles_[size_t(burnTrack_)])));
        default:
            return text + QCoreApplication::translate("kavel::TracksDialog", "; no subtitles.");
    }
}

// Returns empty when the engine libraries are not loaded, the row is out of range, or the file
// cannot be probed.
QString RowWritesText(ConversionList& list, int row) {
    // A list without the engine's libraries (a test of texts only) has no probe to ask.
    if (!LibrariesLoaded(EngineLibraries) || row < 0 || row >= list.Count())
        return {};
    MediaProbe probe;
    if (!probe.LoadFile(list.Row(row).Caption.toStdString()))
        return {};
    return RowWritesText(list, row, ListTracksWithSideCars(probe));
}

// Uses the list's current profile, and returns empty when the row cannot be loaded.
QString RowWritesText(ConversionList& list, int row, const std::vector<TrackInfo>& tracks) {
    const int code = list.ProfileCode();
    TracksModel model(list, list.Catalog(), code);
    if (!model.LoadTracks(row, tracks))
        return {};
    QString text = model.Summary();
    const JobSources sources = list.Sources();
    const FilesRecord& record = list.Row(row).Record;
    const QString section = ProfileSection(code);
    // A quality gives no bit rate to work the size out from: the encoder spends what each
    // picture needs.
    if (const int quality = ConstantQualityOf(sources, record, code); quality >= 0)
        return text +
               QCoreApplication::translate("kavel::TracksDialog",
                                           "\nDestination size: only an estimate, the pictures are "
                                           "converted at quality %1.")
                   .arg(quality);
    // As the job builder reads them, with its defaults; "as source" gives no figure.
    const auto rate = [&](const QString& key, const QString& fallback) {
        // Reads a rate in kbit/s from the profile section with the fallback shown; anything not a
        // positive number, such as "as source", gives -1.
        const QString value = sources.Settings.ReadString(section, key, fallback).trimmed();
        bool number = false;
        const double kbps = value.toDouble(&number);
        return number && kbps > 0 ? kbps : -1.0;
    };
    // The video rate counts only when the profile names a video encoder; otherwise it is 0.
    const bool pictures =
        !sources.Settings.ReadString(section, profile::paraVideoEncoder, QString()).isEmpty();
    const double video = pictures ? rate(profile::paraVideoBitRate, QStringLiteral("512")) : 0.0;
    const double audio = rate(profile::paraAudioBitRate, QStringLiteral("128"));
    // Seconds are the duration minus the trim start, capped by the trim length: 60 s with a 10 s
    // start and 20 s length gives min(50, 20) = 20.
    double seconds = record.DurationSeconds - double(std::max<int64_t>(record.TrimStart, 0)) / 1e6;
    if (record.TrimLength > 0)
        seconds = std::min(seconds, double(record.TrimLength) / 1e6);
    // Any unknown rate or a non-positive length leaves the summary without a size.
    if (video < 0 || audio < 0 || seconds <= 0)
        return text;
    // Multiplying kbit/s by 1000 / 8 gives bytes per second. For example, 512 + 128 = 640 kbit/s
    // over 20 s is 1,600,000 bytes, shown as "1.5 MB".
    const double bytes = (video + audio) * 1000.0 / 8 * seconds;
    const QString size = bytes >= 1024 * 1024
                             ? QCoreApplication::translate("kavel::TracksDialog", "%1 MB")
                                   .arg(bytes / (1024 * 1024), 0, 'f', 1)
                             : QCoreApplication::translate("kavel::TracksDialog", "%1 KB")
                                   .arg(bytes / 1024, 0, 'f', 1);
    return text + QCoreApplication::translate("kavel::TracksDialog",
                                              "\nDestination size: about %1 at %2 kbit/s.")
                      .arg(size)
                      .arg(video + audio);
}

// Stores the checked tracks by their Number, not their StreamIndex. The subtitle mode and burn
// track are written only when the file has subtitles, so otherwise the row keeps its earlier
// values.
void TracksModel::Apply() {
    if (row_ < 0 || row_ >= list_.Count())
        return;
    StreamChoices& choices = list_.Row(row_).Record.Streams;
    choices.AudioTracks.clear();
    for (size_t i = 0; i < audio_.size(); ++i)
        if (checked_[i])
            choices.AudioTracks << QString::number(audio_[i].Number);
    if (!subtitles_.empty()) {
        choices.Subtitles = mode_;
        choices.BurnTrack = QString::number(subtitles_[size_t(burnTrack_)].Number);
    }
    list_.MarkRowChanged(row_);
}

}  // namespace kavel
