// A thousand short files through the window's road: what the program holds (open descriptors
// and resident memory) idle, with the list of files added, at the run's peak and after the run.
//
//   thousand_files_bench [--files N] [--seconds S] [--profile CODE] [--keep]
//
// One short clip (160x120, 25 fps, MPEG-4 with a tone) is generated and copied N times (1000 by
// default); the files are added to the list as the window adds them and converted with the
// main window's Start (the batch run under its controller, the progress window shown on the
// offscreen platform). A thread samples /proc/self every 20 ms for the peak. Targets: at most
// 400 MB and 64 descriptors over the whole run (plus a few per running file).

#include "BenchClip.h"
#include "BenchProcess.h"
#include "app/EventLoopSynchronizer.h"
#include "app/Program.h"
#include "common/Settings.h"
#include "common/windows/DesktopServices.h"
#include "engine/base/MainThread.h"
#include "queue/ConversionList.h"
#include "queue/windows/ConversionStarter.h"

#include <QApplication>
#include <QDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

using namespace kavel;

namespace {

struct Options {
    int Files = 1000;
    double Seconds = 0.5;
    int Profile = 0;
    bool Keep = false;
};

struct Figures {
    int Descriptors = 0;
    double ResidentMb = 0;
};

Figures Now() {
    return {bench::OpenDescriptors(), bench::ResidentMb()};
}

// The highest figures seen while it lives, sampled on a thread of its own.
class PeakSampler {
public:
    PeakSampler() : thread_([this] { Sample(); }) {}
    ~PeakSampler() { Stop(); }
    void Stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    Figures Peak() const { return {descriptors_.load(), resident_.load()}; }

private:
    void Sample() {
        while (!stop_) {
            const Figures now = Now();
            descriptors_ = std::max(descriptors_.load(), now.Descriptors);
            resident_ = std::max(resident_.load(), now.ResidentMb);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    std::atomic<bool> stop_{false};
    std::atomic<int> descriptors_{0};
    std::atomic<double> resident_{0};
    std::thread thread_;
};

void PrintRow(const char* what, const Figures& figures) {
    std::printf("  %-28s %6d descriptors  %8.1f MB resident\n", what, figures.Descriptors,
                figures.ResidentMb);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!bench::ReadOptions(
            argc, argv, "[--files N] [--seconds S] [--profile CODE] [--keep]",
            {{"--files", [&](const char* value) { options.Files = std::max(1, std::atoi(value)); }},
             {"--seconds",
              [&](const char* value) { options.Seconds = std::max(0.1, std::atof(value)); }},
             {"--profile", [&](const char* value) { options.Profile = std::atoi(value); }},
             {"--keep", [&](const char*) { options.Keep = true; }, true}}))
        return 2;
    bench::UseOffscreenPlatform();
    QApplication app(argc, argv);
    const auto workplace = bench::PrepareWorkplace(options.Keep);
    if (!workplace)
        return 1;
    const QString& catalogPath = workplace->CatalogPath;
    const std::string& folder = workplace->Folder.Path();
    // Calls from the workers reach the main thread through the event loop, as in the window.
    EventLoopSynchronizer synchronizer;
    SetCurrentSynchronizer(&synchronizer);
    const QString settingsFile = bench::FreshSettings(workplace->FolderPath(), options.Profile);

    int status = 0;
    try {
        const std::string clip = folder + "/clip.mp4";
        bench::MakeClip(clip, options.Seconds, 160, 120);
        std::filesystem::create_directories(folder + "/sources");
        QStringList files;
        for (int i = 0; i < options.Files; ++i) {
            const std::string copy = folder + "/sources/file" + std::to_string(i) + ".mp4";
            std::filesystem::copy_file(clip, copy);
            files << QString::fromStdString(copy);
        }
        std::printf("%d files of %g s (160x120 25 fps mpeg4 + aac), profile %d, one at a time\n\n",
                    options.Files, options.Seconds, options.Profile);

        bench::PrintingPrompter prompter;
        Program program(prompter, settingsFile, catalogPath);
        DesktopServices services;
        services.OpenLocation = [](const QString&) { return true; };
        ConversionStarter starter(program, services, nullptr);
        const Figures idle = Now();

        PeakSampler sampler;
        const auto addStart = std::chrono::steady_clock::now();
        program.List().Add(files);
        const Figures added = Now();
        const auto runStart = std::chrono::steady_clock::now();
        starter.Start();
        const auto runEnd = std::chrono::steady_clock::now();
        sampler.Stop();
        const Figures after = Now();

        int converted = 0;
        for (int row = 0; row < program.List().Count(); ++row)
            if (program.List().Row(row).Progress == QStringLiteral("100%"))
                ++converted;
        std::printf("converted %d of %d; adding %.1f s, converting %.1f s\n\n", converted,
                    program.List().Count(),
                    std::chrono::duration<double>(runStart - addStart).count(),
                    std::chrono::duration<double>(runEnd - runStart).count());
        PrintRow("idle, before", idle);
        PrintRow("the files added", added);
        PrintRow("peak (adding and the run)", sampler.Peak());
        PrintRow("after the run", after);
        const Figures peak = sampler.Peak();
        const bool within = peak.ResidentMb <= 400 && peak.Descriptors <= 64 + 4;
        std::printf("\ntarget: at most 400 MB and 64 descriptors (+ a few per running file): %s\n",
                    within ? "met" : "NOT met");
        if (converted != options.Files)
            status = 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "thousand_files_bench: %s\n", error.what());
        status = 1;
    }
    SetCurrentSynchronizer(nullptr);
    return status;
}
