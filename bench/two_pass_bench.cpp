// How close the video bit rate comes to a profile's target with one pass and with two: a
// generated 10 s clip with film grain (so that the pictures cost real bits) converted through
// the batch run with a few profiles, once as it is and once with "--two-pass" (the output option
// "pass=2", for which the engine's task runs the first pass itself).
//
//   two_pass_bench [--seconds S] [--keep]
//
// Prints, per profile, the target and each run's video bit rate with its distance from the target
// and its time. One run per side: the figures are rates, not timings.

#include "BenchClip.h"
#include "app/Settings.h"
#include "engine/base/FFmpegException.h"
#include "engine/base/FFmpegLoader.h"
#include "engine/base/LibraryHandles.h"
#include "engine/base/MainThread.h"
#include "engine/options/OptionParser.h"
#include "engine/service/ConvertEngine.h"
#include "engine/transcoder/Transcoder.h"
#include "probe/MediaProbe.h"
#include "profiles/ProfileCatalog.h"
#include "queue/BatchRun.h"
#include "queue/ConversionList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
}

using namespace kavel;

namespace {

using bench::PrintingPrompter;

// A moving test picture with grain at 25 fps and a tone, MPEG-4 at a fine quantizer.
void MakeGrainyClip(const std::string& path, double seconds) {
    char graph[320];
    std::snprintf(graph, sizeof graph,
                  "testsrc2=size=640x480:rate=25:duration=%g,noise=alls=18:allf=t[out0];"
                  "sine=frequency=440:sample_rate=44100:duration=%g[out1]",
                  seconds, seconds);
    Transcoder generator;
    generator.State().Generic.Create();
    generator.State().Verbose = -1;
    OptionParser parser(generator.State(), generator);
    parser.SetOption("f", "lavfi");
    if (!generator.OpenInputFile(graph))
        throw FFmpegException(generator.ErrorText());
    for (const auto& [name, value] :
         {std::pair{"vcodec", "mpeg4"}, {"qscale", "2"}, {"acodec", "aac"}, {"ac", "2"}})
        parser.SetOption(name, value);
    if (generator.OpenOutputFile(path, false) < 0)
        throw FFmpegException(generator.ErrorText());
    generator.Transcode();
    generator.Release();
}

// Bits per second of a file's video packets.
double VideoBitRate(const std::string& path) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return 0;
    const InputFormatPtr context(raw);
    avformat_find_stream_info(context.get(), nullptr);
    const int index = av_find_best_stream(context.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return 0;
    int64_t bytes = 0;
    int64_t first = INT64_MAX;
    int64_t end = INT64_MIN;
    const PacketPtr packet = AllocPacket();
    while (av_read_frame(context.get(), packet.get()) >= 0) {
        if (packet->stream_index == index && packet->pts != AV_NOPTS_VALUE) {
            bytes += packet->size;
            first = std::min(first, packet->pts);
            end = std::max(end, packet->pts + packet->duration);
        }
        av_packet_unref(packet.get());
    }
    const double seconds = (end - first) * av_q2d(context->streams[index]->time_base);
    return seconds > 0 ? static_cast<double>(bytes) * 8 / seconds : 0;
}

struct RunFigures {
    double BitRate = 0;
    double Seconds = 0;
};

RunFigures Convert(const QString& folder, const QString& catalogPath, int code,
                   const std::string& clip, bool twoPass) {
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    AppSettings settings(folder + QStringLiteral("/settings.ini"));
    settings.SetOutPutDir(folder + QStringLiteral("/out"));
    settings.SetFormat(QString::number(code), QString());
    ProfileCatalog catalog(catalogPath);
    PrintingPrompter prompter;
    ConvertEngine engine;
    engine.SetCodecThreads(0);
    ConversionList list(settings, catalog, prompter, [](const QString& path, int64_t* us) {
        MediaProbe probe;
        FileStreamInfo info;
        if (!probe.LoadFile(path.toStdString()) || !probe.GetFileStreamInfo(info))
            return false;
        *us = info.Duration;
        return true;
    });
    list.Add({QString::fromStdString(clip)});
    if (list.Count() != 1)
        throw std::runtime_error("the clip was not added");
    BatchRun run(engine, list, settings, catalog, prompter);
    if (twoPass)
        run.ExtraOutputOptions = "pass=2";
    const auto start = std::chrono::steady_clock::now();
    if (!run.Start())
        throw std::runtime_error("the batch run did not start");
    WaitPumping([&run] { return !run.Running(); });
    run.Finish();
    const auto end = std::chrono::steady_clock::now();
    if (list.Row(0).Progress != QStringLiteral("100%"))
        throw std::runtime_error("the conversion did not finish: " +
                                 list.Row(0).FailReason.toStdString());
    RunFigures figures;
    figures.BitRate = VideoBitRate(list.Row(0).Record.DestFile.toStdString());
    figures.Seconds = std::chrono::duration<double>(end - start).count();
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 10;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::max(1.0, std::atof(argv[++i]));
        } else if (arg == "--keep") {
            keep = true;
        } else {
            std::fprintf(stderr, "usage: %s [--seconds S] [--keep]\n", argv[0]);
            return 2;
        }
    }
    QCoreApplication app(argc, argv);
    if (!LoadLibraries(EngineLibraries)) {
        std::fprintf(stderr, "cannot load the libraries: %s\n", LastLoadError().c_str());
        return 1;
    }
    avdevice_register_all();
    av_log_set_level(AV_LOG_ERROR);
    const QString catalogPath =
        QCoreApplication::applicationDirPath() + QStringLiteral("/kaveliphoneformat.ini");
    if (!QFileInfo::exists(catalogPath)) {
        std::fprintf(stderr, "no profile catalog at %s\n", qPrintable(catalogPath));
        return 1;
    }
    char folderTemplate[] = "/tmp/kavel-bench-XXXXXX";
    if (!mkdtemp(folderTemplate)) {
        std::perror("mkdtemp");
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(folderTemplate);
    const std::string clip = std::string(folderTemplate) + "/clip.mp4";

    int status = 0;
    try {
        MakeGrainyClip(clip, seconds);
        std::printf("clip: 640x480 25 fps with grain, mpeg4 + aac, %g s\n\n", seconds);
        std::printf("%-28s %8s   %18s %8s   %18s %8s\n", "profile", "target", "one pass kbit/s",
                    "s", "two passes kbit/s", "s");
        struct Case {
            int Code;
            const char* Name;
            int Target;  // kbit/s of the profile's catalog default
        };
        for (const Case& c :
             {Case{0, "0 iPod Video MPEG-4", 768}, Case{4, "4 iPod MPEG-4 Mini", 384},
              Case{1, "1 iPod Video H.264", 768}, Case{204, "204 Apple H.264 480P", 2000},
              Case{401, "401 MPEG-2 Video", 5000}}) {
            const RunFigures one = Convert(folder + "/one", catalogPath, c.Code, clip, false);
            const RunFigures two = Convert(folder + "/two", catalogPath, c.Code, clip, true);
            auto off = [&](double rate) { return (rate / 1000 - c.Target) * 100.0 / c.Target; };
            std::printf("%-28s %8d   %8.0f (%+5.1f%%) %8.2f   %8.0f (%+5.1f%%) %8.2f\n", c.Name,
                        c.Target, one.BitRate / 1000, off(one.BitRate), one.Seconds,
                        two.BitRate / 1000, off(two.BitRate), two.Seconds);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "benchmark failed: %s\n", error.what());
        status = 1;
    }
    if (!keep)
        std::filesystem::remove_all(folderTemplate);
    return status;
}
