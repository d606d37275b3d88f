#pragma once

// A small HTTP server on 127.0.0.1 for the news feed tests, run by the test's own event loop:
// it counts the requests it receives and answers each with a fixed response (or one set for
// its path), never, or when the test releases it. Main thread only.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <utility>
#include <vector>

namespace kavel::test {

// A feed document: its count and version as the "number" attributes, and rows as row0, row1,
// ... with "info" and "url".
inline QByteArray MakeFeed(const QString& version, const QString& count,
                           const std::vector<std::pair<QString, QString>>& rows = {}) {
    QString text =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<XMLPackage>\n") +
        QStringLiteral("  <count number=\"%1\"/>\n").arg(count.toHtmlEscaped()) +
        QStringLiteral("  <videoversion number=\"%1\"/>\n").arg(version.toHtmlEscaped()) +
        QStringLiteral("  <row info=\"unused\"/>\n");
    for (size_t i = 0; i < rows.size(); ++i)
        text += QStringLiteral("  <row%1 info=\"%2\" url=\"%3\"/>\n")
                    .arg(i)
                    .arg(rows[i].first.toHtmlEscaped(), rows[i].second.toHtmlEscaped());
    return (text + QStringLiteral("</XMLPackage>\n")).toUtf8();
}

// A feed with a count of 1000, then siblings elements with nothing in them, then row0 ("after"):
// four elements more than siblings.
inline QByteArray FeedWithEmptySiblings(qint64 siblings) {
    QByteArray feed =
        "<?xml version=\"1.0\"?>\n<XMLPackage><count number=\"1000\"/>"
        "<videoversion number=\"3.0\"/>";
    feed += QByteArray("<e/>").repeated(siblings);
    return feed + "<row0 info=\"after\"/></XMLPackage>\n";
}

// A "302 Found" response that sends the client to location.
inline QByteArray RedirectResponse(const QString& location) {
    return "HTTP/1.1 302 Found\r\nLocation: " + location.toUtf8() +
           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

// A complete "200 OK" response carrying body.
inline QByteArray OkResponse(const QByteArray& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

class FeedServer {
public:
    enum class Behaviour { Answer, Silent, Hold };

    FeedServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { Accept(); });
    }

    QString Address(const QString& path = QStringLiteral("/news/kavel.xml")) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }
    quint16 Port() const { return server_.serverPort(); }
    // An address where nothing listens.
    static QString DeadAddress() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        return QStringLiteral("http://127.0.0.1:%1/news/kavel.xml").arg(port);
    }

    void SetFeed(const QByteArray& feed) { response_ = OkResponse(feed); }
    // The raw bytes sent back, status line included; the connection is closed after them.
    void SetResponse(const QByteArray& response) { response_ = response; }
    // The raw bytes sent back for a request of path ("/news/other.xml"), in place of the
    // response set for every path.
    void SetResponseFor(const QByteArray& path, const QByteArray& response) {
        responses_.insert(path, response);
    }
    void SetBehaviour(Behaviour behaviour) { behaviour_ = behaviour; }
    // Answers the requests held so far.
    void Release() {
        for (QTcpSocket* socket : std::exchange(held_, {})) Respond(socket);
    }
    int Requests() const { return requests_; }

private:
    void Accept() {
        while (QTcpSocket* socket = server_.nextPendingConnection())
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [this, socket] { Read(socket); });
    }
    void Read(QTcpSocket* socket) {
        const QByteArray request = socket->property("request").toByteArray() + socket->readAll();
        socket->setProperty("request", request);
        if (!request.contains("\r\n\r\n"))
            return;
        ++requests_;
        // "GET /path HTTP/1.1"
        socket->setProperty("path", request.split(' ').value(1));
        if (behaviour_ == Behaviour::Answer)
            Respond(socket);
        else if (behaviour_ == Behaviour::Hold)
            held_.push_back(socket);
    }
    void Respond(QTcpSocket* socket) {
        socket->write(responses_.value(socket->property("path").toByteArray(), response_));
        socket->disconnectFromHost();
    }

    QTcpServer server_;  // owns the connections
    QByteArray response_ = OkResponse(MakeFeed("1.0", "0"));
    QHash<QByteArray, QByteArray> responses_;  // by path
    Behaviour behaviour_ = Behaviour::Answer;
    std::vector<QTcpSocket*> held_;
    int requests_ = 0;
};

}  // namespace kavel::test
