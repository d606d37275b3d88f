// What the watermark editor's live preview costs on a 1280x720 file at 25 fps with every effect
// set, a text and a picture: the pictures per second it paints (target: the file's 25) and the
// share of one core the program takes meanwhile.
//
//   editor_preview_bench [--seconds S] [--play-seconds P] [--keep] [--clip FILE]
//
// --clip previews FILE instead of making the clip.
//
// The clip is made by the engine (MPEG-4 with an AAC tone). The window is the real editor over
// the real main window's list on the offscreen platform; sound goes to SDL's dummy driver unless
// SDL_AUDIODRIVER says otherwise.

#include "BenchClip.h"
#include "BenchProcess.h"

#include "app/EventLoopSynchronizer.h"
#include "app/windows/Application.h"
#include "app/windows/MainWindow.h"
#include "editing/windows/WatermarkWindow.h"
#include "engine/base/MainThread.h"
#include "player/windows/VideoSurfaceWidget.h"
#include "queue/ConversionList.h"

#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" {}

using namespace kavel;

int main(int argc, char** argv) {
    double seconds = 20;
    double playSeconds = 10;
    bool keep = false;  // leaves the clip and the picture in the temporary folder
    std::string givenClip;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (arg == "--play-seconds" && i + 1 < argc)
            playSeconds = std::atof(argv[++i]);
        else if (arg == "--keep")
            keep = true;
        else if (arg == "--clip" && i + 1 < argc)
            givenClip = argv[++i];
    }
    if (!bench::RegisterDevices())  // the clip's pictures and tone come from "lavfi"
        return 1;
    bench::UseOffscreenPlatform(true);
    Application application(argc, argv);
    EventLoopSynchronizer synchronizer;
    SetCurrentSynchronizer(&synchronizer);

    const QString folder =
        bench::FreshFolder(QDir::tempPath() + QStringLiteral("/kavel-bench-editor"));
    const std::string clip =
        givenClip.empty() ? (folder + QStringLiteral("/clip720p.mp4")).toStdString() : givenClip;
    const QString logo = folder + QStringLiteral("/logo.bmp");
    QImage picture(200, 80, QImage::Format_RGB888);
    picture.fill(QColor(40, 160, 220));
    picture.save(logo, "BMP");
    bench::PrintingPrompter prompter;
    int status = 0;
    {
        try {
            if (givenClip.empty())
                bench::MakeClip(clip, seconds, 1280, 720);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "cannot make the clip: %s\n", error.what());
            return 1;
        }
        MainWindow::Services services;
        services.SettingsFile = folder + QStringLiteral("/settings.ini");
        services.Prompter = &prompter;
        services.ChooseFiles = [&] { return QStringList{QString::fromStdString(clip)}; };
        MainWindow window(std::move(services));
        window.show();
        window.AddFromDialog();
        WatermarkWindow editor(
            window.List(), prompter, [&](QWidget*) { return logo; }, &window);
        editor.show();
        editor.trcBrightness->setValue(300);
        editor.trcContrast->setValue(20);
        editor.trcSaturation->setValue(320);
        editor.trcExposure->setValue(40);
        editor.edtFont->setText(QStringLiteral("Kavel Video Converter"));
        editor.trcTextHoriz->setValue(10);
        editor.trcTextVert->setValue(10);
        QTest::mouseClick(editor.btnBrows, Qt::LeftButton);
        editor.trcImageHoriz->setValue(60);
        editor.trcImageVert->setValue(70);
        VideoSurfaceWidget& surface = editor.Surface();
        QTest::qWait(1000);
        const uint64_t picturesBefore = surface.PaintedPictures();
        const bench::RunClock clock;
        QTest::qWait(int(playSeconds * 1000));
        const bench::RunTimes previewing = clock.Elapsed();
        const double pictures =
            double(surface.PaintedPictures() - picturesBefore) / previewing.Wall;
        std::printf("%s, every effect, a text and a picture\n", clip.c_str());
        std::printf("%-40s %5.1f pictures/s painted (target: the file's rate)\n",
                    "Watermark editor preview", pictures);
        std::printf("%-40s %5.1f %% of one core over %.1f s\n", "CPU while previewing",
                    100.0 * previewing.Processor / previewing.Wall, previewing.Wall);
        if (pictures < 24)
            status = 1;
        editor.reject();
    }
    SetCurrentSynchronizer(nullptr);
    if (!keep)
        QDir(folder).removeRecursively();
    return status;
}
