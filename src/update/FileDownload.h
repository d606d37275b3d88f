#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace kavel {

// Whether a transfer at from may follow a redirect to to: only to the same host and port,
// either with the same scheme (http or https) or from http to https (then also from http's
// default port to https's). A redirect elsewhere would let whoever answers first hand the
// transfer to any other server or service.
bool RedirectAllowed(const QUrl& from, const QUrl& to);

// What a check of a complete answer gives: why the answer is refused, empty when it is taken.
using AnswerCheck = std::function<QString(const QByteArray&)>;

// One HTTP GET whose answer is kept in memory and, once complete, written into files. The
// transfer runs on the event loop of the thread that made it (the main thread): nothing
// waits, and Finished arrives exactly once, later. Redirects are followed only as
// RedirectAllowed says, at most MaxRedirects of them. Main thread only.
class FileDownload : public QObject {
    Q_OBJECT

public:
    // Larger answers are no feed; the transfer is cut off rather than filling the memory.
    static constexpr qint64 MaxAnswerBytes = 4 * 1024 * 1024;
    static constexpr int MaxRedirects = 5;

    // Starts the transfer. The answer counts only when it arrives whole within timeout, with
    // an HTTP success status, and check (when given) takes it; it is then written into each
    // of files, each whole through a temporary file beside it, so a broken transfer never
    // replaces a file that was there.
    FileDownload(QNetworkAccessManager& network, const QString& address, QStringList files,
                 std::chrono::milliseconds timeout, AnswerCheck check = {},
                 QObject* parent = nullptr);
    ~FileDownload() override;

    // The answer, once Finished(true) was emitted.
    const QByteArray& Answer() const { return answer_; }
    // Why the download failed, once Finished(false) was emitted.
    const QString& Problem() const { return problem_; }
    // Where the answer came from: the address asked for, or where it was redirected to.
    const QUrl& FinalAddress() const { return current_; }

signals:
    // saved: the answer arrived and every file was written.
    void Finished(bool saved);

private:
    void Redirected(const QUrl& target);
    void ReplyFinished();
    bool Fail(const QString& problem);
    bool SaveAll();

    QStringList files_;
    AnswerCheck check_;
    QPointer<QNetworkReply> reply_;
    QTimer timer_;
    QUrl current_;  // the address asked for, then each redirect followed
    QUrl refusedRedirect_;
    bool timedOut_ = false;
    bool tooLarge_ = false;
    QByteArray answer_;
    QString problem_;
};

// Fetches address with HTTP GET and writes the whole answer into files (see FileDownload);
// returns the transfer at once, owned by parent.
FileDownload* DownloadToFile(QNetworkAccessManager& network, const QString& address,
                             const QStringList& files, std::chrono::milliseconds timeout,
                             AnswerCheck check, QObject* parent);

// Writes bytes as fileName's whole contents through a temporary file in the same folder,
// creating the folder. False, with fileName untouched, when anything fails.
bool SaveWhole(const QByteArray& bytes, const QString& fileName);

}  // namespace kavel
