// The batch run's hooks of the main window: Start, and forgetting the run on exit.
#include "app/windows/MainWindow.h"
#include "common/GlobalObject.h"
#include "queue/ConversionList.h"
#include "queue/windows/ConversionStarter.h"
#include "queue/windows/ProgressWindow.h"
#include "update/NewsFeed.h"

#include <QPushButton>
#include <QToolButton>

namespace kavel {

void MainWindow::StartConversion() {
    if (!starter_) {
        starter_ = std::make_unique<ConversionStarter>(Program(), services_, this);
        const auto enableToolbar = [this](bool enabled) {
            for (QToolButton* button : {btnAdd, btnRemove, btnClear, btnStart})
                button->setEnabled(enabled);
        };
        // The hidden run buttons follow the progress window's: Stop and Pause while a run
        // converts, Resume instead of Pause while it is paused, none between runs.
        const auto runButtons = [this](bool stop, bool pause, bool resume) {
            btnStopRun->setEnabled(stop);
            btnPauseRun->setEnabled(pause);
            btnResumeRun->setEnabled(resume);
        };
        RunController& run = starter_->Controller();
        connect(&run, &RunController::Started, this, [enableToolbar, runButtons] {
            enableToolbar(false);
            runButtons(true, true, false);
        });
        connect(&run, &RunController::Paused, this,
                [runButtons] { runButtons(true, false, true); });
        connect(&run, &RunController::Resumed, this,
                [runButtons] { runButtons(true, true, false); });
        connect(&run, &RunController::RunEnded, this,
                [runButtons] { runButtons(false, false, false); });
        connect(&run, &RunController::Finished, this, [enableToolbar, runButtons] {
            enableToolbar(true);
            runButtons(false, false, false);
        });
        if (newsFeed_)
            newsFeed_->FollowRun(run);
    }
    // What the window holds goes down before the run reads it: a frame size typed into the
    // parameter editor and not yet confirmed still converts (a refused one has already been
    // reported and put back), and the preview lets go of its file.
    CommitFrameSize();
    if (List().CheckedCount() > 0)
        StopPreview();
    starter_->Window().SetNews(News, NewsVersion, Global().ProductName());
    starter_->Start();
    if (interrupted_)
        CloseWithoutAsking();
}

void MainWindow::ReleaseRun() {
    starter_.reset();
}

}  // namespace kavel
