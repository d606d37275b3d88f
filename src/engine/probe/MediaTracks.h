#pragma once

#include <string>
#include <vector>

namespace kavel {

class MediaProbe;

// One stream of a file as a person chooses it: which kind, in which language, under which title.
struct TrackInfo {
    enum class Kind { Video, Audio, Subtitle, Other };
    int StreamIndex = -1;  // the stream's index in the file
    Kind Type = Kind::Other;
    int Number = 0;        // counted from 1 among the file's tracks of its kind
    std::string Language;  // ISO 639-2 as stored ("eng"); empty when none or "und"
    std::string Title;
    std::string Codec;     // the decoder's short name ("aac", "subrip"); empty when unknown
    int Channels = 0;      // audio only
    bool Default = false;  // marked as the track to play by default
    // Subtitles only: text events (SubRip, ASS, WebVTT, mov_text) or pictures (DVD, PGS, DVB).
    bool TextSubtitle = false;
    bool PictureSubtitle = false;
    // The file the track is in when it is not the source: a subtitle file beside it. Empty for
    // the source's own streams.
    std::string File;
};

// Every stream of the file the probe holds, in file order; empty without a file.
std::vector<TrackInfo> ListTracks(const MediaProbe& probe);

// The subtitle files beside a source with the same base name ("film.srt", "film.en.srt",
// "film.ass", "film.vtt" for "film.mkv"), each as a subtitle track of the source numbered from
// firstNumber, in name order: StreamIndex its stream in that file, Language from the name's
// middle part ("en" or "eng" as "eng"). Files that do not open as subtitles are passed over.
std::vector<TrackInfo> SideCarSubtitles(const std::string& source, int firstNumber);

// ListTracks and then the subtitle files beside the probe's file, numbered after its own.
std::vector<TrackInfo> ListTracksWithSideCars(const MediaProbe& probe);

// "audio track 2 (spa, \"Doblaje\", aac, 2 channels, default)": how lists and the log name a
// track.
std::string TrackText(const TrackInfo& track);

// Why the subtitle stream at streamIndex of the file cannot be converted: no decoder, or its
// first events do not decode ("Invalid data found when processing input"), or for picture
// subtitles none of the first ones (all, in a short file) gives a picture ("none of its
// subtitles decodes"). Empty when they decode. Opens the file on its own (the caller's probe keeps
// its place) and reads at most a few thousand packets. Any thread.
std::string SubtitleTrackFault(const std::string& fileName, int streamIndex);

}  // namespace kavel
