/*
 * Runs one batch from the main window: Start hands the list to the controller, holds a lock
 * against sleep while it converts, shows the progress window modally until the run ends, then
 * carries out the after-run actions the window's check boxes chose and reports failures. The
 * constructor connects RunEnded before the progress window makes its own connection, so this
 * handler records which window was active before the window's handler closes it. Interrupt sets a
 * flag that makes Start return before the notification, folder, power-off and failure report.
 * Clicks on the notification come back through NoticeAction, which uses the folder saved when the
 * notice was shown.
 */
#include "queue/windows/ConversionStarter.h"

#include "app/Program.h"
#include "common/GlobalObject.h"
#include "common/Settings.h"
#include "common/windows/DesktopServices.h"
#include "common/windows/ShutdownCountdown.h"
#include "queue/RunNotice.h"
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
      inhibitor_(services.SystemBus),
      notifier_(program.Global().ProductName(), QStringLiteral("kavel-video-converter"),
                services.SessionBus) {
    // Before the progress window is made, so that this runs before the run's end closes it:
    // which window was active is read while it still shows.
    QObject::connect(&controller_, &RunController::RunEnded, &controller_, [this] {
        // Start reads this after exec returns to decide whether the desktop notification is
        // needed.
        endedInFront_ = InFront();
        // The lock goes at the run's end itself rather than only when the window's exec returns.
        inhibitor_.Release();
    });
    QObject::connect(&notifier_, &DesktopNotifier::ActionInvoked, &notifier_,
                     [this](const QString& key) { NoticeAction(key); });
    window_ = std::make_unique<ProgressWindow>(controller_, program.Settings(), program.Prompter(),
                                               services);
    // As many codec threads as the command line uses by default: the window is no slower road.
    program.Engine().SetCodecThreads(0);
}

ConversionStarter::~ConversionStarter() {
    // The window goes first, so it is gone before a still-running run is cancelled and finished
    // below.
    window_.reset();
    // A run still going is cancelled and then finished here, before run_ and controller_ are
    // destroyed after this body.
    if (controller_.Running()) {
        controller_.Cancel();
        run_.Finish();
    }
}

void ConversionStarter::Start() {
    // Cleared for each run; only Interrupt sets it.
    interrupted_ = false;
    // The preference "Files converted at once": Automatic (the default) or a count.
    if (!controller_.Start(program_.Settings().FilesAtOnce()))
        return;
    // The lock's reason counts every row of every task: tasks of 2 and 3 rows pass 5 to WhyText.
    if (program_.Settings().KeepAwake()) {
        int files = 0;
        for (size_t task = 0; task < run_.TaskItemIndex().size(); ++task)
            files += int(run_.TaskRows(int(task)).size());
        inhibitor_.Take(SleepInhibitor::WhyText(files));
    }
    PlaceWindow();
    // Blocks in exec until the window closes, either by the run's end or by the user's stop.
    window_->Run();
    // Released here whether or not the RunEnded handler already did.
    inhibitor_.Release();
    // Finish gives the actions chosen in the window: open the folder, power off.
    const AfterActions due = controller_.Finish();
    // An interrupted run leaves out everything that would ask or show the user something: the
    // program is ending.
    if (interrupted_)
        return;
    if (!endedInFront_ && program_.Settings().NotifyAtEnd())
        Notify();
    if (due.OpenFolder && !services_.OpenFolder(due.Folder))
        ReportUnopened(program_.Prompter(), due.Folder);
    if (due.PowerOff) {
        // The countdown calls PowerOffNow when it runs out; its length and tick come from the
        // services.
        ShutdownCountdown countdown([this](QString* error) { return services_.PowerOffNow(error); },
                                    program_.Prompter(), owner_, services_.PowerOffSeconds);
        countdown.SetTickInterval(services_.PowerOffTickMs);
        countdown.Run();
    }
    // Failures are reported last, after the folder has opened and any countdown has ended.
    controller_.ReportFailures();
}

bool ConversionStarter::InFront() const {
    // owner_ may be null; the active check is made on its top-level window.
    return (owner_ && owner_->window()->isActiveWindow()) || window_->isActiveWindow();
}

void ConversionStarter::Notify() {
    RunOutcome outcome;
    outcome.Converted = controller_.Converted();
    outcome.Stopped = controller_.Stopped();
    outcome.Failures = controller_.Failures();
    outcome.Folder = program_.Settings().OutPutDir();
    // Kept so that a later click on this notice opens this run's folder even if the setting
    // changes meanwhile.
    noticeFolder_ = outcome.Folder;
    notifier_.Show(RunNotice::Summary(outcome), RunNotice::Body(outcome),
                   {{QStringLiteral("open-folder"), RunNotice::OpenFolderLabel()},
                    {QStringLiteral("show-window"), RunNotice::ShowWindowLabel()}});
}

void ConversionStarter::NoticeAction(const QString& key) {
    // The keys are the ones Notify gave its two actions.
    if (key == QLatin1String("open-folder")) {
        if (!services_.OpenFolder(noticeFolder_))
            ReportUnopened(program_.Prompter(), noticeFolder_);
        return;
    }
    // Any other key, or a starter with no main window, does nothing.
    if (key != QLatin1String("show-window") || !owner_)
        return;
    QWidget* main = owner_->window();
    // Only the minimized bit is cleared, so a maximized window comes back maximized.
    if (main->isMinimized())
        main->setWindowState((main->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    main->show();
    main->raise();
    main->activateWindow();
}

void ConversionStarter::Interrupt() {
    // Set first, so that Start, resuming after exec returns, sees it.
    interrupted_ = true;
    // A shown window is rejected, and done cancels the run; without a window, the run is cancelled
    // directly.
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
    // winId makes the native window, so windowHandle() is no longer null.
    window_->winId();
    if (QWindow* handle = window_->windowHandle())
        handle->setTransientParent(owner_->window()->windowHandle());
    const QRect area = owner_->window()->frameGeometry();
    // Centres the window over the main window's frame.
    window_->move(area.center() - window_->rect().center());
}

}  // namespace kavel
