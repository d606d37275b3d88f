// Conversion speed of today's profiles (600 H.264, 602 HEVC, 604 VP9, 605 AV1) against the ffmpeg
// command-line tool, on a generated 1080p clip.
//
//   todays_profiles_bench [--seconds S] [--threads N] [--repeat R] [--ffmpeg PATH] [--keep]
//                         [--profiles 600,602,604,605]
//
// Our side is what a batch run does for a list row: the job builder turns the profile's catalog
// defaults into option records, the records open the engine's transcoder, and it converts. The
// peer gets the same codec, muxer and stream settings as the libraries read them back from the
// engine's opening (printed as its command line). Each side runs R times, alternating; the
// fastest run counts. Both sides are timed from opening the files to the closed output; the
// peer's time also holds its process start.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BenchClip.h"
#include "BenchProcess.h"
#include "ProfileJob.h"
#include "common/IniFile.h"
#include "editing/FilesRecord.h"
#include "engine/base/FFmpegException.h"
#include "engine/base/FileNames.h"
#include "engine/options/CodecNames.h"
#include "engine/options/OptionParser.h"
#include "engine/options/OptionRecords.h"
#include "engine/probe/MediaProbe.h"
#include "engine/transcoder/Transcoder.h"
#include "profiles/JobBuilder.h"
#include "profiles/ProfileCatalog.h"
#include "profiles/ProfileTable.h"

extern "C" {
#include <libavformat/avformat.h>
}

using namespace kavel;

namespace {

struct Settings {
    double Seconds = 10;
    int Threads = 0;
    int Repeat = 2;
    std::string Peer = "ffmpeg";
    bool Keep = false;
    std::vector<int> Profiles = {600, 602, 604, 605};
};

std::vector<int> ParseCodes(const std::string& text) {
    std::vector<int> codes;
    std::stringstream list(text);
    for (std::string item; std::getline(list, item, ',');) codes.push_back(std::atoi(item.c_str()));
    return codes;
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    if (!bench::ReadOptions(
            argc, argv,
            "[--seconds S] [--threads N] [--repeat R] [--ffmpeg PATH] [--keep] "
            "[--profiles 600,602,604,605]",
            {{"--seconds", [&](const char* value) { settings.Seconds = std::atof(value); }},
             {"--threads", [&](const char* value) { settings.Threads = std::atoi(value); }},
             {"--repeat",
              [&](const char* value) { settings.Repeat = std::max(1, std::atoi(value)); }},
             {"--ffmpeg", [&](const char* value) { settings.Peer = value; }},
             {"--keep", [&](const char*) { settings.Keep = true; }, true},
             {"--profiles", [&](const char* value) { settings.Profiles = ParseCodes(value); }}}))
        return 2;
    if (!bench::LoadEngine())
        return 1;
    const bench::TemporaryFolder temporary(settings.Keep);
    if (!temporary.Made())
        return 1;
    const std::string& folder = temporary.Path();
    const std::string source = folder + "/source.mp4";
    const QString settingsPath = QString::fromStdString(folder + "/settings.ini");
    const ProfileCatalog catalog(QStringLiteral(KAVEL_SOURCE_DIR "/data/kaveliphoneformat.ini"));
    int status = 0;
    try {
        bench::MakeClip(source, settings.Seconds, 1920, 1080);
        std::printf("source: 1920x1080 25 fps mpeg4 + aac, %s\n",
                    bench::DescribeFile(source).c_str());
        std::printf("codec threads: %d (0 = the libraries choose), runs per side: %d\n\n",
                    settings.Threads, settings.Repeat);
        std::printf("%-38s %9s %9s %6s %9s %9s %6s %8s\n", "profile", "engine s", "ffmpeg s",
                    "ratio", "engine cpu", "ffmpeg cpu", "ratio", "s/min");
        for (const int code : settings.Profiles) {
            const ProfileEntry* entry = FindProfile(code);
            if (!entry)
                throw FFmpegException("no profile " + std::to_string(code));
            const std::string ext = catalog.FileExt(code).toStdString();
            const std::string ours = folder + "/engine_" + std::to_string(code) + "." + ext;
            const std::string peer = folder + "/peer_" + std::to_string(code) + "." + ext;
            const bench::ProfileJob job =
                bench::BuildProfileJob(settingsPath, catalog, code, source, ours);
            std::vector<std::string> args;
            {
                // The peer's settings come from a first, untimed opening.
                bench::OpenedJob opened = bench::OpenJob(job, settings.Threads);
                args = bench::PeerArguments(settings.Peer, settings.Threads, job,
                                            opened.Engine->State(), peer);
                opened.Engine->Release();
            }
            std::string line;
            for (const auto& arg : args) line += arg + " ";
            std::printf("peer: %s\n", line.c_str());
            bench::BestTimes ourBest, peerBest;
            for (int run = 0; run < settings.Repeat; ++run) {
                // Alternate which side goes first, so neither always runs on a warmer machine.
                if (run % 2 == 0) {
                    ourBest.Keep(bench::RunJob(job, settings.Threads));
                    peerBest.Keep(bench::RunProcess(args));
                } else {
                    peerBest.Keep(bench::RunProcess(args));
                    ourBest.Keep(bench::RunJob(job, settings.Threads));
                }
            }
            // The cost per minute of 1080p is the engine's wall time scaled to a minute.
            std::printf(
                "%-38s %9.2f %9.2f %6.3f %9.2f %9.2f %6.3f %8.0f\n", entry->Name, ourBest.Wall,
                peerBest.Wall, ourBest.Wall / peerBest.Wall, ourBest.Processor, peerBest.Processor,
                ourBest.Processor / peerBest.Processor, ourBest.Wall * 60 / settings.Seconds);
            std::printf("  outputs: engine %s, ffmpeg %s\n", bench::DescribeFile(ours).c_str(),
                        bench::DescribeFile(peer).c_str());
            std::fflush(stdout);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "benchmark failed: %s\n", error.what());
        status = 1;
    }
    return status;
}
