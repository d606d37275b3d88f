// The window application: cover picture, main window, event loop.
#include "app/EventLoopSynchronizer.h"
#include "app/GlobalObject.h"
#include "app/StartOptions.h"
#include "app/windows/Application.h"
#include "app/windows/CoverWindow.h"
#include "app/windows/MainWindow.h"

#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    kavel::Application application(argc, argv);
    kavel::Application::UseFixedLook();

    const kavel::StartOptions options = kavel::ParseStartOptions(QApplication::arguments().mid(1));
    if (!options.Error.isEmpty()) {
        std::fprintf(stderr,
                     "kavel-video-converter: %s\n"
                     "usage: kavel-video-converter [--settings FILE] [FILE...]\n",
                     qPrintable(options.Error));
        return 2;
    }

    kavel::EventLoopSynchronizer synchronizer;
    kavel::SetCurrentSynchronizer(&synchronizer);

    kavel::CoverWindow cover(kavel::CoverPicturePath(kavel::ProgramFolder()),
                             QStringLiteral("Kavel iPhone Video Converter"));
    cover.show();
    cover.repaint();
    QApplication::processEvents();

    int status = 0;
    {
        kavel::MainWindow::Services services;
        services.SettingsFile = options.SettingsFile;
        kavel::MainWindow window(std::move(services));
        cover.CloseWhenShowing(&window);
        window.show();
        if (!options.Files.isEmpty())
            QTimer::singleShot(0, &window, [&window, &options] { window.AddFiles(options.Files); });
        status = application.exec();
    }
    kavel::SetCurrentSynchronizer(nullptr);
    return status;
}
