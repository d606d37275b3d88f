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
//
// With --batch N: N generated 640x480 clips of S seconds through the window's Start, one file at
// a time and with "Files converted at once" at Automatic, for each profile of --profiles
// (default 0,600): wall and processor time, peak resident memory, and what Automatic chose.
//
//   window_conversion_bench --batch N [--seconds S] [--repeat R] [--profiles A,B] [--keep]
//
// With --scaling: how the encoders' speed grows from one processor to two at each picture size
// (MPEG-4 through profile 402, H.264 through profile 403, both "as source" on clips of that
// size), and from it what a machine with more processors gains from several files at once.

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
#include "queue/FilesAtOnce.h"
#include "queue/windows/ConversionStarter.h"
#include "queue/windows/ProgressWindow.h"

#include <QApplication>
#include <QDir>
#include <QLabel>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace kavel;

namespace {

struct Options {
    double Seconds = 12;
    int Threads = 0;
    int Repeat = 2;
    int Profile = 1;
    bool Keep = false;
    int Batch = 0;
    std::vector<int> Profiles = {0, 600};
    bool Scaling = false;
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

// One batch through the window's Start.
struct BatchFigures {
    bench::RunTimes Times;
    int FilesAtOnce = 1;
    int PeakRunning = 0;
    std::string Reason;
};

BatchFigures ConvertBatchFromWindow(int profile, int filesAtOnce, const QString& folder,
                                    const QString& catalogPath,
                                    const std::vector<std::string>& clips) {
    const QString settingsFile = bench::FreshSettings(folder, profile);
    AppSettings(settingsFile).SetFilesAtOnce(filesAtOnce);
    PrintingPrompter prompter;
    Program program(prompter, settingsFile, catalogPath);
    ConversionList& list = program.List();
    DesktopServices services;
    services.OpenLocation = [](const QString&) { return true; };
    bench::ResetPeakResident();
    const bench::RunClock clock;
    QStringList paths;
    for (const std::string& clip : clips) paths << QString::fromStdString(clip);
    list.Add(paths);
    ConversionStarter starter(program, services, nullptr);
    starter.Start();
    BatchFigures figures;
    figures.Times = clock.Elapsed();
    figures.Times.PeakResidentMb = bench::PeakResidentMb();
    for (int row = 0; row < list.Count(); ++row)
        if (list.Row(row).Progress != QStringLiteral("100%"))
            throw std::runtime_error("a file of the batch did not finish: " +
                                     list.Row(row).FailReason.toStdString());
    if (list.Count() != int(clips.size()))
        throw std::runtime_error("not every clip was added");
    figures.FilesAtOnce = starter.Controller().FilesAtOnce();
    figures.PeakRunning = program.Engine().PeakRunningCount();
    figures.Reason = starter.Controller().FilesAtOnceReason();
    return figures;
}

int RunBatches(const Options& options, const QString& folder, const QString& catalogPath,
               const std::string& clipFolder) {
    std::vector<std::string> clips;
    for (int k = 0; k < options.Batch; ++k) {
        clips.push_back(clipFolder + "/clip" + std::to_string(k + 1) + ".mp4");
        MakeClip(clips.back(), options.Seconds, 640, 480);
    }
    std::printf(
        "batch: %d clips of 640x480 25 fps mpeg4 + aac, %g s each; %d processors in the "
        "affinity; runs per setting %d\n",
        options.Batch, options.Seconds, files_at_once::Processors(), options.Repeat);
    EventLoopSynchronizer synchronizer;
    SetCurrentSynchronizer(&synchronizer);
    for (const int profile : options.Profiles) {
        std::printf("\nprofile %d\n", profile);
        bench::BestTimes best[2];
        double peak[2] = {0, 0};
        BatchFigures automatic;
        for (int run = 0; run < options.Repeat; ++run) {
            // Alternate which goes first, so neither always runs on a warmer machine.
            for (int turn = 0; turn < 2; ++turn) {
                const int mode = (run + turn) % 2;  // 0: one at a time, 1: Automatic
                const BatchFigures figures = ConvertBatchFromWindow(
                    profile, mode == 0 ? 1 : files_at_once::Automatic,
                    folder + QStringLiteral("/batch%1").arg(mode), catalogPath, clips);
                best[mode].Keep(figures.Times);
                peak[mode] = std::max(peak[mode], figures.Times.PeakResidentMb);
                if (mode == 1)
                    automatic = figures;
                std::printf(
                    "  %-13s %7.2f s, %7.2f s of processor time, peak %6.0f MB, %d at once\n",
                    mode == 0 ? "one at a time" : "Automatic", figures.Times.Wall,
                    figures.Times.Processor, figures.Times.PeakResidentMb, figures.PeakRunning);
            }
        }
        const double wallRatio = best[1].Wall / best[0].Wall;
        const double cpuRatio = best[1].Processor / best[0].Processor;
        std::printf(
            "  best: one at a time %.2f s (%.2f s processor), Automatic %.2f s (%.2f s "
            "processor)\n",
            best[0].Wall, best[0].Processor, best[1].Wall, best[1].Processor);
        std::printf(
            "  Automatic / one at a time: wall %.3f, processor %.3f; peak memory %.0f MB "
            "against %.0f MB\n",
            wallRatio, cpuRatio, peak[1], peak[0]);
        std::printf("  Automatic chose %s\n", automatic.Reason.c_str());
    }
    SetCurrentSynchronizer(nullptr);
    return 0;
}

// The process (and the threads it starts from now on) runs on the first count processors of
// its affinity; false when it has fewer.
bool RunOn(int count, const cpu_set_t& all) {
    cpu_set_t some;
    CPU_ZERO(&some);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &some);
            ++taken;
        }
    return CPU_COUNT(&some) == count && sched_setaffinity(0, sizeof(some), &some) == 0;
}

