// The kept list at scale: how often adding N files writes the list, what one write costs, and
// how much later the main window is ready with a kept list of N rows than with an empty one.
//
//   kept_list_bench [--files N] [--starts K] [--keep]
//
// One short clip is generated and linked N times (1000 by default). The links are added through
// the main window's list area as a drop adds them: once as one drop of N files, once as ten
// drops of N/10 with the event loop running between them. The writes of the kept list are
// counted until the list is quiet. Then the window is made, shown and its events delivered K
// times (5) with the kept list of N rows and K times with none, alternating; the medians count.
// Targets: at most 10 writes for an add of 1000 files, and a start at most 0.3 s slower.

#include "BenchClip.h"
#include "BenchProcess.h"
#include "app/EventLoopSynchronizer.h"
#include "app/windows/FileListArea.h"
#include "app/windows/MainWindow.h"
#include "engine/base/MainThread.h"
#include "queue/KeptList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace kavel;

namespace {

struct Options {
    int Files = 1000;
    int Starts = 5;
    bool Keep = false;
};

// Delivers events until the kept list has nothing left to write.
void UntilQuiet() {
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < 3 * ListKeeper::CoalesceMs) QApplication::processEvents();
}

std::unique_ptr<MainWindow> MakeWindow(const QString& settings, Prompter& prompter) {
    MainWindow::Services services;
    services.SettingsFile = settings;
    services.Prompter = &prompter;
    auto window = std::make_unique<MainWindow>(std::move(services));
    window->show();
    return window;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!bench::ReadOptions(
            argc, argv, "[--files N] [--starts K] [--keep]",
            {{"--files",
              [&](const char* value) { options.Files = std::max(10, std::atoi(value)); }},
             {"--starts",
              [&](const char* value) { options.Starts = std::max(1, std::atoi(value)); }},
             {"--keep", [&](const char*) { options.Keep = true; }, true}}))
        return 2;
    bench::UseOffscreenPlatform(true);
    QApplication app(argc, argv);
    const auto workplace = bench::PrepareWorkplace(options.Keep);
    if (!workplace)
        return 1;
    const std::string& folder = workplace->Folder.Path();
    EventLoopSynchronizer synchronizer;
    SetCurrentSynchronizer(&synchronizer);
    const QString settings = bench::FreshSettings(workplace->FolderPath(), 0);
    const QString listPath = KeptListPath(settings);
    bench::PrintingPrompter prompter;

    const std::string clip = folder + "/clip.mp4";
    bench::MakeClip(clip, 0.5, 160, 120);
    std::filesystem::create_directories(folder + "/sources");
    QStringList files;
    for (int i = 0; i < options.Files; ++i) {
        const std::string link = folder + "/sources/file" + std::to_string(i) + ".mp4";
        std::filesystem::create_symlink(clip, link);
        files << QString::fromStdString(link);
    }
    std::printf("%d files, list kept at %s\n\n", options.Files, qPrintable(listPath));

    // One drop of every file, then the same files again in ten drops.
    int oneDropWrites = 0;
    int tenDropWrites = 0;
    double writeMs = 0;
    {
        auto window = MakeWindow(settings, prompter);
        ListKeeper& keeper = *window->Files().Keeper();
        QElapsedTimer timer;
        timer.start();
        window->AddFiles(files);
        const double addSeconds = timer.elapsed() / 1000.0;
        UntilQuiet();
        oneDropWrites = keeper.File().WriteCount();
        std::printf("one drop of %d files: added in %.1f s, %d writes of the list\n", options.Files,
                    addSeconds, oneDropWrites);

        window->ClearList();
        UntilQuiet();
        const int before = keeper.File().WriteCount();
        const int chunk = options.Files / 10;
        for (int i = 0; i < 10; ++i) {
            window->AddFiles(files.mid(i * chunk, chunk));
            QApplication::processEvents();
        }
        UntilQuiet();
        tenDropWrites = keeper.File().WriteCount() - before;
        std::printf("ten drops of %d files: %d writes of the list\n", chunk, tenDropWrites);

        // One change of one row: the whole list written through its temporary file.
        std::vector<double> times;
        for (int i = 0; i < 5; ++i) {
            window->List().SetChecked(0, i % 2 == 0);
            timer.restart();
            keeper.Flush();
            times.push_back(timer.nsecsElapsed() / 1e6);
        }
        writeMs = Median(times);
        times.clear();
        for (int i = 0; i < 5; ++i) {
            timer.restart();
            const QByteArray bytes = SerializeRows(window->List().Rows());
            times.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::printf(
            "one write of %d rows: %.1f ms (median of 5; the rows to JSON %.1f ms of it), "
            "%lld bytes\n\n",
            window->List().Count(), writeMs, Median(times), QFile(listPath).size());
    }

    // Starts with the kept list and with none, alternating.
    const QString aside = listPath + QStringLiteral(".bench");
    std::vector<double> kept, empty;
    int restored = 0;
    for (int i = 0; i < options.Starts * 2; ++i) {
        const bool withList = i % 2 == 0;
        if (!withList)
            QFile::rename(listPath, aside);
        QElapsedTimer timer;
        timer.start();
        auto window = MakeWindow(settings, prompter);
        QApplication::processEvents();
        const double seconds = timer.nsecsElapsed() / 1e9;
        (withList ? kept : empty).push_back(seconds);
        if (withList)
            restored = window->List().Count();
        window.reset();
        if (!withList) {
            QFile::remove(listPath);
            QFile::rename(aside, listPath);
        }
    }
    const double slower = Median(kept) - Median(empty);
    std::printf(
        "window start, median of %d: %.3f s with %d kept rows, %.3f s with none: "
        "%.3f s slower\n",
        options.Starts, Median(kept), restored, Median(empty), slower);
    SetCurrentSynchronizer(nullptr);
    const bool met =
        oneDropWrites <= 10 && tenDropWrites <= 10 && slower <= 0.3 && restored == options.Files;
    std::printf("%s\n", met ? "targets met" : "TARGETS MISSED");
    return met ? 0 : 1;
}
