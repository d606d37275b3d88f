#pragma once

// A profile's conversion of one file as the batch run builds it for a row at the profile's
// defaults, run by the engine or described as the `ffmpeg` program's command line: what the
// benchmarks that hold a profile against the peer share.

#include "BenchProcess.h"
#include "engine/options/OptionParser.h"
#include "engine/options/OptionRecords.h"
#include "engine/transcoder/Transcoder.h"
#include "profiles/ProfileCatalog.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace kavel::bench {

struct ProfileJob {
    InputOptions Input;
    OutputOptions Output;
};

// The records of source converted by profile code into output, with the profile's defaults
// restored in the settings file first; throws FFmpegException when the file cannot be probed or
// the profile cannot convert it.
ProfileJob BuildProfileJob(const QString& settingsPath, const ProfileCatalog& catalog, int code,
                           const std::string& source, const std::string& output);

struct OpenedJob {
    std::unique_ptr<Transcoder> Engine;
    std::unique_ptr<OptionParser> Parser;
};

// Opens input and output from the records (the output removed first: the engine never replaces
// a file); throws FFmpegException with the reason.
OpenedJob OpenJob(const ProfileJob& job, int threads);

// Wall and processor seconds from opening the files to the closed output.
RunTimes RunJob(const ProfileJob& job, int threads);

// The peer's command line for the settings the engine's opening derived from the records, with
// videoFilters (-vf) when not empty.
std::vector<std::string> PeerArguments(const std::string& peer, int threads, const ProfileJob& job,
                                       const TranscoderState& state, const std::string& output,
                                       const std::string& videoFilters = {});

}  // namespace kavel::bench
