#pragma once

#include "queue/BatchRun.h"
#include "queue/RunController.h"
#include "update/AdInfo.h"

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace kavel {

class AppSettings;
class Bitmap;
class ConversionList;
class ConvertEngine;
class ProfileCatalog;
class Prompter;
class ProgressWindow;

// The main window's Start: the batch run over its engine and list, the progress window shown
// modally until the run ends, and the actions after the last file. The toolbar button, the
// "&Start" button beside the output folder, the File menu and the popup all call Start. Main
// thread only.
class ConversionStarter {
public:
    // latestFrame gives the main window's latest preview frame (which the window makes anew at
    // every show), kept up to date from the engine's preview pictures during a run; parent
    // owns the progress window.
    ConversionStarter(ConvertEngine& engine, ConversionList& list, AppSettings& settings,
                      const ProfileCatalog& catalog, Prompter& prompter,
                      std::function<Bitmap*()> latestFrame, QWidget* parent);
    ~ConversionStarter();

    // Commits a frame size typed into the parameter editor; called first at every start.
    std::function<void()> CommitFrameSize;
    // Stops the preview; called once the start has a checked row.
    std::function<void()> StopPreview;
    // Disables the toolbar's Add, Remove, Clear and Start while a run goes on.
    std::function<void(bool enabled)> SetToolbarEnabled;
    // A row's "Progress" column (or its failure reason) changed.
    std::function<void(int row)> RowChanged;
    // Opens the output folder (the main window's "Open" button); the desktop's by default.
    std::function<void(const QString& folder)> OpenFolder;
    // Powers off after the countdown; logind by default. Tests replace it.
    std::function<bool(QString* error)> PowerOff;
    // Seconds of the countdown before the power-off.
    int PowerOffSeconds = 60;

    // The Start operation. Errors of the job builder and the settings file propagate to the
    // caller's error handler; the tasks built so far are then not started.
    void Start();
    bool Running() const { return controller_.Running(); }

    // The progress window, created on first use.
    ProgressWindow& Window();
    BatchRun& Run() { return run_; }

private:
    ConversionList& list_;
    Prompter& prompter_;
    AppSettings& settings_;
    std::function<Bitmap*()> latestFrame_;
    QWidget* parent_;
    BatchRun run_;
    RunController controller_;
    std::unique_ptr<ProgressWindow> window_;
};

}  // namespace kavel
