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
#include "BenchProcess.h"
#include "engine/base/LibraryHandles.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

using namespace kavel;

namespace {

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
    bench::SingleConversion conversion(folder, catalogPath, code, clip, 0);
    RunFigures figures;
    figures.Seconds = conversion.Convert(twoPass ? "pass=2" : "");
    figures.BitRate = VideoBitRate(conversion.Row().Record.DestFile.toStdString());
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 10;
    bool keep = false;
    if (!bench::ReadOptions(
            argc, argv, "[--seconds S] [--keep]",
            {{"--seconds", [&](const char* value) { seconds = std::max(1.0, std::atof(value)); }},
             {"--keep", [&](const char*) { keep = true; }, true}}))
        return 2;
    QCoreApplication app(argc, argv);
    const auto workplace = bench::PrepareWorkplace(keep);
    if (!workplace)
        return 1;
    const QString& catalogPath = workplace->CatalogPath;
    const QString folder = workplace->FolderPath();
    const std::string clip = workplace->Folder.Path() + "/clip.mp4";

    int status = 0;
    try {
        // Grain, so that the pictures cost real bits; a fine quantizer keeps it.
        bench::MakeClip(clip, seconds, 640, 480,
                        {{"vcodec", "mpeg4"}, {"qscale", "2"}, {"acodec", "aac"}, {"ac", "2"}},
                        ",noise=alls=18:allf=t");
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
    return status;
}
