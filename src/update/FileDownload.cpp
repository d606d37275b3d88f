/*
 * Fetches one address through a Qt network manager and keeps the transfer within a time limit and
 * a size limit. Each redirect is checked before it is followed. A 2xx answer that the optional
 * check accepts is written whole to every listed file. The constructor starts the GET and a
 * single-shot timer. The size watch, the timer and Redirected can each abort the reply and set a
 * flag, and ReplyFinished reads that flag to choose the failure text. It then emits Finished with
 * the result and leaves the reason in problem_.
 */
#include "update/FileDownload.h"

#include "BuildInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QUrl>

namespace kavel {

namespace {

int DefaultPort(const QString& scheme) {
    if (scheme == QLatin1String("http"))
        return 80;
    if (scheme == QLatin1String("https"))
        return 443;
    return -1;
}

}  // namespace

bool RedirectAllowed(const QUrl& from, const QUrl& to) {
    const QString fromScheme = from.scheme().toLower();
    const QString toScheme = to.scheme().toLower();
    if (DefaultPort(fromScheme) < 0 || DefaultPort(toScheme) < 0)
        return false;
    if (to.host().isEmpty() || from.host().compare(to.host(), Qt::CaseInsensitive) != 0)
        return false;
    const int fromPort = from.port(DefaultPort(fromScheme));
    const int toPort = to.port(DefaultPort(toScheme));
    if (fromScheme == toScheme)
        return fromPort == toPort;
    if (fromScheme == QLatin1String("http") && toScheme == QLatin1String("https"))
        return toPort == fromPort ||
               (fromPort == DefaultPort(fromScheme) && toPort == DefaultPort(toScheme));
    return false;
}

FileDownload::FileDownload(QNetworkAccessManager& network, const QString& address,
                           QStringList files, std::chrono::milliseconds timeout, AnswerCheck check,
                           QObject* parent)
    : QObject(parent), files_(std::move(files)), check_(std::move(check)), current_(address) {
    QNetworkRequest request{current_};
    // Each redirect is asked about (Redirected), none followed on the network's own rules.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(MaxRedirects);
    request.setHeader(
        QNetworkRequest::UserAgentHeader,
        QStringLiteral("kavel-video-converter/%1").arg(QString::fromLatin1(build::VersionString)));
    request.setRawHeader("Accept", "text/html, */*");
    reply_ = network.get(request);
    connect(reply_, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        // Aborting finishes the reply with an error; tooLarge_ lets ReplyFinished report the size,
        // not that error.
        if (received > MaxAnswerBytes && reply_) {
            tooLarge_ = true;
            reply_->abort();
        }
    });
    connect(reply_, &QNetworkReply::redirected, this, &FileDownload::Redirected);
    connect(reply_, &QNetworkReply::finished, this, &FileDownload::ReplyFinished);
    // The whole transfer, not only a pause between two parts, must fit in the time-out: a
    // server that trickles bytes is as unusable as a silent one.
    timer_.setSingleShot(true);
    // The flag makes ReplyFinished report the time-out rather than the cancellation that abort
    // causes.
    connect(&timer_, &QTimer::timeout, this, [this] {
        timedOut_ = true;
        if (reply_)
            reply_->abort();
    });
    timer_.start(timeout);
}

FileDownload::~FileDownload() {
    if (reply_) {
        // Disconnecting first keeps the finished signal caused by abort from reaching this object
        // while it is being destroyed.
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

void FileDownload::Redirected(const QUrl& target) {
    if (!reply_)
        return;
    // resolved turns a relative target into a full URL. current_ then moves on, so each hop is
    // checked against the one before it.
    const QUrl next = current_.resolved(target);
    if (!RedirectAllowed(current_, next)) {
        refusedRedirect_ = next;
        reply_->abort();
        return;
    }
    current_ = next;
    // Under the user-verified policy, the reply follows the redirect only once this signal is
    // emitted.
    emit reply_->redirectAllowed();
}

void FileDownload::ReplyFinished() {
    timer_.stop();
    QNetworkReply* reply = reply_;
    // Clearing reply_ first stops the timer and progress handlers from touching a reply that is
    // about to be deleted.
    reply_ = nullptr;
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    bool saved = false;
    // The flags are tested before reply->error(), because an abort they caused also leaves an
    // error on the reply.
    if (timedOut_)
        saved = Fail(QStringLiteral("no answer within the time-out"));
    else if (!refusedRedirect_.isEmpty())
        saved = Fail(QStringLiteral("redirected to %1, another host or port: not followed")
                         .arg(refusedRedirect_.toString()));
    else if (tooLarge_)
        saved = Fail(QStringLiteral("the answer is larger than %1 bytes").arg(MaxAnswerBytes));
    else if (reply->error() != QNetworkReply::NoError)
        saved = Fail(reply->errorString());
    else if (status < 200 || status > 299)
        saved = Fail(QStringLiteral("HTTP status %1").arg(status));
    else {
        answer_ = reply->readAll();
        // With no check set, every 2xx answer is accepted.
        const QString refusal = check_ ? check_(answer_) : QString();
        if (!refusal.isEmpty())
            saved = Fail(refusal);
        else
            saved = SaveAll();
    }
    emit Finished(saved);
}

// Clearing answer_ means a failed download keeps no bytes; the false result becomes saved.
bool FileDownload::Fail(const QString& problem) {
    problem_ = problem;
    answer_.clear();
    return false;
}

bool FileDownload::SaveAll() {
    for (const QString& file : files_) {
        // The first file that cannot be written stops the loop; files already written stay as they
        // are.
        if (!SaveWhole(answer_, file))
            return Fail(QStringLiteral("cannot write ") + file);
    }
    return true;
}

FileDownload* DownloadToFile(QNetworkAccessManager& network, const QString& address,
                             const QStringList& files, std::chrono::milliseconds timeout,
                             AnswerCheck check, QObject* parent) {
    return new FileDownload(network, address, files, timeout, std::move(check), parent);
}

bool SaveWhole(const QByteArray& bytes, const QString& fileName) {
    // Creates any missing parent folders of the target first.
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath()))
        return false;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file untouched.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace kavel
