// What converting from the window costs against the command line: a generated 1280x720 clip
// converted once through the window's Start (the batch run, the progress window shown with its
// live picture redrawn every 100 ms and its texts updated at every report) and once through the
// command line's convert command, with the same settings, profile and codec threads.
//
//   window_conversion_bench [--seconds S] [--threads N] [--repeat R] [--profile CODE] [--keep]
//
// Each road runs R times, alternating; the fastest run of each counts. A run is timed from the
// adding of the file to the list to the end of the conversion (the window closed, or the
// command's summary written).

#include "BenchClip.h"
#include "app/EventLoopSynchronizer.h"
#include "app/Program.h"
#include "app/Prompter.h"
#include "app/Settings.h"
#include "app/windows/DesktopServices.h"
#include "cli/ConvertCommand.h"
#include "engine/base/FFmpegException.h"
#include "engine/base/FFmpegLoader.h"
#include "engine/base/MainThread.h"
#include "engine/options/OptionParser.h"
#include "engine/service/ConvertEngine.h"
#include "engine/transcoder/Transcoder.h"
#include "probe/MediaProbe.h"
#include "profiles/ProfileCatalog.h"
#include "queue/ConversionList.h"
#include "queue/windows/ConversionStarter.h"
#include "queue/windows/ProgressWindow.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
}

using namespace kavel;

namespace {

struct Options {
    double Seconds = 12;
    int Threads = 0;
    int Repeat = 2;
    int Profile = 1;
    bool Keep = false;
};

using bench::MakeClip;
using bench::PrintingPrompter;

QString FreshFolder(const QString& folder) {
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    return folder;
}

void PrepareSettings(const QString& folder, const Options& options) {
    AppSettings settings(folder + QStringLiteral("/settings.ini"));
    settings.SetOutPutDir(folder + QStringLiteral("/out"));
    settings.SetFormat(QString::number(options.Profile), QString());
}

struct WindowRun {
    double Seconds = 0;
    int Reports = 0;
    bool PictureShown = false;
};

// The window's road: the main window's Start with its progress window on screen.
WindowRun ConvertFromWindow(const Options& options, const QString& folder,
                            const QString& catalogPath, const std::string& clip) {
    FreshFolder(folder);
    PrepareSettings(folder, options);
    PrintingPrompter prompter;
    Program program(prompter, folder + QStringLiteral("/settings.ini"), catalogPath);
    ConversionList& list = program.List();
    // Timed from the add, as the command line's run is timed from its start, which adds too.
    const auto start = std::chrono::steady_clock::now();
    list.Add({QString::fromStdString(clip)});
    DesktopServices services;
    services.OpenLocation = [](const QString&) { return true; };
    ConversionStarter starter(program, services, nullptr);
    program.Engine().SetCodecThreads(options.Threads);
    WindowRun result;
    QObject::connect(&list, &ConversionList::RowChanged, [&](int) { ++result.Reports; });

    starter.Start();
    const auto end = std::chrono::steady_clock::now();
    if (list.Row(0).Progress != QStringLiteral("100%"))
        throw std::runtime_error("the window's conversion did not finish");
    result.Seconds = std::chrono::duration<double>(end - start).count();
    result.PictureShown =
        starter.Window().Canvas().Image().pixelColor(194, 105) != PreviewCanvas::Background;
    return result;
}

// The command line's road: the convert command itself, its output to a string.
double ConvertFromCommandLine(const Options& options, const QString& folder,
                              const std::string& clip) {
    FreshFolder(folder);
    PrepareSettings(folder, options);
    ConvertRequest request;
    request.Files = {clip};
    request.SettingsFile = (folder + QStringLiteral("/settings.ini")).toStdString();
    request.Threads = options.Threads;
    std::ostringstream out;
    std::ostringstream errors;
    // The command line delivers its engine's calls from its own loop, not the window's.
    SetCurrentSynchronizer(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const int status = RunConvert(request, out, errors);
    const auto end = std::chrono::steady_clock::now();
    if (status != 0)
        throw std::runtime_error("the command line's conversion failed: " + errors.str());
    return std::chrono::duration<double>(end - start).count();
}

// Processor time of the whole process (all threads) so far.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (arg == "--seconds") {
            options.Seconds = std::max(1.0, std::atof(next().c_str()));
        } else if (arg == "--threads") {
            options.Threads = std::max(0, std::atoi(next().c_str()));
        } else if (arg == "--repeat") {
            options.Repeat = std::max(1, std::atoi(next().c_str()));
        } else if (arg == "--profile") {
            options.Profile = std::atoi(next().c_str());
        } else if (arg == "--keep") {
            options.Keep = true;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--seconds S] [--threads N] [--repeat R] [--profile CODE] "
                         "[--keep]\n",
                         argv[0]);
            return 2;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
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
        MakeClip(clip, options.Seconds, 1280, 720);
        std::printf(
            "clip: 1280x720 25 fps mpeg4 + aac, %g s; profile %d; codec threads %d%s; runs per "
            "road %d\n\n",
            options.Seconds, options.Profile, options.Threads,
            options.Threads == 0 ? " (all cores)" : "", options.Repeat);
        double window = 1e30;
        double commandLine = 1e30;
        double windowCpu = 1e30;
        double commandLineCpu = 1e30;
        WindowRun last;
        EventLoopSynchronizer synchronizer;
        auto windowRun = [&] {
            SetCurrentSynchronizer(&synchronizer);
            const double cpu = CpuSeconds();
            last = ConvertFromWindow(options, folder + "/window", catalogPath, clip);
            window = std::min(window, last.Seconds);
            windowCpu = std::min(windowCpu, CpuSeconds() - cpu);
            std::printf("  window        %6.2f s, %6.2f s of processor time\n", last.Seconds,
                        CpuSeconds() - cpu);
        };
        auto commandLineRun = [&] {
            const double cpu = CpuSeconds();
            const double seconds = ConvertFromCommandLine(options, folder + "/cli", clip);
            commandLine = std::min(commandLine, seconds);
            commandLineCpu = std::min(commandLineCpu, CpuSeconds() - cpu);
            std::printf("  command line  %6.2f s, %6.2f s of processor time\n", seconds,
                        CpuSeconds() - cpu);
        };
        for (int run = 0; run < options.Repeat; ++run) {
            // Alternate which road goes first, so neither always runs on a warmer machine.
            if (run % 2 == 0) {
                windowRun();
                commandLineRun();
            } else {
                commandLineRun();
                windowRun();
            }
        }
        SetCurrentSynchronizer(nullptr);
        const double ratio = window / commandLine;
        const double cpuRatio = windowCpu / commandLineCpu;
        std::printf("\n%-20s %10s %10s %8s\n", "best of runs", "window", "command", "ratio");
        std::printf("%-20s %10.2f %10.2f %8.3f%s\n", "wall seconds", window, commandLine, ratio,
                    ratio <= 1.05 ? "" : "   (over the target 1.05)");
        std::printf("%-20s %10.2f %10.2f %8.3f%s\n", "processor seconds", windowCpu, commandLineCpu,
                    cpuRatio, cpuRatio <= 1.05 ? "" : "   (over the target 1.05)");
        std::printf("\nlast window run: %d progress reports, live picture %s\n", last.Reports,
                    last.PictureShown ? "drawn" : "NOT drawn");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "benchmark failed: %s\n", error.what());
        status = 1;
    }
    if (!options.Keep)
        std::filesystem::remove_all(folderTemplate);
    else
        std::printf("files kept in %s\n", folderTemplate);
    return status;
}
