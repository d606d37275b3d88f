#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace kavel {

// One HTTP GET whose answer is kept in memory and, once complete, written into files. The
// transfer runs on the event loop of the thread that made it (the main thread): nothing
// waits, and Finished arrives exactly once, later. Main thread only.
class FileDownload : public QObject {
    Q_OBJECT

public:
    // Larger answers are no feed; the transfer is cut off rather than filling the memory.
    static constexpr qint64 MaxAnswerBytes = 4 * 1024 * 1024;

    // Starts the transfer. The answer counts only when it arrives whole within timeout, with
    // an HTTP success status, and accept (when given) takes it; it is then written into each
    // of files, each whole through a temporary file beside it, so a broken transfer never
    // replaces a file that was there.
    FileDownload(QNetworkAccessManager& network, const QString& address, QStringList files,
                 std::chrono::milliseconds timeout,
                 std::function<bool(const QByteArray&)> accept = {}, QObject* parent = nullptr);
    ~FileDownload() override;

    // The answer, once Finished(true) was emitted.
    const QByteArray& Answer() const { return answer_; }
    // Why the download failed, once Finished(false) was emitted.
    const QString& Problem() const { return problem_; }

signals:
    // saved: the answer arrived and every file was written.
    void Finished(bool saved);

private:
    void ReplyFinished();
    bool Fail(const QString& problem);
    bool SaveAll();

    QStringList files_;
    std::function<bool(const QByteArray&)> accept_;
    QPointer<QNetworkReply> reply_;
    QTimer timer_;
    bool timedOut_ = false;
    bool tooLarge_ = false;
    QByteArray answer_;
    QString problem_;
};

// Fetches address with HTTP GET and writes the whole answer into files (see FileDownload);
// returns the transfer at once, owned by parent.
FileDownload* DownloadToFile(QNetworkAccessManager& network, const QString& address,
                             const QStringList& files, std::chrono::milliseconds timeout,
                             std::function<bool(const QByteArray&)> accept, QObject* parent);

// Writes bytes as fileName's whole contents through a temporary file in the same folder,
// creating the folder. False, with fileName untouched, when anything fails.
bool SaveWhole(const QByteArray& bytes, const QString& fileName);

}  // namespace kavel
