// Hooks of the main window for the windows that come later: the preview pane, the file
// information dialog, the preferences, the three editors and the news feed. An entry of the
// menus stays disabled while LaterWindowReady says its window does not exist yet.
#include "app/windows/MainWindow.h"
#include "common/GlobalObject.h"
#include "common/Prompter.h"
#include "editing/WatermarkModel.h"
#include "editing/windows/CropWindow.h"
#include "editing/windows/TrimWindow.h"
#include "editing/windows/WatermarkWindow.h"
#include "queue/windows/ProgressWindow.h"
#include "update/NewsFeed.h"

#include "app/windows/FileInfoDialog.h"
#include "app/windows/PreferenceDialog.h"
#include "app/windows/PreviewPane.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <vector>

namespace kavel {

namespace {

constexpr int UpgradeRetryMs = 500;

// Asks the upgrade question once the window is at rest. Over another modal window (the progress
// window, a message, a dialog) Yes would close the program under it, so the question waits
// until that has closed. Yes opens the installer's page and closes without the exit question;
// when the page could not be opened, it says so and the program keeps running, since closing
// would leave the user with neither the program nor the installer.
void OfferUpgrade(MainWindow& window, const QString& version) {
    if (window.ExitConfirmed())
        return;
    if (QApplication::activeModalWidget() || !window.isVisible()) {
        QTimer::singleShot(UpgradeRetryMs, &window,
                           [&window, version] { OfferUpgrade(window, version); });
        return;
    }
    if (!window.Prompter().AskYesNo(UpgradeCaption,
                                    UpgradeQuestion(Global().ProductName(), version)))
        return;
    const QString problem = OpenInstallerPage(
        Global().InstallerUrl(),
        [&window](const QString& page) { return window.Desktop().OpenAddress(page); });
    if (!problem.isEmpty()) {
        window.Prompter().ShowMessage(QStringLiteral("Warning"), problem);
        return;
    }
    window.CloseWithoutAsking();
}

}  // namespace

bool MainWindow::LaterWindowReady(LaterWindow window) const {
    switch (window) {
        case LaterWindow::Crop:
            return true;
        case LaterWindow::Trim:
            return true;
        case LaterWindow::Watermark:
            return true;
        case LaterWindow::FileInfo:
            return true;
        case LaterWindow::Preferences:
            return true;
    }
    return false;
}

void MainWindow::EnableLaterEntries() {
    laterEntries_.clear();
    const std::pair<LaterWindow, std::vector<QAction*>> entries[] = {
        {LaterWindow::Crop, {actCrop, popCrop}},
        {LaterWindow::Trim, {actTrim, popTrim}},
        {LaterWindow::Watermark, {actWatermark, popWatermark}},
        {LaterWindow::FileInfo, {popFileInfo}},
        {LaterWindow::Preferences, {actPreference}},
    };
    for (const auto& [window, actions] : entries) {
        if (LaterWindowReady(window))
            for (QAction* action : actions) laterEntries_.insert(action);
    }
    actPreference->setEnabled(laterEntries_.contains(actPreference));
}

void MainWindow::CreatePreviewPane() {
    PreviewPane::Controls controls;
    controls.pan1 = pan1;
    controls.trcPreview = trcPreview;
    controls.imgbtnPlay = imgbtnPlay;
    controls.imgbtnPAuse = imgbtnPAuse;
    controls.imgbtnStop = imgbtnStop;
    controls.imgbtnSnap = imgbtnSnap;
    controls.lblTime = lblTime;
    controls.lblPTS = lblPTS;
    controls.ckMute = ckMute;
    controls.trcVolume = trcVolume;
    controls.mmoLog = mmoLog;
    previewPane_ = std::make_unique<PreviewPane>(controls, Player(), List(), Program().Settings(),
                                                 Prompter(), services_);
    // Play on an empty list: the add dialog, and the row plays once files came in
    // (AddFromDialog calls ShowPreview then). A cancelled dialog leaves nothing pending.
    connect(previewPane_.get(), &PreviewPane::AddRequested, this, [this] {
        PlayAfterAdd = true;
        AddFromDialog();
        if (PlayAfterAdd) {
            PlayAfterAdd = false;
            previewPane_->FilesAdded(0);
        }
    });
}

void MainWindow::ShowPreview(int row) {
    if (!previewPane_)
        return;
    if (previewPane_->Model().PlayAfterAdd())
        previewPane_->FilesAdded(List().Count());
    else
        previewPane_->PlayRow(row);
}

void MainWindow::StopPreview() {
    if (previewPane_)
        previewPane_->Stop();
}

void MainWindow::ShowFileInfo() {
    if (!fileInfoDialog_)
        fileInfoDialog_ = new FileInfoDialog(this);
    const int row = List().Selected();
    fileInfoDialog_->ShowFile(List().Count() > 0 && row >= 0 ? List().Row(row).Caption : QString());
    fileInfoDialog_->exec();
}

void MainWindow::ShowPreferences() {
    if (!preferenceDialog_)
        preferenceDialog_ = new PreferenceDialog(Program().Settings(), Prompter(), services_, this);
    preferenceDialog_->exec();
}

void MainWindow::ShowTrimEditor() {
    StopPreview();
    // Made once and reused: every showing opens the row selected then.
    if (!trimWindow_)
        trimWindow_ = new TrimWindow(List(), Prompter(), this);
    trimWindow_->exec();
}

void MainWindow::ShowCropEditor() {
    StopPreview();
    // A new window per use, so each takes its own file's picture area.
    CropWindow window(List(), Prompter(), this);
    window.exec();
}

void MainWindow::ShowWatermarkEditor() {
    StopPreview();
    const auto chooseBitmap = [this](QWidget* parent) {
        if (services_.ChooseBitmap)
            return services_.ChooseBitmap();
        return QFileDialog::getOpenFileName(parent, QStringLiteral("Open"), QString(),
                                            WatermarkModel::PictureFilter());
    };
    WatermarkWindow window(List(), Prompter(), chooseBitmap, this);
    window.exec();
}

void MainWindow::RunNewsFeed() {
    // Once per program run: a theme change shows the window again and fetches nothing.
    if (newsFeed_)
        return;
    const GlobalObject& global = Global();
    newsFeed_ = new NewsFeed(
        Settings().NewsFeedUrl(), CacheFolder(), FileVersionText(),
        BuiltInNews(global.ProductName(), global.HelpUrl(), global.WebSiteUrl()), this);
    connect(newsFeed_, &NewsFeed::NewsReady, this, [this] {
        News = newsFeed_->News();
        NewsVersion = newsFeed_->Version();
        // A run that is on show picks the news up at its next rotation.
        if (starter_)
            starter_->Window().SetNews(News, NewsVersion, Global().ProductName());
    });
    connect(newsFeed_, &NewsFeed::NewerVersion, this,
            [this](const QString& version) { OfferUpgrade(*this, version); });
    if (starter_)
        newsFeed_->FollowRun(starter_->Controller());
    newsFeed_->Check();
}

}  // namespace kavel