// Amdahl's speed-up on n processors of a file whose serial share is serial.
double SpeedUp(double serial, double n) {
    return 1.0 / (serial + (1.0 - serial) / n);
}

int RunScaling(const Options& options, const QString& folder, const QString& catalogPath,
               const std::string& clipFolder) {
    cpu_set_t all;
    CPU_ZERO(&all);
    sched_getaffinity(0, sizeof(all), &all);
    if (CPU_COUNT(&all) < 2) {
        std::fprintf(stderr, "the scaling needs two processors\n");
        return 1;
    }
    struct Size {
        int Width, Height;
    };
    const Size sizes[] = {{320, 240}, {480, 272}, {640, 480}, {1280, 720}, {1440, 1080}};
    struct Encoder {
        const char* Name;
        int Profile;
    };
    const Encoder encoders[] = {{"mpeg4", 402}, {"libx264", 403}};
    const int machines[] = {2, 4, 8, 16};
    std::printf(
        "thread scaling: clips of %g s, best of %d; processors 1 then 2 (codec threads "
        "1 then 2)\n\n",
        options.Seconds, options.Repeat);
    std::printf("%-8s %-10s %7s %7s %6s %7s %4s |", "encoder", "size", "1 cpu", "2 cpus", "x",
                "serial", "U");
    for (const int processors : machines) std::printf(" %2d: files gain", processors);
    std::printf("\n");
    for (const Size& size : sizes) {
        const std::string clip = clipFolder + "/scale" + std::to_string(size.Width) + "x" +
                                 std::to_string(size.Height) + ".mp4";
        MakeClip(clip, options.Seconds, size.Width, size.Height);
        for (const Encoder& encoder : encoders) {
            double seconds[2] = {1e30, 1e30};
            for (int run = 0; run < options.Repeat; ++run)
                for (int n = 1; n <= 2; ++n) {
                    if (!RunOn(n, all))
                        throw std::runtime_error("cannot limit the processors");
                    const QString place = folder + QStringLiteral("/scale");
                    bench::SingleConversion conversion(place, catalogPath, encoder.Profile, clip,
                                                       n);
                    AppSettings(place + QStringLiteral("/settings.ini"))
                        .Ini()
                        .WriteString(QStringLiteral("formatInfo%1").arg(encoder.Profile),
                                     QStringLiteral("paraVideoSize"), QStringLiteral("as source"));
                    seconds[n - 1] = std::min(seconds[n - 1], conversion.Convert());
                }
            sched_setaffinity(0, sizeof(all), &all);
            const double speedUp = seconds[0] / seconds[1];
            // The serial share that gives this speed-up on two (Amdahl), kept within 0..1.
            const double serial = std::clamp(2.0 / speedUp - 1.0, 0.0, 1.0);
            const FileWorkload work{encoder.Name, size.Width, size.Height};
            const int useful = files_at_once::UsefulThreads(work);
            std::printf("%-8s %4dx%-5d %6.2fs %6.2fs %6.2f %7.2f %4d |", encoder.Name, size.Width,
                        size.Height, seconds[0], seconds[1], speedUp, serial, useful);
            for (const int processors : machines) {
                // A long batch on this many processors: one file at a time on all of them,
                // against Automatic's files sharing them.
                const int files = files_at_once::Choose({processors, useful, -1, 0, 1000});
                const double alone = SpeedUp(serial, processors);
                const double shared = files * SpeedUp(serial, double(processors) / files);
                std::printf(" %2d: %2d  %5.2fx", processors, files, shared / alone);
            }
            std::printf("\n");
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!bench::ReadOptions(
            argc, argv,
            "[--seconds S] [--threads N] [--repeat R] [--profile CODE] [--batch N] [--profiles "
            "A,B] "
            "[--scaling] [--keep]",
            {{"--seconds",
              [&](const char* value) { options.Seconds = std::max(1.0, std::atof(value)); }},
             {"--threads",
              [&](const char* value) { options.Threads = std::max(0, std::atoi(value)); }},
             {"--repeat",
              [&](const char* value) { options.Repeat = std::max(1, std::atoi(value)); }},
             {"--profile", [&](const char* value) { options.Profile = std::atoi(value); }},
             {"--batch", [&](const char* value) { options.Batch = std::max(0, std::atoi(value)); }},
             {"--profiles",
              [&](const char* value) {
                  options.Profiles.clear();
                  std::stringstream list(value);
                  std::string code;
                  while (std::getline(list, code, ',')) options.Profiles.push_back(std::stoi(code));
              }},
             {"--scaling", [&](const char*) { options.Scaling = true; }, true},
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
    try {
        if (options.Scaling)
            return RunScaling(options, folder, catalogPath, workplace->Folder.Path());
        if (options.Batch > 0)
            return RunBatches(options, folder, catalogPath, workplace->Folder.Path());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "benchmark failed: %s\n", error.what());
        return 1;
    }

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
