#pragma once

#include "editing/StreamChoices.h"
#include "engine/probe/MediaTracks.h"

#include <QObject>
#include <QStringList>

#include <vector>

namespace kavel {

class ConversionList;
class ProfileCatalog;

// The row's track choices in words, for its tooltip: "Writes audio tracks 1, spa; subtitle
// track 2 burned in; quality 20". Empty for a row left at the file's and profile's defaults.
QString StreamChoicesText(const StreamChoices& choices);

// What row Row of the list will write under the list's profile, worked out from its file as a
// run does (its own tracks and the subtitle files beside it), for the row's tooltip: the
// Summary of its tracks, then its destination's size, "about 4.5 MB at 6128 kbit/s." at a bit
// rate, marked as only an estimate at a quality. Empty when the file does not open. Probes the
// file: for a tooltip, not for painting.
QString RowWritesText(ConversionList& list, int row);
// The same from the file's tracks as read before (ListTracksWithSideCars): no probe.
QString RowWritesText(ConversionList& list, int row, const std::vector<TrackInfo>& tracks);

// What the "Tracks" dialog decides for one row of the list: which audio tracks it writes (one
// where the profile takes one: checking a track then unchecks the other; one always stays
// checked), what happens to its subtitles (the modes the profile's container allows) and which
// subtitle track is burned in. Apply writes the choices into the row's record. Main thread only.
class TracksModel : public QObject {
    Q_OBJECT

public:
    // The list and catalog outlive the model; code is the current profile.
    TracksModel(ConversionList& list, const ProfileCatalog& catalog, int code);

    // Reads the row's file and its current choices. False when there is no such row or its file
    // does not open (Error() says why).
    bool Load(int row);
    // The same with the file's tracks as read before (ListTracksWithSideCars).
    bool LoadTracks(int row, const std::vector<TrackInfo>& tracks);
    const QString& Error() const { return error_; }
    // The file's name, for the caption.
    QString FileName() const;

    // One line per audio track ("audio track 2 (spa, aac, 2 channels, default)").
    QStringList AudioLines() const;
    bool AudioChecked(int index) const;
    void SetAudioChecked(int index, bool checked);
    bool SeveralAudioTracks() const { return several_; }

    // "Keep as soft subtitles" (where the container takes them), "Burn one into the pictures",
    // "No subtitles"; empty when the file has no subtitle track.
    QStringList SubtitleModeTexts() const;
    int SubtitleModeIndex() const;
    void SetSubtitleModeIndex(int index);
    // The subtitle tracks, one line each, for the burned-in choice.
    QStringList SubtitleLines() const;
    int BurnTrackIndex() const { return burnTrack_; }
    void SetBurnTrackIndex(int index);
    // The burned-in track is chosen only while burning in.
    bool BurnTrackEnabled() const;
    // What the row will write, in words: "Writes audio track 2 (spa, ...); subtitles kept".
    QString Summary() const;

    // Writes the choices into the row's record and announces the row's change.
    void Apply();

signals:
    void Changed();

private:
    std::vector<StreamChoices::SubtitleMode> OfferedModes() const;

    ConversionList& list_;
    const ProfileCatalog& catalog_;
    int code_;
    int row_ = -1;
    QString error_;
    std::vector<TrackInfo> audio_;
    std::vector<TrackInfo> subtitles_;
    std::vector<bool> checked_;
    bool several_ = false;
    StreamChoices::SubtitleMode mode_ = StreamChoices::SubtitleMode::None;
    int burnTrack_ = 0;
};

}  // namespace kavel
