#include "app/windows/UpdateNotice.h"

#include "common/GlobalObject.h"
#include "common/Prompter.h"
#include "common/Settings.h"
#include "common/windows/DesktopServices.h"
#include "queue/RunController.h"
#include "update/NewsFeed.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace kavel {

namespace {

constexpr int UpgradeRetryMs = 500;

}  // namespace

UpdateNotice::UpdateNotice(QWidget* window, QString settingsFile, Prompter& prompter,
                           const DesktopServices& desktop)
    : window_(window),
      settingsFile_(std::move(settingsFile)),
      prompter_(prompter),
      desktop_(desktop) {}

void UpdateNotice::Check() {
    // Once per program run: a theme change shows the window again and fetches nothing.
    if (newsFeed_)
        return;
    const GlobalObject& global = Global();
    newsFeed_ = new NewsFeed(
        AppSettings(settingsFile_).NewsFeedUrl(), CacheFolder(), FileVersionText(),
        BuiltInNews(global.ProductName(), global.HelpUrl(), global.WebSiteUrl()), this);
    connect(newsFeed_, &NewsFeed::NewsReady, this, [this] {
        news_ = newsFeed_->News();
        version_ = newsFeed_->Version();
        emit NewsReady();
    });
    connect(newsFeed_, &NewsFeed::NewerVersion, this, &UpdateNotice::OfferUpgrade);
    if (run_)
        newsFeed_->FollowRun(*run_);
    newsFeed_->Check();
}

void UpdateNotice::FollowRun(const RunController& run) {
    run_ = &run;
    if (newsFeed_)
        newsFeed_->FollowRun(run);
}

void UpdateNotice::StopAsking() {
    asking_ = false;
}

// Over another modal window (the progress window, a message, a dialog) Yes would close the
// program under it, so the question waits until that has closed.
void UpdateNotice::OfferUpgrade(const QString& version) {
    if (!asking_)
        return;
    if (QApplication::activeModalWidget() || !window_->isVisible()) {
        QTimer::singleShot(UpgradeRetryMs, this, [this, version] { OfferUpgrade(version); });
        return;
    }
    if (!prompter_.AskYesNo(UpgradeCaption, UpgradeQuestion(Global().ProductName(), version)))
        return;
    const QString problem = OpenInstallerPage(Global().InstallerUrl(), [this](const QString& page) {
        return desktop_.OpenAddress(page);
    });
    if (!problem.isEmpty()) {
        prompter_.ShowMessage(tr("Warning"), problem);
        return;
    }
    emit UpgradeAccepted();
}

}  // namespace kavel
