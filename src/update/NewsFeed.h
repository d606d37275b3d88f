#pragma once

#include "common/AdInfo.h"
#include "common/Prompter.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace kavel {

class FeedDocument;
class FileDownload;
class RunController;

// A news list longer than this is cut: the feed is not trusted to size our memory.
inline constexpr int MaxNewsEntries = 1000;

// What a feed document says.
struct FeedContents {
    // False when the count or the version is not a number; Problem then says why, and the
    // feed gives neither news nor a version.
    bool Usable = false;
    QString Problem;
    qint64 Announced = 0;  // the count as the feed gives it
    QString Version;       // "videoversion", blanks trimmed
    // Count entries (Announced, at most MaxNewsEntries; none for a count below 1). A row
    // that is missing, or lacks an attribute, gives empty texts.
    NewsList News;
    // The links that are no http or https address; their entries keep their text and get no
    // link, so nothing but a web page can ever be opened from a feed.
    QStringList RefusedLinks;
};

// Reads the count, the version and the entries of a feed document ("XMLPackage"); a document
// under another root has no usable count.
FeedContents ReadFeed(const FeedDocument& document);

// Compares two decimal numbers written with "." as the decimal point, blanks around them
// ignored ("3.300" equals " 3.3 ", "3.29" is less): negative, zero or positive as a is less,
// equal or greater; nothing when either is not such a number. Exact, whatever the digits.
std::optional<int> CompareDecimal(const QString& a, const QString& b);

// The upgrade question.
inline constexpr TranslatedText UpgradeCaption{
    "kavel::UpdateNotice",
    QT_TRANSLATE_NOOP("kavel::UpdateNotice", "New Version Available for Download")};
QString UpgradeQuestion(const QString& productName, const QString& version);

// Yes to the upgrade question: opens the installer page (an http or https address) through
// open, the desktop's. Empty when the page opened and the program may end; otherwise why not,
// for the user, and the program keeps running.
QString OpenInstallerPage(const QString& installer,
                          const std::function<bool(const QString&)>& open);

// The seven entries of the news line when no feed was ever read: this program's help, its web
// page and tips for using it.
NewsList BuiltInNews(const QString& productName, const QString& helpUrl, const QString& webSiteUrl);

// The news feed check, once per program run: fetches the feed without waiting for it, keeps
// the answer in the cache folder (the copy just fetched and the last known copy, both written
// whole), and gives the news list and the feed's version, falling back to the last known copy
// and then to the built-in list. A feed newer than the program is announced with NewerVersion,
// never while a conversion runs. Main thread only.
//
// States: Idle -> Check -> Fetching -> (answer, failure or time-out) -> Done (NewsReady).
// Without an address there is no Fetching: Check goes straight to Done with the built-in list.
class NewsFeed : public QObject {
    Q_OBJECT

public:
    inline static const QString NewCopyName = QStringLiteral("kavelnet.xml");
    inline static const QString LastCopyName = QStringLiteral("kavel.xml");
    static constexpr std::chrono::milliseconds DefaultTimeout{15000};

    // address: the feed's, empty when the feed is switched off (no request is ever made).
    // cacheFolder: where the copies live, ending in "/". programVersion: FileVersionText of
    // the running program. builtIn: the news when there is no copy or no feed.
    NewsFeed(QString address, QString cacheFolder, QString programVersion, NewsList builtIn,
             QObject* parent = nullptr);
    ~NewsFeed() override;

    // How long the whole transfer may take.
    std::chrono::milliseconds Timeout = DefaultTimeout;

    // Starts the check and returns at once; the result arrives with NewsReady. Only the first
    // call does anything, so showing the window again fetches nothing.
    void Check();
    // From now on NewerVersion waits while run converts (from Started to Finished): accepting
    // the upgrade ends the program, which would cut the run's outputs short.
    void FollowRun(const RunController& run);

    bool Done() const { return done_; }
    // The news list (empty until Done, and when the feed had no usable news) and the feed's
    // version text (empty without a usable feed).
    const NewsList& News() const { return news_; }
    const QString& Version() const { return version_; }

signals:
    // The check is over: News() and Version() hold its result. Emitted once.
    void NewsReady();
    // The feed announces version, newer than the program. At most once, after NewsReady and
    // from the event loop, never between a followed run's Started and Finished.
    void NewerVersion(const QString& version);

private:
    void Answered(bool saved);
    void UseLastCopy();
    bool TakeContents(const FeedContents& contents, const QString& from);
    void Finish();
    void AnnounceWhenIdle();

    QString address_;
    QString cacheFolder_;
    QString programVersion_;
    NewsList builtIn_;
    QNetworkAccessManager network_;
    FileDownload* download_ = nullptr;  // a child, while Fetching
    bool checked_ = false;
    bool done_ = false;
    bool runActive_ = false;
    NewsList news_;
    QString version_;
    QString newerVersion_;                 // announced once no run is active
    std::optional<FeedContents> fetched_;  // what the answer said, once it was taken
};

}  // namespace kavel
