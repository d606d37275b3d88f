#pragma once

#include "common/DesktopNotifier.h"
#include "common/SleepInhibitor.h"
#include "queue/BatchRun.h"
#include "queue/RunController.h"

#include <memory>

class QWidget;

namespace kavel {

class Program;
class ProgressWindow;
struct DesktopServices;

// The main window's Start: the batch run over the program's engine and list, the progress window
// shown modally until the run ends, then the actions after the last file (the output folder, the
// power-off after its countdown) and the summary of the files that failed. The toolbar button,
// the "&Start" button beside the output folder, the File menu and the popup all call Start after
// the main window has committed what it holds. Windows follow the run through Controller()'s
// signals and the list's. While the run converts, logind holds a lock against sleep (the
// preference "KeepAwake"); a run that ends while neither the main window nor the progress
// window is active is told by a desktop notification (the preference "NotifyAtEnd") whose
// actions open the output folder and bring the main window forward. Main thread only.
class ConversionStarter {
public:
    // program and services outlive the starter; the progress window is shown over owner.
    ConversionStarter(Program& program, const DesktopServices& services, QWidget* owner);
    ~ConversionStarter();

    // The Start operation. Errors of the job builder and the settings file propagate to the
    // caller's error handler; the tasks built so far are then not started.
    void Start();
    bool Running() const { return controller_.Running(); }
    // Stops a run as Cancel does (the current file's output finished and valid, files that never
    // started leave nothing) and leaves out what would ask the user afterwards: the program is
    // about to end.
    void Interrupt();

    RunController& Controller() { return controller_; }
    ProgressWindow& Window() { return *window_; }
    const SleepInhibitor& Inhibitor() const { return inhibitor_; }
    const DesktopNotifier& Notifier() const { return notifier_; }

private:
    void PlaceWindow();
    // Whether the main window or the progress window is the active window.
    bool InFront() const;
    void Notify();
    void NoticeAction(const QString& key);

    Program& program_;
    const DesktopServices& services_;
    QWidget* owner_;
    BatchRun run_;
    RunController controller_;
    SleepInhibitor inhibitor_;
    DesktopNotifier notifier_;
    bool endedInFront_ = true;  // as the run ended
    QString noticeFolder_;      // the output folder of the run the notification tells of
    // Owned here rather than by owner, so that it goes before the run it shows.
    std::unique_ptr<ProgressWindow> window_;
    bool interrupted_ = false;
};

}  // namespace kavel
