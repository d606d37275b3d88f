#pragma once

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
// signals and the list's. Main thread only.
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

private:
    void PlaceWindow();

    Program& program_;
    const DesktopServices& services_;
    QWidget* owner_;
    BatchRun run_;
    RunController controller_;
    // Owned here rather than by owner, so that it goes before the run it shows.
    std::unique_ptr<ProgressWindow> window_;
    bool interrupted_ = false;
};

}  // namespace kavel
