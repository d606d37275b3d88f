// The batch run's hooks of the main window: Start, and forgetting the run on exit.
#include "app/GlobalObject.h"
#include "app/windows/MainWindow.h"
#include "queue/ConversionList.h"
#include "queue/windows/ConversionStarter.h"
#include "queue/windows/ProgressWindow.h"
#include "update/NewsFeed.h"

#include <QToolButton>

namespace kavel {

void MainWindow::StartConversion() {
    if (!starter_) {
        starter_ = std::make_unique<ConversionStarter>(Program(), services_, this);
        const auto enableToolbar = [this](bool enabled) {
            for (QToolButton* button : {btnAdd, btnRemove, btnClear, btnStart})
                button->setEnabled(enabled);
        };
        connect(&starter_->Controller(), &RunController::Started, this,
                [enableToolbar] { enableToolbar(false); });
        connect(&starter_->Controller(), &RunController::Finished, this,
                [enableToolbar] { enableToolbar(true); });
        if (newsFeed_)
            newsFeed_->FollowRun(starter_->Controller());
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
