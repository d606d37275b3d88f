#include "cli/InfoCommand.h"

#include "engine/probe/MediaProbe.h"
#include "engine/probe/MediaTracks.h"

namespace kavel {

namespace {

// The probe's texts name the file in most failures ("NAME: reason"); the others get it here.
std::string FailureLine(const std::string& file, const std::string& reason) {
    const bool named = reason.compare(0, file.size() + 1, file + ":") == 0;
    return "kavel-convert: " + (named ? reason : file + ": " + reason);
}

// Every track as --audio-track and --subtitles name it: "  audio track 2 (spa, aac, ...)".
std::string TracksText(const std::vector<TrackInfo>& tracks) {
    std::string text;
    for (const TrackInfo& track : tracks)
        if (track.Type != TrackInfo::Kind::Other)
            text += "  " + TrackText(track) + "\n";
    return text.empty() ? text : "Tracks:\n" + text;
}

}  // namespace

int RunInfo(const std::vector<std::string>& files, std::ostream& out, std::ostream& errors) {
    int status = 0;
    bool first = true;
    MediaProbe probe;
    for (const std::string& file : files) {
        if (!probe.LoadFile(file)) {
            errors << FailureLine(file, probe.LastErrMsg()) << '\n';
            status = 1;
            continue;
        }
        if (!first) {
            out << '\n';
        }
        first = false;
        out << probe.Description();
        out << TracksText(ListTracks(probe));
        probe.Close();
    }
    out.flush();
    return status;
}

}  // namespace kavel
