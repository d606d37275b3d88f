// What the main window's preview costs on a local 1280x720 H.264 file with sound:
//   - from a press of Play to the first picture painted on the panel (target under 300 ms),
//   - from the release of the position slider (the player paused) to the sought picture painted
//     (target under 300 ms),
//   - the share of one core the whole program takes while the file plays (target under 40 %).
//
//   preview_bench [--seconds S] [--repeat R] [--play-seconds P] [--keep]
//
// The clip is made by the engine (libx264, 25 fps, key frame every 2 s, and an AAC tone). Each
// timing runs R times; the median and the slowest are shown. The window is the real main window
// on the offscreen platform (no screen needed); sound goes to SDL's dummy driver unless
// SDL_AUDIODRIVER says otherwise.

#include "BenchClip.h"
#include "BenchProcess.h"

#include "app/EventLoopSynchronizer.h"
#include "app/windows/Application.h"
#include "app/windows/MainWindow.h"
#include "app/windows/PreviewPane.h"
#include "common/Prompter.h"
#include "common/Settings.h"
#include "engine/base/MainThread.h"
#include "player/MediaPlayer.h"
#include "player/windows/VideoSurfaceWidget.h"
#include "queue/ConversionList.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

extern "C" {}

using namespace kavel;

namespace {

struct Options {
    double Seconds = 30;
    int Repeat = 7;
    double PlaySeconds = 10;
    bool Keep = false;
};

// Milliseconds until the surface paints a picture newer than the ones painted so far.
double WaitForPicture(VideoSurfaceWidget& surface, const QElapsedTimer& clock) {
    const uint64_t before = surface.PaintedPictures();
    if (!QTest::qWaitFor([&] { return surface.PaintedPictures() > before; }, 10000))
        return -1;
    return double(clock.nsecsElapsed()) / 1e6;
}

void Report(const char* name, std::vector<double> values, double target) {
    std::sort(values.begin(), values.end());
    const double median = values[values.size() / 2];
    std::printf("%-40s median %7.1f ms  slowest %7.1f ms  (target < %.0f ms)\n", name, median,
                values.back(), target);
}

Options Parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&] { return i + 1 < argc ? std::atof(argv[++i]) : 0.0; };
        if (arg == "--seconds")
            options.Seconds = next();
        else if (arg == "--repeat")
            options.Repeat = std::max(1, int(next()));
        else if (arg == "--play-seconds")
            options.PlaySeconds = next();
        else if (arg == "--keep")
            options.Keep = true;
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = Parse(argc, argv);
    if (!bench::RegisterDevices())  // the clip's pictures and tone come from "lavfi"
        return 1;
    bench::UseOffscreenPlatform(true);
    Application application(argc, argv);
    EventLoopSynchronizer synchronizer;
    SetCurrentSynchronizer(&synchronizer);

    const QString folder =
        bench::FreshFolder(QDir::tempPath() + QStringLiteral("/kavel-bench-preview"));
    const std::string clip = (folder + QStringLiteral("/clip720p.mp4")).toStdString();
    bench::PrintingPrompter prompter;
    int status = 0;
    {
        MainWindow::Services services;
        services.SettingsFile = folder + QStringLiteral("/settings.ini");
        services.Prompter = &prompter;
        services.ChooseFiles = [&] { return QStringList{QString::fromStdString(clip)}; };
        MainWindow window(std::move(services));
        window.show();
        try {
            bench::MakeClip(clip, options.Seconds, 1280, 720,
                            {{"vcodec", "libx264"},
                             {"b", "3000k"},
                             {"g", "50"},
                             {"pix_fmt", "yuv420p"},
                             {"acodec", "aac"},
                             {"ac", "2"},
                             {"ab", "128k"}});
        } catch (const std::exception& error) {
            std::fprintf(stderr, "cannot make the clip: %s\n", error.what());
            return 1;
        }
        window.AddFromDialog();
        VideoSurfaceWidget& surface = window.Preview().Surface();
        auto* play = window.findChild<QToolButton*>(QStringLiteral("imgbtnPlay"));
        auto* pause = window.findChild<QToolButton*>(QStringLiteral("imgbtnPAuse"));
        auto* stop = window.findChild<QToolButton*>(QStringLiteral("imgbtnStop"));
        std::printf("1280x720 H.264 + AAC, %g s, SDL audio driver %s\n", options.Seconds,
                    qgetenv("SDL_AUDIODRIVER").constData());

        std::vector<double> starts;
        for (int i = 0; i < options.Repeat; ++i) {
            QTest::qWait(300);
            QElapsedTimer clock;
            clock.start();
            QTest::mouseClick(play, Qt::LeftButton);
            starts.push_back(WaitForPicture(surface, clock));
            QTest::qWait(500);
            QTest::mouseClick(stop, Qt::LeftButton);
        }
        Report("Play to the first picture", starts, 300);

        std::vector<double> seeks;
        QTest::mouseClick(play, Qt::LeftButton);
        WaitForPicture(surface, QElapsedTimer());
        QTest::mouseClick(pause, Qt::LeftButton);
        auto* slider = window.findChild<QSlider*>(QStringLiteral("trcPreview"));
        for (int i = 0; i < options.Repeat; ++i) {
            QTest::qWait(400);  // the paused player has settled
            // Places far apart and between key frames, so each seek decodes from a key frame.
            const int position = slider->maximum() * ((i * 37) % 90 + 5) / 100;
            QElapsedTimer clock;
            clock.start();
            slider->setSliderDown(true);
            slider->setSliderPosition(position);
            slider->setSliderDown(false);
            seeks.push_back(WaitForPicture(surface, clock));
        }
        Report("Slider release to the sought picture", seeks, 300);

        QTest::mouseClick(stop, Qt::LeftButton);
        QTest::mouseClick(play, Qt::LeftButton);
        WaitForPicture(surface, QElapsedTimer());
        QTest::qWait(500);
        const uint64_t picturesBefore = surface.PaintedPictures();
        const bench::RunClock clock;
        QTest::qWait(int(options.PlaySeconds * 1000));
        const bench::RunTimes playing = clock.Elapsed();
        const double pictures = double(surface.PaintedPictures() - picturesBefore);
        std::printf(
            "%-40s %5.1f %% of one core over %.1f s (%.1f pictures/s painted; "
            "target < 40 %%)\n",
            "CPU while playing", 100.0 * playing.Processor / playing.Wall, playing.Wall,
            pictures / playing.Wall);
        QTest::mouseClick(stop, Qt::LeftButton);
        if (std::any_of(starts.begin(), starts.end(), [](double t) { return t < 0; }) ||
            std::any_of(seeks.begin(), seeks.end(), [](double t) { return t < 0; }))
            status = 1;
    }
    SetCurrentSynchronizer(nullptr);
    if (!options.Keep)
        QDir(folder).removeRecursively();
    return status;
}
