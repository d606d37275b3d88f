/*
 * Turns a fetched news feed into news entries and a version, compares decimal version texts, and
 * runs the once-per-run feed check. Check starts a FileDownload whose answer check parses the
 * document and stores what ReadFeed found in fetched_. Answered then takes those contents, or
 * falls back to the last saved copy and then to the built-in list. Finish emits NewsReady and
 * hands any newer version to AnnounceWhenIdle, which holds it back while a followed run is active.
 * news_, version_, newerVersion_ and runActive_ are shared by these steps, all on the main thread.
 */
#include "update/NewsFeed.h"

#include "engine/base/EngineLogger.h"
#include "queue/RunController.h"
#include "update/FeedXml.h"
#include "update/FileDownload.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace kavel {

namespace {

// The root element a feed must have; NotAFeed refuses other roots and FeedNumber reads nothing
// under them.
const QString FeedRoot = QStringLiteral("XMLPackage");

void LogFeed(LogLevel level, const QString& text) {
    LogText(level, "news feed: " + text.toStdString());
}

// "3.300" as its integer digits and its fraction digits, without the zeros that do not count.
struct DecimalDigits {
    QString Integer;
    QString Fraction;
};

// The pattern alone also matches "" and ".", so the second test refuses any text without a digit.
// Stripping zeros makes "007.500" give Integer "7" and Fraction "5", and "0.0" give two empty
// parts.
std::optional<DecimalDigits> SplitDecimal(const QString& text) {
    static const QRegularExpression decimal(QStringLiteral("^([0-9]*)(?:\\.([0-9]*))?$"));
    const QString trimmed = text.trimmed();
    const QRegularExpressionMatch match = decimal.match(trimmed);
    if (!match.hasMatch() || !trimmed.contains(QRegularExpression(QStringLiteral("[0-9]"))))
        return std::nullopt;
    DecimalDigits digits{match.captured(1), match.captured(2)};
    while (digits.Integer.startsWith(QLatin1Char('0'))) digits.Integer.remove(0, 1);
    while (digits.Fraction.endsWith(QLatin1Char('0'))) digits.Fraction.chop(1);
    return digits;
}

// QString::compare promises only the sign of its result; this maps it onto exactly -1, 0 or 1.
int Sign(int value) {
    return (value > 0) - (value < 0);
}

// Why what document was read from is no feed; empty when it is one. read: what reading it
// gave.
QString NotAFeed(const FeedDocument& document, bool read) {
    // A document that could not be read is refused with the reader's own reason.
    if (!read)
        return document.Problem();
    if (document.RootName() != FeedRoot)
        return QStringLiteral("the root element is \"%1\", not \"%2\"")
            .arg(document.RootName(), FeedRoot);
    return {};
}

bool IsWebAddress(const QString& address) {
    const QString scheme = QUrl(address.trimmed()).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// A row's attribute for the news list: a missing attribute is as empty as a missing row.
QString EntryValue(const FeedDocument& document, const QString& row, const QString& attribute) {
    const QString value = document.ChildAttribute(row, attribute);
    // ChildAttribute answers XmlError for what it cannot find; the news list shows that as an
    // empty text.
    return value == XmlError ? QString() : value;
}

// The root's child's "number", as the feed gives it; empty under another root.
QString FeedNumber(const FeedDocument& document, const QString& child) {
    // The empty text then fails the number checks in ReadFeed, so a document under another root is
    // never usable.
    if (document.RootName() != FeedRoot)
        return {};
    return document.ChildAttribute(child, QStringLiteral("number"));
}

}  // namespace

// Works on digit strings, never on converted numbers, so no length of digits can overflow or lose
// precision.
std::optional<int> CompareDecimal(const QString& a, const QString& b) {
    const auto left = SplitDecimal(a);
    const auto right = SplitDecimal(b);
    if (!left || !right)
        return std::nullopt;
    // With leading zeros stripped, the longer integer part is always the larger number: "12" beats
    // "9".
    if (left->Integer.size() != right->Integer.size())
        return left->Integer.size() < right->Integer.size() ? -1 : 1;
    // Equal lengths compare digit by digit, since '0' to '9' sort in numeric order.
    if (const int integer = left->Integer.compare(right->Integer))
        return Sign(integer);
    // Fractions are padded with zeros to the same width: for "3.29" against "3.3", "29" meets "30"
    // and the result is -1.
    const qsizetype width = std::max(left->Fraction.size(), right->Fraction.size());
    return Sign(left->Fraction.leftJustified(width, QLatin1Char('0'))
                    .compare(right->Fraction.leftJustified(width, QLatin1Char('0'))));
}

// The count is checked before the version; either failure returns unusable contents with nothing
// but Problem set.
FeedContents ReadFeed(const FeedDocument& document) {
    FeedContents contents;
    const QString countText = FeedNumber(document, QStringLiteral("count"));
    contents.Version = FeedNumber(document, QStringLiteral("videoversion")).trimmed();
    bool counted = false;
    contents.Announced = countText.trimmed().toLongLong(&counted);
    if (!counted) {
        contents.Problem = QStringLiteral("the count \"%1\" is not a number").arg(countText);
        contents.Announced = 0;
        contents.Version.clear();
        return contents;
    }
    // An empty version also fails here, so a feed without a version gives no news either.
    if (!SplitDecimal(contents.Version)) {
        contents.Problem =
            QStringLiteral("the version \"%1\" is not a number").arg(contents.Version);
        contents.Version.clear();
        return contents;
    }
    contents.Usable = true;
    // Announced keeps the feed's own count for TakeContents' warning; only the loop is clamped, so
    // -3 reads no rows and 5000 reads 1000.
    const qint64 count = std::clamp<qint64>(contents.Announced, 0, MaxNewsEntries);
    contents.News.reserve(size_t(count));
    for (qint64 i = 0; i < count; ++i) {
        // Rows are named row0, row1 and so on, one per counted entry.
        const QString row = QStringLiteral("row%1").arg(i);
        AdInfo entry{EntryValue(document, row, QStringLiteral("info")),
                     EntryValue(document, row, QStringLiteral("url"))};
        // An empty link passes; any other link without an http or https scheme is dropped while
        // its text is kept.
        if (!entry.Url.isEmpty() && !IsWebAddress(entry.Url)) {
            contents.RefusedLinks << entry.Url;
            entry.Url.clear();
        }
        contents.News.push_back(std::move(entry));
    }
    return contents;
}

// Translated under the same context as the other texts of this file.
QString UpgradeQuestion(const QString& productName, const QString& version) {
    return QCoreApplication::translate("kavel::NewsFeed", "Do you want to upgrade to %1 %2 now?")
        .arg(productName, version);
}

// Empty only when the address is a web address and open reports success; open gets the trimmed
// address.
QString OpenInstallerPage(const QString& installer,
                          const std::function<bool(const QString&)>& open) {
    // A missing or non-web installer address is refused before anything is opened.
    if (!IsWebAddress(installer))
        return QCoreApplication::translate(
            "kavel::NewsFeed",
            "This build of the program has no installer page to download the "
            "new version from, so the program keeps running.");
    if (!open(installer.trimmed()))
        return QCoreApplication::translate(
                   "kavel::NewsFeed",
                   "The desktop could not open the installer page %1, so the program "
                   "keeps running.")
            .arg(installer.trimmed());
    return {};
}

// The tips link to anchors inside the help page, so helpUrl must be a page address that can take a
// fragment.
NewsList BuiltInNews(const QString& productName, const QString& helpUrl,
                     const QString& webSiteUrl) {
    return {
        {QCoreApplication::translate("kavel::NewsFeed",
                                     "New to %1? The help shows a whole conversion step by step.")
             .arg(productName),
         helpUrl},
        {QCoreApplication::translate(
             "kavel::NewsFeed",
             "News, updates and answers to common questions: visit the %1 web site.")
             .arg(productName),
         webSiteUrl},
        {QCoreApplication::translate(
             "kavel::NewsFeed",
             "Tip: only checked rows are converted. Uncheck a file to keep it in the "
             "list for later."),
         helpUrl + QStringLiteral("#list")},
        {QCoreApplication::translate(
             "kavel::NewsFeed",
             "Tip: Pause keeps the file being converted; Resume carries on where it "
             "stopped."),
         helpUrl + QStringLiteral("#progress")},
        {QCoreApplication::translate(
             "kavel::NewsFeed",
             "Tip: for a long batch, let the computer shut down after the last "
             "file."),
         helpUrl + QStringLiteral("#progress")},
        {QCoreApplication::translate(
             "kavel::NewsFeed",
             "Tip: trim, crop and add a watermark from the Edit menu before you "
             "press Start."),
         helpUrl + QStringLiteral("#editing")},
        {QCoreApplication::translate(
             "kavel::NewsFeed",
             "Tip: the snapshot button of the progress window saves the picture "
             "being converted."),
         helpUrl + QStringLiteral("#snapshot")},
    };
}

NewsFeed::NewsFeed(QString address, QString cacheFolder, QString programVersion, NewsList builtIn,
                   QObject* parent)
    : QObject(parent),
      address_(std::move(address)),
      cacheFolder_(std::move(cacheFolder)),
      programVersion_(std::move(programVersion)),
      builtIn_(std::move(builtIn)) {
    // Feed requests go straight to the server, never through a proxy.
    network_.setProxy(QNetworkProxy::NoProxy);
}

// The transfer goes before the network it runs on, so no answer reaches a feed half destroyed.
NewsFeed::~NewsFeed() {
    delete download_;
}

void NewsFeed::Check() {
    // checked_ is set before anything else, so a second call returns even while the first is still
    // fetching.
    if (checked_)
        return;
    checked_ = true;
    // An address of blanks alone also counts as switched off.
    if (address_.trimmed().isEmpty()) {
        LogFeed(llInfo, QStringLiteral("switched off"));
        news_ = builtIn_;
        // From the event loop, as an answer would come.
        QTimer::singleShot(0, this, &NewsFeed::Finish);
        return;
    }
    // The answer is read here, once: what is kept is what Answered then takes.
    const auto readAnswer = [this](const QByteArray& answer) {
        FeedDocument document;
        // Only an unreadable document or a wrong root is refused; a feed whose count or version is
        // no number is still saved, and TakeContents reports it later.
        const QString refusal = NotAFeed(document, document.Parse(answer));
        if (refusal.isEmpty())
            fetched_ = ReadFeed(document);
        return refusal;
    };
    // The same answer is written as both the new copy and the last copy, each replaced whole.
    download_ = DownloadToFile(network_, address_,
                               {cacheFolder_ + NewCopyName, cacheFolder_ + LastCopyName}, Timeout,
                               readAnswer, this);
    connect(download_, &FileDownload::Finished, this, &NewsFeed::Answered);
}

void NewsFeed::FollowRun(const RunController& run) {
    // Read from the run at once, so a run already going when this is called also holds the
    // announcement back.
    runActive_ = run.Running();
    connect(&run, &RunController::Started, this, [this] { runActive_ = true; });
    // A version held back during the run is announced once it ends.
    connect(&run, &RunController::Finished, this, [this] {
        runActive_ = false;
        AnnounceWhenIdle();
    });
}

void NewsFeed::Answered(bool saved) {
    // Problem and address are copied out first; deleteLater rather than delete because this runs
    // inside the download's own Finished signal.
    const QString problem = download_->Problem();
    const QString from = download_->FinalAddress().toString();
    download_->deleteLater();
    download_ = nullptr;
    if (!saved) {
        // The answer check fills fetched_ before the files are written, so a failed save could
        // leave contents behind; they are dropped so that only a saved answer counts.
        fetched_.reset();
        LogFeed(
            llWarning,
            QStringLiteral("%1 gave no feed (%2); the last copy is used").arg(address_, problem));
        UseLastCopy();
        Finish();
        return;
    }
    if (from != address_)
        LogFeed(llInfo, QStringLiteral("%1 came from %2").arg(address_, from));
    // saved is true only when the answer check accepted the document, which is exactly when
    // readAnswer filled fetched_; exchange also empties it.
    if (TakeContents(*std::exchange(fetched_, std::nullopt), address_)) {
        // Only a strictly greater feed version is announced; an equal or older one, or an unusable
        // feed, leaves newerVersion_ empty.
        const std::optional<int> newer = CompareDecimal(version_, programVersion_);
        if (!newer)
            LogFeed(llWarning, QStringLiteral("the program's version \"%1\" is not a number")
                                   .arg(programVersion_.trimmed()));
        else if (*newer > 0)
            newerVersion_ = version_;
    }
    Finish();
}

void NewsFeed::UseLastCopy() {
    // Without a copy, the built-in list is shown.
    const QString lastCopy = cacheFolder_ + LastCopyName;
    if (!QFileInfo::exists(lastCopy)) {
        news_ = builtIn_;
        return;
    }
    FeedDocument document;
    const QString refusal = NotAFeed(document, document.Load(lastCopy));
    if (!refusal.isEmpty()) {
        // Kept, it would be read again at every start; gone, the next answer replaces it.
        LogFeed(llWarning, QStringLiteral("%1 is no feed (%2) and is removed; the built-in news "
                                          "is shown")
                               .arg(lastCopy, refusal));
        QFile::remove(lastCopy);
        news_ = builtIn_;
        return;
    }
    // A last copy gives news and a version but never sets newerVersion_, so an upgrade is
    // announced only from a fresh answer. If the copy is unusable, news_ stays as it was.
    TakeContents(ReadFeed(document), lastCopy);
}

// Returns false and changes nothing when the contents are unusable; the reason is logged with
// from, the address or file they came from.
bool NewsFeed::TakeContents(const FeedContents& contents, const QString& from) {
    if (!contents.Usable) {
        LogFeed(llWarning,
                QStringLiteral("%1: %2: no news and no new version").arg(from, contents.Problem));
        return false;
    }
    if (contents.Announced > MaxNewsEntries)
        LogFeed(llWarning, QStringLiteral("%1: the count %2 is taken as %3")
                               .arg(from)
                               .arg(contents.Announced)
                               .arg(MaxNewsEntries));
    for (const QString& link : contents.RefusedLinks)
        LogFeed(
            llWarning,
            QStringLiteral("%1: the link \"%2\" is no web address and is ignored").arg(from, link));
    // The version is taken even when the list is kept.
    version_ = contents.Version;
    // A count of 0 leaves the list as it was.
    if (!contents.News.empty())
        news_ = contents.News;
    return true;
}

void NewsFeed::Finish() {
    // done_ is set before the signal so its handlers already see Done() as true.
    done_ = true;
    emit NewsReady();
    AnnounceWhenIdle();
}

void NewsFeed::AnnounceWhenIdle() {
    // Called from Finish and at each run's end; nothing happens until there is a version and no
    // run.
    if (newerVersion_.isEmpty() || runActive_)
        return;
    // From the event loop: whoever handles it may ask and end the program, which must not
    // happen inside the network's or the run's own signal.
    QTimer::singleShot(0, this, [this] {
        // Checked again because a run may have started, or an earlier queued call may have
        // emitted, since this was scheduled; the exchange makes the announcement happen at most
        // once.
        if (newerVersion_.isEmpty() || runActive_)
            return;
        const QString version = std::exchange(newerVersion_, QString());
        emit NewerVersion(version);
    });
}

}  // namespace kavel
