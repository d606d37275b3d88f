#pragma once

#include "common/AdInfo.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace kavel {

class NewsFeed;
class Prompter;
class RunController;
struct DesktopServices;

// The main window's news and upgrade notice: the news feed's check, once per program run, and
// the upgrade question when the feed announces a newer version. The question waits until the
// window is at rest (shown, no modal window over it), since Yes may close the program; Yes opens
// the installer's page and announces UpgradeAccepted, on which the window closes without the
// exit question. When the page could not be opened it says so, and the program keeps running,
// since closing would leave the user with neither the program nor the installer.
//
// The window holds this object (made without a parent); the window, prompter and desktop
// outlive it. Main thread only.
class UpdateNotice : public QObject {
    Q_OBJECT

public:
    UpdateNotice(QWidget* window, QString settingsFile, Prompter& prompter,
                 const DesktopServices& desktop);

    // The show sequence's last step: starts the check the first time; a later show (a theme
    // change) fetches nothing.
    void Check();
    // The upgrade question waits while run converts (from its Started to its Finished).
    void FollowRun(const RunController& run);
    // The exit was confirmed: the question is never asked from now on.
    void StopAsking();

    // The feed's news and version, once NewsReady came (empty before).
    const NewsList& News() const { return news_; }
    const QString& Version() const { return version_; }

signals:
    // News() and Version() hold the check's result. Emitted once.
    void NewsReady();
    // Yes to the upgrade question, and the installer page opened: the program may end.
    void UpgradeAccepted();

private:
    void OfferUpgrade(const QString& version);

    QWidget* window_;
    QString settingsFile_;
    Prompter& prompter_;
    const DesktopServices& desktop_;
    NewsFeed* newsFeed_ = nullptr;       // a child, made at the first Check
    QPointer<const RunController> run_;  // followed once the feed is made
    bool asking_ = true;
    NewsList news_;
    QString version_;
};

}  // namespace kavel
