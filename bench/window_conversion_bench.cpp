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
#include "BenchProcess.h"
#include "app/EventLoopSynchronizer.h"
#include "app/Program.h"
#include "cli/ConvertCommand.h"
#include "common/Prompter.h"
#include "common/Settings.h"
#include "common/windows/DesktopServices.h"
#include "engine/base/MainThread.h"
#include "engine/probe/MediaProbe.h"
#include "engine/service/ConvertEngine.h"
#include "profiles/ProfileCatalog.h"
#include "queue/ConversionList.h"
#include "queue/windows/ConversionStarter.h"
#include "queue/windows/ProgressWindow.h"

#include <QApplication>
#include <QDir>
#include <QLabel>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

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

struct WindowRun {
    double Seconds = 0;
    int Reports = 0;
    bool PictureShown = false;
};

// The window's road: the main window's Start with its progress window on screen.
WindowRun ConvertFromWindow(const Options& options, const QString& folder,
                            const QString& catalogPath, const std::string& clip) {
    const QString settingsFile = bench::FreshSettings(folder, options.Profile);
    PrintingPrompter prompter;
    Program program(prompter, settingsFile, catalogPath);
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
    ConvertRequest request;
    request.Files = {clip};
    request.SettingsFile = bench::FreshSettings(folder, options.Profile).toStdString();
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

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!bench::ReadOptions(
            argc, argv, "[--seconds S] [--threads N] [--repeat R] [--profile CODE] [--keep]",
            {{"--seconds",
              [&](const char* value) { options.Seconds = std::max(1.0, std::atof(value)); }},
             {"--threads",
              [&](const char* value) { options.Threads = std::max(0, std::atoi(value)); }},
             {"--repeat",
              [&](const char* value) { options.Repeat = std::max(1, std::atoi(value)); }},
             {"--profile", [&](const char* value) { options.Profile = std::atoi(value); }},
             {"--keep", [&](const char*) { options.Keep = true; }, true}}))
        return 2;
    bench::UseOffscreenPlatform();
    QApplication app(argc, argv);
    const auto workplace = bench::PrepareWorkplace(options.Keep);
    if (!workplace)
        return 1;
    const QString& catalogPath = workplace->CatalogPath;
    const QString folder = workplace->FolderPath();
    const std::string clip = workplace->Folder.Path() + "/clip.mp4";

    int status = 0;
    try {
        MakeClip(clip, options.Seconds, 1280, 720);
        std::printf(
            "clip: 1280x720 25 fps mpeg4 + aac, %g s; profile %d; codec threads %d%s; runs per "
            "road %d\n\n",
            options.Seconds, options.Profile, options.Threads,
            options.Threads == 0 ? " (all cores)" : "", options.Repeat);
        bench::BestTimes window;
        bench::BestTimes commandLine;
        WindowRun last;
        EventLoopSynchronizer synchronizer;
        auto windowRun = [&] {
            SetCurrentSynchronizer(&synchronizer);
            const double before = bench::ProcessorSeconds();
            last = ConvertFromWindow(options, folder + "/window", catalogPath, clip);
            const double cpu = bench::ProcessorSeconds() - before;
            window.Keep({last.Seconds, cpu});
            std::printf("  window        %6.2f s, %6.2f s of processor time\n", last.Seconds, cpu);
        };
        auto commandLineRun = [&] {
            const double before = bench::ProcessorSeconds();
            const double seconds = ConvertFromCommandLine(options, folder + "/cli", clip);
            const double cpu = bench::ProcessorSeconds() - before;
            commandLine.Keep({seconds, cpu});
            std::printf("  command line  %6.2f s, %6.2f s of processor time\n", seconds, cpu);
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
        const double ratio = window.Wall / commandLine.Wall;
        const double cpuRatio = window.Processor / commandLine.Processor;
        std::printf("\n%-20s %10s %10s %8s\n", "best of runs", "window", "command", "ratio");
        std::printf("%-20s %10.2f %10.2f %8.3f%s\n", "wall seconds", window.Wall, commandLine.Wall,
                    ratio, ratio <= 1.05 ? "" : "   (over the target 1.05)");
        std::printf("%-20s %10.2f %10.2f %8.3f%s\n", "processor seconds", window.Processor,
                    commandLine.Processor, cpuRatio,
                    cpuRatio <= 1.05 ? "" : "   (over the target 1.05)");
        std::printf("\nlast window run: %d progress reports, live picture %s\n", last.Reports,
                    last.PictureShown ? "drawn" : "NOT drawn");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "benchmark failed: %s\n", error.what());
        status = 1;
    }
    return status;
}
