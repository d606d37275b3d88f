#include "queue/windows/ConversionStarter.h"

#include "engine/picture/Bitmap.h"
#include "engine/service/ConvertEngine.h"
#include "queue/windows/ProgressWindow.h"
#include "queue/windows/ShutdownCountdown.h"

#include <QDesktopServices>
#include <QUrl>

namespace kavel {

ConversionStarter::ConversionStarter(ConvertEngine& engine, ConversionList& list,
                                     AppSettings& settings, const ProfileCatalog& catalog,
                                     Prompter& prompter, std::function<Bitmap*()> latestFrame,
                                     QWidget* parent)
    : list_(list),
      prompter_(prompter),
      settings_(settings),
      latestFrame_(std::move(latestFrame)),
      parent_(parent),
      run_(engine, list, settings, catalog, prompter),
      controller_(run_, list, prompter) {
    OpenFolder = [](const QString& folder) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    };
    PowerOff = PowerOffThroughLogind;
    // As many codec threads as the command line uses by default: the window is no slower road.
    engine.SetCodecThreads(0);
    RunController::KeepLatestFrame(engine, latestFrame_);
    run_.CommitFrameSize = [this] {
        if (CommitFrameSize)
            CommitFrameSize();
    };
    run_.StopPreview = [this] {
        if (StopPreview)
            StopPreview();
    };
    controller_.OnRowChanged = [this](int row) {
        if (RowChanged)
            RowChanged(row);
    };
    controller_.OpenFolder = [this](const QString& folder) {
        if (OpenFolder)
            OpenFolder(folder);
    };
    controller_.OnTasksCleared = [this] {
        if (SetToolbarEnabled)
            SetToolbarEnabled(true);
    };
    controller_.PowerOff = [this] {
        ShutdownCountdown(PowerOff, prompter_, parent_, PowerOffSeconds).Run();
    };
}

ConversionStarter::~ConversionStarter() {
    window_.reset();
    if (controller_.Running()) {
        controller_.Cancel();
        run_.Finish();
    }
}

ProgressWindow& ConversionStarter::Window() {
    if (!window_)
        window_ = std::make_unique<ProgressWindow>(
            controller_, [this]() -> const Bitmap* { return latestFrame_(); }, settings_, prompter_,
            parent_);
    return *window_;
}

void ConversionStarter::Start() {
    ProgressWindow& window = Window();
    // A picture of the previous run must not show before this run's first one.
    if (Bitmap* frame = latestFrame_())
        *frame = Bitmap();
    if (!controller_.Start())
        return;
    if (SetToolbarEnabled)
        SetToolbarEnabled(false);
    window.Run();
    controller_.Finish();
}

}  // namespace kavel
