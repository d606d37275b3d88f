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

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BenchClip.h"
#include "app/IniFile.h"
#include "editing/FilesRecord.h"
#include "engine/base/FFmpegException.h"
#include "engine/base/FFmpegLoader.h"
#include "engine/base/FileNames.h"
#include "engine/options/CodecNames.h"
#include "engine/options/OptionParser.h"
#include "engine/options/OptionRecords.h"
#include "engine/transcoder/Transcoder.h"
#include "probe/MediaProbe.h"
#include "profiles/JobBuilder.h"
#include "profiles/ProfileCatalog.h"
#include "profiles/ProfileTable.h"

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
}

extern char** environ;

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

// Wall and processor seconds of one run; on a shared machine the processor time is the steadier.
struct Timing {
    double Wall = 1e30;
    double Processor = 1e30;

    void KeepBest(const Timing& other) {
        Wall = std::min(Wall, other.Wall);
        Processor = std::min(Processor, other.Processor);
    }
};

double Seconds(const rusage& usage) {
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

Timing RunEngine(const Job& job, int threads) {
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    Opened opened = Open(job, threads);
    opened.Engine->Transcode();
    opened.Engine->Release();
    const auto end = std::chrono::steady_clock::now();
    getrusage(RUSAGE_SELF, &after);
    return {std::chrono::duration<double>(end - start).count(), Seconds(after) - Seconds(before)};
}

Timing RunPeer(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        throw FFmpegException("cannot start " + args[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw FFmpegException(args[0] + " failed");
    return {std::chrono::duration<double>(end - start).count(), Seconds(usage)};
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

std::string DescribeFile(const std::string& path) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return "unreadable";
    const InputFormatPtr context(raw);
    avformat_find_stream_info(context.get(), nullptr);
    char text[160];
    std::snprintf(text, sizeof text, "%.2f s, %lld kB", context->duration / 1e6,
                  static_cast<long long>(std::filesystem::file_size(path) / 1024));
    return text;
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
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (arg == "--seconds") {
            settings.Seconds = std::atof(next().c_str());
        } else if (arg == "--threads") {
            settings.Threads = std::atoi(next().c_str());
        } else if (arg == "--repeat") {
            settings.Repeat = std::max(1, std::atoi(next().c_str()));
        } else if (arg == "--ffmpeg") {
            settings.Peer = next();
        } else if (arg == "--keep") {
            settings.Keep = true;
        } else if (arg == "--profiles") {
            settings.Profiles = ParseCodes(next());
        } else {
            std::fprintf(stderr,
                         "usage: %s [--seconds S] [--threads N] [--repeat R] [--ffmpeg PATH] "
                         "[--keep] [--profiles 600,602,604,605]\n",
                         argv[0]);
            return 2;
        }
    }
    if (!LoadLibraries(EngineLibraries)) {
        std::fprintf(stderr, "%s\n", LastLoadError().c_str());
        return 1;
    }
    avdevice_register_all();  // the clip comes from a filter graph
    av_log_set_level(AV_LOG_ERROR);
    char folderTemplate[] = "/tmp/kavel-bench-XXXXXX";
    if (!mkdtemp(folderTemplate)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = folderTemplate;
    const std::string source = folder + "/source.mp4";
    const QString settingsPath = QString::fromStdString(folder + "/settings.ini");
    const ProfileCatalog catalog(QStringLiteral(KAVEL_SOURCE_DIR "/data/kaveliphoneformat.ini"));
    int status = 0;
    try {
        bench::MakeClip(source, settings.Seconds, 1920, 1080);
        std::printf("source: 1920x1080 25 fps mpeg4 + aac, %s\n", DescribeFile(source).c_str());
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
            Timing ourBest, peerBest;
            for (int run = 0; run < settings.Repeat; ++run) {
                // Alternate which side goes first, so neither always runs on a warmer machine.
                if (run % 2 == 0) {
                    ourBest.KeepBest(RunEngine(job, settings.Threads));
                    peerBest.KeepBest(RunPeer(args));
                } else {
                    peerBest.KeepBest(RunPeer(args));
                    ourBest.KeepBest(RunEngine(job, settings.Threads));
                }
            }
            // The cost per minute of 1080p is the engine's wall time scaled to a minute.
            std::printf(
                "%-38s %9.2f %9.2f %6.3f %9.2f %9.2f %6.3f %8.0f\n", entry->Name, ourBest.Wall,
                peerBest.Wall, ourBest.Wall / peerBest.Wall, ourBest.Processor, peerBest.Processor,
                ourBest.Processor / peerBest.Processor, ourBest.Wall * 60 / settings.Seconds);
            std::printf("  outputs: engine %s, ffmpeg %s\n", DescribeFile(ours).c_str(),
                        DescribeFile(peer).c_str());
            std::fflush(stdout);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "benchmark failed: %s\n", error.what());
        status = 1;
    }
    if (!settings.Keep)
        std::filesystem::remove_all(folder);
    return status;
}
