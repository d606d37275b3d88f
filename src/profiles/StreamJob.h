#pragma once

#include "editing/StreamChoices.h"
#include "profiles/JobBuilder.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace kavel {

struct TrackInfo;

// The subtitle mode a row converts with under profile Code: the row's own choice, or for
// StreamChoices::SubtitleMode::Profile "keep" where the profile's container takes soft
// subtitles outside the device families, "none" elsewhere.
StreamChoices::SubtitleMode SubtitleModeFor(const ProfileCatalog& catalog,
                                            const StreamChoices& choices, int code);

// The soft subtitle codec profile Code's container takes for a source track of this codec:
// "mov_text" (MP4, MOV, 3GP), "webvtt" (WebM), "copy" or "srt" (Matroska); empty where the
// container takes none of this kind (picture subtitles outside Matroska, AVI, MPEG, ...).
QString SoftSubtitleCodec(const ProfileCatalog& catalog, int code, const TrackInfo& track);

// Profile Code writes several audio tracks (its container lets players switch between them, and
// it is no device family's).
bool WritesSeveralAudioTracks(const ProfileCatalog& catalog, int code);
// Profile Code's container takes soft subtitles of some kind.
bool TakesSoftSubtitles(const ProfileCatalog& catalog, int code);

// The audio tracks of the source (those ListTracks gives) that the row's AudioTracks name, in
// order, without repeats; the default-marked track (else the first) when it names none. A name
// that matches no track is said in unmatched.
std::vector<TrackInfo> ChosenAudioTracks(const std::vector<TrackInfo>& tracks,
                                         const QStringList& names, QStringList* unmatched);

// The subtitle track a name picks ("2" or "spa"), else the default-marked, else the first; null
// when the source has none.
const TrackInfo* ChosenSubtitleTrack(const std::vector<TrackInfo>& tracks, const QString& name);

// Adds the row's track choices to a job BuildConversionJob filled: the chosen audio tracks
// (several only where the profile's container and device take them), the soft subtitle tracks
// that decode (a broken one is left out) and the languages of the output's streams, the
// pictures' taking the source video's, else the first audio track's. Returns why a chosen track
// is not in the output, one sentence per track ("subtitle track 2 (eng, subrip) left out:
// Invalid data found when processing input"); empty when every one is. Leaves a job of a file
// with one audio track and no subtitles as it was. Main thread; the probe holds the source.
// A subtitle file beside the source that is kept is read as one more input: its name is
// appended to extraInputs (the task's inputs after the source, in order), which the caller adds
// to the task from the row's trim start; without extraInputs such files are not kept.
QStringList ApplyStreamChoices(const JobSources& sources, const FilesRecord& record, int code,
                               MediaProbe& probe, OutputOptions& output,
                               std::vector<std::string>* extraInputs = nullptr);

// Replaces the profile's bit rate with a constant quality, the encoder's constant-rate factor,
// where the encoder has one (x264, x265, VP9, SVT-AV1): the row's Quality when it has one, else
// a "quality N" bit-rate choice. A device family's rate ceiling stays as the stream's peak;
// elsewhere no ceiling holds the quality back. Other encoders keep their bit rate.
void ApplyConstantQuality(const JobSources& sources, const FilesRecord& record, int code,
                          OutputOptions& output);

// The constant quality a row converts its pictures at under profile Code (the row's own, else
// the profile's "quality N" choice); -1 when it converts at a bit rate.
int ConstantQualityOf(const JobSources& sources, const FilesRecord& record, int code);

// True when profile Code's video encoder has a constant-rate factor.
bool OffersConstantQuality(const JobSources& sources, int code);

}  // namespace kavel
