#include "queue/windows/ConversionStarter.h"

#include "app/Program.h"
#include "common/Settings.h"
#include "common/windows/DesktopServices.h"
#include "common/windows/ShutdownCountdown.h"
#include "queue/windows/ProgressWindow.h"

#include <QWidget>
#include <QWindow>

namespace kavel {

ConversionStarter::ConversionStarter(Program& program, const DesktopServices& services,
                                     QWidget* owner)
    : program_(program),
      services_(services),
      owner_(owner),
      run_(program.Engine(), program.List(), program.Settings(), program.Catalog(),
           program.Prompter()),
      controller_(run_, program.List(), program.Prompter()),
      window_(std::make_unique<ProgressWindow>(controller_, program.Settings(), program.Prompter(),
                                               services)) {
    // As many codec threads as the command line uses by default: the window is no slower road.
    program.Engine().SetCodecThreads(0);
}

ConversionStarter::~ConversionStarter() {
    window_.reset();
    if (controller_.Running()) {
        controller_.Cancel();
        run_.Finish();
    }
}

void ConversionStarter::Start() {
    interrupted_ = false;
    // The preference "Files converted at once": Automatic (the default) or a count.
    if (!controller_.Start(program_.Settings().FilesAtOnce()))
        return;
    PlaceWindow();
    window_->Run();
    const AfterActions due = controller_.Finish();
    if (interrupted_)
        return;
    if (due.OpenFolder && !services_.OpenFolder(due.Folder))
        ReportUnopened(program_.Prompter(), due.Folder);
    if (due.PowerOff) {
        ShutdownCountdown countdown([this](QString* error) { return services_.PowerOffNow(error); },
                                    program_.Prompter(), owner_, services_.PowerOffSeconds);
        countdown.SetTickInterval(services_.PowerOffTickMs);
        countdown.Run();
    }
    controller_.ReportFailures();
}

void ConversionStarter::Interrupt() {
    interrupted_ = true;
    if (window_->isVisible())
        window_->reject();
    else if (controller_.Running())
        controller_.Cancel();
}

// The window has no Qt parent (the starter owns it), so it is placed over the main window and
// kept above it by hand.
void ConversionStarter::PlaceWindow() {
    if (!owner_ || !owner_->isVisible())
        return;
    window_->winId();
    if (QWindow* handle = window_->windowHandle())
        handle->setTransientParent(owner_->window()->windowHandle());
    const QRect area = owner_->window()->frameGeometry();
    window_->move(area.center() - window_->rect().center());
}

}  // namespace kavel
