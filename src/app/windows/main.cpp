// The window application: cover picture, main window, event loop.
#include "app/EventLoopSynchronizer.h"
#include "app/SignalNotifier.h"
#include "app/StartOptions.h"
#include "app/windows/Application.h"
#include "app/windows/CoverWindow.h"
#include "app/windows/MainWindow.h"
#include "app/windows/Translations.h"
#include "common/GlobalObject.h"
#include "queue/OutputNaming.h"

#include <QTimer>

#include <csignal>
#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    // A file size limit (ulimit -f) makes the refused write fail with "File too large" rather
    // than end the program half way through a file, as a full disk does.
    std::signal(SIGXFSZ, SIG_IGN);
    kavel::SplitArguments split = kavel::SplitAtDoubleDash(argc, argv);
    int qtArgc = int(split.ForQt.size()) - 1;
    kavel::Application application(qtArgc, split.ForQt.data());
    kavel::Application::UseFixedLook();
    // Before any window exists, so every text is made in the user's language.
    kavel::Translations translations;
    translations.Install(QLocale::system(), kavel::DefaultTranslationsFolder());

    QStringList arguments = QApplication::arguments().mid(1);
    if (!split.Files.isEmpty())
        arguments << QStringLiteral("--") << split.Files;
    const kavel::StartOptions options = kavel::ParseStartOptions(arguments);
    if (!options.Error.isEmpty()) {
        std::fprintf(stderr,
                     "kavel-video-converter: %s\n"
                     "usage: kavel-video-converter [--settings FILE] [--] [FILE...]\n",
                     qPrintable(options.Error));
        return 2;
    }

    kavel::EventLoopSynchronizer synchronizer;
    kavel::SetCurrentSynchronizer(&synchronizer);
    // From here a signal to end the program stops a run as Cancel does and closes the window.
    kavel::SignalNotifier interrupts;

    kavel::CoverWindow cover(kavel::CoverPicturePath(kavel::ProgramFolder()),
                             QStringLiteral("Kavel iPhone Video Converter"));
    cover.show();
    cover.repaint();
    QApplication::processEvents();

    int status = 0;
    try {
        kavel::MainWindow::Services services;
        services.SettingsFile = options.SettingsFile;
        kavel::MainWindow window(std::move(services));
        QObject::connect(&interrupts, &kavel::SignalNotifier::Received, &window, [&window](int) {
            window.Interrupt();
            // Also ends any other window's own loop (a message box) that is open meanwhile.
            QTimer::singleShot(0, [] { QCoreApplication::exit(1); });
        });
        // What a run of ours killed while it wrote left in the output folder goes at once.
        kavel::RemoveLeftoverOutputs(window.Program().Settings().OutPutDir());
        cover.CloseWhenShowing(&window);
        window.show();
        if (!options.Files.isEmpty())
            QTimer::singleShot(0, &window, [&window, &options] { window.AddFiles(options.Files); });
        status = application.exec();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kavel-video-converter: %s\n", error.what());
        status = 2;
    }
    kavel::SetCurrentSynchronizer(nullptr);
    // Ended by a signal: the status says which, as it would had the signal ended the program.
    if (interrupts.FirstSignal() != 0)
        return 128 + interrupts.FirstSignal();
    return status;
}
