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

FileDownload::FileDownload(QNetworkAccessManager& network, const QString& address,
                           QStringList files, std::chrono::milliseconds timeout,
                           std::function<bool(const QByteArray&)> accept, QObject* parent)
    : QObject(parent), files_(std::move(files)), accept_(std::move(accept)) {
    QNetworkRequest request{QUrl(address)};
    request.setHeader(
        QNetworkRequest::UserAgentHeader,
        QStringLiteral("kavel-video-converter/%1").arg(QString::fromLatin1(build::VersionString)));
    request.setRawHeader("Accept", "text/html, */*");
    reply_ = network.get(request);
    connect(reply_, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        if (received > MaxAnswerBytes && reply_) {
            tooLarge_ = true;
            reply_->abort();
        }
    });
    connect(reply_, &QNetworkReply::finished, this, &FileDownload::ReplyFinished);
    // The whole transfer, not only a pause between two parts, must fit in the time-out: a
    // server that trickles bytes is as unusable as a silent one.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        timedOut_ = true;
        if (reply_)
            reply_->abort();
    });
    timer_.start(timeout);
}

FileDownload::~FileDownload() {
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

void FileDownload::ReplyFinished() {
    timer_.stop();
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    bool saved = false;
    if (timedOut_)
        saved = Fail(QStringLiteral("no answer within the time-out"));
    else if (tooLarge_)
        saved = Fail(QStringLiteral("the answer is larger than %1 bytes").arg(MaxAnswerBytes));
    else if (reply->error() != QNetworkReply::NoError)
        saved = Fail(reply->errorString());
    else if (status < 200 || status > 299)
        saved = Fail(QStringLiteral("HTTP status %1").arg(status));
    else {
        answer_ = reply->readAll();
        if (accept_ && !accept_(answer_))
            saved = Fail(QStringLiteral("the answer is not what was asked for"));
        else
            saved = SaveAll();
    }
    emit Finished(saved);
}

bool FileDownload::Fail(const QString& problem) {
    problem_ = problem;
    answer_.clear();
    return false;
}

bool FileDownload::SaveAll() {
    for (const QString& file : files_) {
        if (!SaveWhole(answer_, file))
            return Fail(QStringLiteral("cannot write ") + file);
    }
    return true;
}

FileDownload* DownloadToFile(QNetworkAccessManager& network, const QString& address,
                             const QStringList& files, std::chrono::milliseconds timeout,
                             std::function<bool(const QByteArray&)> accept, QObject* parent) {
    return new FileDownload(network, address, files, timeout, std::move(accept), parent);
}

bool SaveWhole(const QByteArray& bytes, const QString& fileName) {
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath()))
        return false;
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
