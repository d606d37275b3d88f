// The batch run's hooks of the main window: Start, and forgetting the run on exit.
#include "app/GlobalObject.h"
#include "app/windows/MainWindow.h"
#include "queue/ConversionListModel.h"
#include "queue/windows/ConversionStarter.h"
#include "queue/windows/ProgressWindow.h"

#include <QToolButton>

namespace kavel {

namespace {

// The parameter editor's commit of a frame size typed into its combo, run again at every start
// so that a size typed but not yet confirmed still converts. A refused size has already been
// reported and put back by the editor; the run goes on with what is stored.
void CommitTypedFrameSize(MainWindow& window) {
    window.CommitFrameSize();
}

}  // namespace

void MainWindow::StartConversion() {
    if (!starter_) {
        runSettings_ = std::make_unique<AppSettings>(Settings());
        starter_ = std::make_unique<ConversionStarter>(
            CCAVC, List(), *runSettings_, Catalog(), Prompter(),
            [this] { return PreviewFrame.get(); }, this);
        starter_->CommitFrameSize = [this] { CommitTypedFrameSize(*this); };
        starter_->StopPreview = [this] { StopPreview(); };
        starter_->SetToolbarEnabled = [this](bool enabled) {
            for (QToolButton* button : {btnAdd, btnRemove, btnClear, btnStart})
                button->setEnabled(enabled);
        };
        starter_->RowChanged = [this](int row) { Files->RowChanged(row); };
        starter_->OpenFolder = [this](const QString&) { OpenOutputFolder(); };
        starter_->Window().ApplyTheme = [this](QWidget* window) { ApplyTheme(window); };
    }
    starter_->Window().SetNews(News, NewsVersion, Global().ProductName());
    starter_->Start();
}

void MainWindow::ReleaseRun() {
    starter_.reset();
    runSettings_.reset();
}

}  // namespace kavel
