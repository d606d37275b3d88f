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

// One conversion's records, as the batch run builds them for a row with the profile's defaults.
struct Job {
    InputOptions Input;
    OutputOptions Output;
};

Job BuildJob(const QString& settingsPath, const ProfileCatalog& catalog, int code,
             const std::string& source, const std::string& output) {
    IniFile settings(settingsPath);
    RestoreDefaults(settings, catalog, code);
    bench::PrintingPrompter prompter;
    MediaProbe probe;
    if (!probe.LoadFile(source))
        throw FFmpegException(probe.LastErrMsg());
    const QString obstacle = ConversionObstacle({settings, catalog, prompter}, {}, code, probe);
    if (!obstacle.isEmpty())
        throw FFmpegException(obstacle.toStdString());
    Job job;
    job.Input.FileName = source;
    job.Output.FileName = output;
    FilesRecord record;
    record.Zoom = settings.ReadString(ProfileSection(code), profile::paraZoom, profile::ZoomFull);
    BuildConversionJob({settings, catalog, prompter}, record, code, job.Output, probe, job.Input);
    probe.Close();
    return job;
}

struct Opened {
    std::unique_ptr<Transcoder> Engine;
    std::unique_ptr<OptionParser> Parser;
};

// Opens input and output from the records; throws FFmpegException with the reason.
Opened Open(Job job, int threads) {
    Opened opened;
    opened.Engine = std::make_unique<Transcoder>();
    opened.Engine->State().Generic.Create();
    opened.Engine->State().Verbose = -1;
    opened.Engine->SetThreadCount(threads);
    opened.Parser = std::make_unique<OptionParser>(opened.Engine->State(), *opened.Engine);
    // The engine never replaces a file: each timed run writes the output afresh.
    std::filesystem::remove(job.Output.FileName);
    ApplyInputRecord(*opened.Parser, &job.Input, job.Input.FileName);
    const std::string output = job.Output.FileName;
    ApplyOutputRecord(*opened.Parser, &job.Output, output);
    return opened;
}

// Wall and processor seconds from opening the files to the closed output.
bench::RunTimes RunEngine(const Job& job, int threads) {
    const bench::RunClock clock;
    Opened opened = Open(job, threads);
    opened.Engine->Transcode();
    opened.Engine->Release();
    return clock.Elapsed();
}

// The peer's command line for the settings the engine's opening derived from the records.
std::vector<std::string> PeerArguments(const Settings& settings, const Job& job,
                                       const TranscoderState& state, const std::string& output) {
    const std::string threads = std::to_string(settings.Threads);
    std::vector<std::string> args = {settings.Peer,
                                     "-nostdin",
                                     "-y",
                                     "-v",
                                     "error",
                                     "-threads",
                                     threads,
                                     "-i",
                                     job.Input.FileName,
                                     "-threads",
                                     threads,
                                     "-filter_threads",
                                     "1"};
    const auto add = [&](const std::string& name, const std::string& value) {
        args.push_back(name);
        args.push_back(value);
    };
    // The lines that the engine's own handlers take (muxer, pixel format) are not in the
    // libraries' option lists; the opening has consumed the stream's codec names.
    for (const OptionLine& line : ExtendedOptionLines(job.Output.ExtOptions))
        if (line.Name == "f" || line.Name == "pix_fmt")
            add("-" + line.Name, line.Value);
    for (const auto& [name, value] : state.Generic.Format) add("-" + name, value);
    // Older names ("libfaac") are asked for as the libraries know them today.
    add("-c:v", EncoderName(job.Output.VideoCodec));
    add("-c:a", EncoderName(job.Output.AudioCodec));
    for (const auto& [name, value] : state.Generic.Codec[AVMEDIA_TYPE_VIDEO])
        add("-" + name + ":v", value);
    for (const auto& [name, value] : state.Generic.Codec[AVMEDIA_TYPE_AUDIO])
        add("-" + name + ":a", value);
    if (!job.Output.FrameRate.empty())
        add("-r", job.Output.FrameRate);
    if (!job.Output.FrameSize.empty())
        add("-s", job.Output.FrameSize);
    if (!job.Output.VideoTag.empty())
        add("-tag:v", job.Output.VideoTag);
    if (job.Output.AudioChannels > 0)
        add("-ac", std::to_string(job.Output.AudioChannels));
    if (job.Output.AudioSampleRate > 0)
        add("-ar", std::to_string(job.Output.AudioSampleRate));
    args.push_back(output);
    return args;
}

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
            const Job job = BuildJob(settingsPath, catalog, code, source, ours);
            std::vector<std::string> args;
            {
                // The peer's settings come from a first, untimed opening.
                Opened opened = Open(job, settings.Threads);
                args = PeerArguments(settings, job, opened.Engine->State(), peer);
                opened.Engine->Release();
            }
            std::string line;
            for (const auto& arg : args) line += arg + " ";
            std::printf("peer: %s\n", line.c_str());
            bench::BestTimes ourBest, peerBest;
            for (int run = 0; run < settings.Repeat; ++run) {
                // Alternate which side goes first, so neither always runs on a warmer machine.
                if (run % 2 == 0) {
                    ourBest.Keep(RunEngine(job, settings.Threads));
                    peerBest.Keep(bench::RunProcess(args));
                } else {
                    peerBest.Keep(bench::RunProcess(args));
                    ourBest.Keep(RunEngine(job, settings.Threads));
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
