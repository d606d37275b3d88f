// Constant quality against a fixed bit rate: profile 600 (H.264 1080p) converts two generated
// 1080p clips of opposite difficulty, a still picture (also with a camera's faint noise) and heavy
// motion under strong noise, once with the profile's default quality and once with its former
// default bit rate (6000 kbit/s). For each it prints the output's size and its PSNR and SSIM
// against the clip (the libraries' psnr and ssim filters, averaged over every picture).
//
//   quality_bench [--seconds S] [--threads N] [--keep]

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchClip.h"
#include "BenchProcess.h"
#include "common/IniFile.h"
#include "engine/base/LibraryHandles.h"
#include "profiles/ProfileCatalog.h"

#include <QCoreApplication>
#include <QFileInfo>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavutil/dict.h>
}

using namespace kavel;

namespace {

struct Figures {
    double Psnr = 0;  // dB, from the mean squared error of every picture
    double Ssim = 0;  // mean of every picture's
    int Pictures = 0;
};

// Compares every picture of a converted file with the clip's.
Figures Compare(const std::string& converted, const std::string& clip) {
    const std::string text = "movie=filename=" + clip + ",setpts=PTS-STARTPTS,split[r1][r2];" +
                             "movie=filename=" + converted +
                             ",setpts=PTS-STARTPTS[d];[d][r1]psnr[p];[p][r2]ssim,"
                             "buffersink@out";
    FilterGraphPtr graph(avfilter_graph_alloc());
    AVFilterInOut* inputs = nullptr;
    AVFilterInOut* outputs = nullptr;
    if (avfilter_graph_parse2(graph.get(), text.c_str(), &inputs, &outputs) < 0 ||
        avfilter_graph_config(graph.get(), nullptr) < 0)
        throw std::runtime_error("the comparison graph does not open");
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    AVFilterContext* sink = avfilter_graph_get_filter(graph.get(), "buffersink@out");
    FramePtr frame(av_frame_alloc());
    Figures figures;
    double squaredErrors = 0;
    while (av_buffersink_get_frame(sink, frame.get()) >= 0) {
        const AVDictionaryEntry* mse =
            av_dict_get(frame->metadata, "lavfi.psnr.mse_avg", nullptr, 0);
        const AVDictionaryEntry* ssim = av_dict_get(frame->metadata, "lavfi.ssim.All", nullptr, 0);
        if (mse && ssim) {
            squaredErrors += std::atof(mse->value);
            figures.Ssim += std::atof(ssim->value);
            ++figures.Pictures;
        }
        av_frame_unref(frame.get());
    }
    if (figures.Pictures > 0) {
        const double mean = squaredErrors / figures.Pictures;
        figures.Psnr = mean > 0 ? 10 * std::log10(255.0 * 255.0 / mean) : 99;
        figures.Ssim /= figures.Pictures;
    }
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    double seconds = 10;
    int threads = 0;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (argument == "--threads" && i + 1 < argc)
            threads = std::atoi(argv[++i]);
        else if (argument == "--keep")
            keep = true;
    }
    std::optional<bench::Workplace> place = bench::PrepareWorkplace(keep);
    if (!place)
        return 1;
    struct Clip {
        const char* Name;
        std::string Filters;
    };
    // The still clip is one picture of the moving test source held; the slide is that picture
    // with a camera's faint noise, different in every picture; the hard one moves and is covered
    // with strong noise that changes in every picture.
    const int pictures = int(std::lround(seconds * 25));
    const Clip clips[] = {
        {"still",
         ",trim=end_frame=1,loop=loop=" + std::to_string(pictures - 1) + ":size=1,setpts=N/25/TB"},
        {"slide", ",trim=end_frame=1,loop=loop=" + std::to_string(pictures - 1) +
                      ":size=1,setpts=N/25/TB,noise=alls=3:allf=t"},
        {"hard", ",noise=alls=40:allf=t+u"},
    };
    // Nearly lossless sources, so that the comparison measures the profile's coding.
    const bench::ClipOptions source = {
        {"vcodec", "mpeg4"}, {"qscale", "2"}, {"acodec", "aac"}, {"ac", "2"}};
    std::printf("%-6s  %-22s  %10s  %8s  %7s\n", "clip", "setting", "size (KB)", "PSNR dB", "SSIM");
    for (const Clip& clip : clips) {
        const std::string path = place->Folder.Path() + "/" + clip.Name + ".avi";
        bench::MakeClip(path, seconds, 1920, 1080, source, clip.Filters);
        for (const char* setting : {"quality 23 (balanced)", "6000"}) {
            const QString folder =
                place->FolderPath() + "/" + clip.Name + "-" + QString(setting).left(7);
            bench::SingleConversion conversion(folder, place->CatalogPath, 600, path, threads);
            conversion.Settings().Ini().WriteString(ProfileSection(600), profile::paraVideoBitRate,
                                                    setting);
            conversion.Convert();
            const std::string output = conversion.Row().Record.DestFile.toStdString();
            const Figures figures = Compare(output, path);
            std::printf("%-6s  %-22s  %10.0f  %8.2f  %7.4f\n", clip.Name,
                        (std::string(setting) == "6000" ? "6000 kbit/s" : setting),
                        QFileInfo(QString::fromStdString(output)).size() / 1024.0, figures.Psnr,
                        figures.Ssim);
            std::fflush(stdout);
        }
    }
    return 0;
}
