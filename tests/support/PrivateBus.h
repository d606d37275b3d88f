#pragma once

// A D-Bus daemon of the test's own, standing in for the system or the session bus, and small
// fakes of the services the program talks to there (logind's lock against sleep, the desktop's
// notifications). Nothing reaches the machine's real buses. The fakes answer on a thread of
// their own, so they answer while the main thread waits too (for a program the test started,
// or in the command line's loop, which runs no Qt events).

#include "support/TimeLimit.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QVariantMap>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace kavel::test {

// The event loops of the fakes' thread and of the waits below need an application object; a
// test program without one gets a plain one for the rest of its life.
inline void EnsureApplication() {
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "kavel-tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

// The thread a fake answers on, ended with it.
class FakeThread {
public:
    FakeThread() {
        EnsureApplication();
        thread_.start();
    }
    ~FakeThread() { Stop(); }
    QThread* Thread() { return &thread_; }
    // No answer runs after this.
    void Stop() {
        thread_.quit();
        thread_.wait();
    }

private:
    QThread thread_;
};

// A dbus-daemon on a socket in a temporary folder, ended with the object. Connections are made
// with Connect and closed with the object.
class PrivateBus {
public:
    PrivateBus() {
        EnsureApplication();
        QFile config(dir_.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return;
        config.write(QStringLiteral(
                         "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                         "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
                         "busconfig.dtd\">\n"
                         "<busconfig>\n"
                         "  <type>session</type>\n"
                         "  <listen>unix:dir=%1</listen>\n"
                         "  <auth>EXTERNAL</auth>\n"
                         "  <policy context=\"default\">\n"
                         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                         "    <allow eavesdrop=\"true\"/>\n"
                         "    <allow own=\"*\"/>\n"
                         "  </policy>\n"
                         "</busconfig>\n")
                         .arg(dir_.path())
                         .toUtf8());
        config.close();
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + config.fileName(),
                       QStringLiteral("--print-address"), QStringLiteral("--nofork")});
        while (daemon_.waitForReadyRead(fixtures::TimeLimit(10000))) {
            address_ += QString::fromUtf8(daemon_.readAllStandardOutput());
            if (address_.contains(QLatin1Char('\n')))
                break;
        }
        address_ = address_.trimmed();
    }
    ~PrivateBus() {
        for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
        daemon_.kill();
        daemon_.waitForFinished();
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool Running() const { return !address_.isEmpty(); }
    // Why the daemon did not start.
    QString Problem() {
        return daemon_.errorString() + QStringLiteral(": ") +
               QString::fromUtf8(daemon_.readAllStandardError());
    }
    const QString& Address() const { return address_; }

    // A new connection of its own to this bus.
    QDBusConnection Connect() {
        static std::atomic<int> next{0};
        const QString name = QStringLiteral("kavel-test-bus-%1").arg(next++);
        names_ << name;
        return QDBusConnection::connectToBus(address_, name);
    }
    // What the code under test is given: one connection, made at the first call.
    std::function<QDBusConnection()> Bus() {
        return [this] {
            if (!client_)
                client_ = std::make_unique<QDBusConnection>(Connect());
            return *client_;
        };
    }

private:
    // Named by hand: a D-Bus address takes no spaces, which the application's name may hold.
    QTemporaryDir dir_{QDir::tempPath() + QStringLiteral("/kavel-bus-XXXXXX")};
    QProcess daemon_;
    QString address_;
    QStringList names_;
    std::unique_ptr<QDBusConnection> client_;
};

// Whether the reading end of a pipe sees its end (every writing end closed) within limit.
inline bool SeesEndOfFile(int fd, int limitMs = fixtures::TimeLimit(5000)) {
    QElapsedTimer clock;
    clock.start();
    while (true) {
        pollfd watched{fd, POLLIN, 0};
        const int left = int(limitMs - clock.elapsed());
        // A lock closed by a deferred deletion needs the event loop to turn.
        const int slice = std::max(0, std::min(left, 20));
        if (::poll(&watched, 1, slice) > 0) {
            char byte;
            return ::read(fd, &byte, 1) == 0;
        }
        if (left <= 0)
            return false;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
}

// Waits until done() holds, turning the event loop where there is one; false after limit.
inline bool WaitFor(const std::function<bool()>& done, int limitMs = fixtures::TimeLimit(5000)) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        else
            ::usleep(1000);
    }
    return true;
}

// logind's Manager as far as Inhibit goes: each call is kept with its arguments and answered
// with the writing end of a new pipe, whose reading end the test keeps to see the lock closed.
// Refuse answers with logind's refusal instead; Hold keeps the answers until Answer.
class FakeLogind : public QDBusVirtualObject {
public:
    struct Call {
        QStringList Arguments;  // what, who, why, mode
        int ReadEnd = -1;       // -1 when refused
    };

    explicit FakeLogind(QDBusConnection bus) : bus_(bus) {
        moveToThread(thread_.Thread());
        bus_.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), this);
        bus_.registerService(QStringLiteral("org.freedesktop.login1"));
    }
    ~FakeLogind() override {
        bus_.unregisterService(QStringLiteral("org.freedesktop.login1"));
        bus_.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
        thread_.Stop();
        for (const Call& call : Calls())
            if (call.ReadEnd >= 0)
                ::close(call.ReadEnd);
    }

    std::atomic<bool> Refuse{false};
    std::atomic<bool> Hold{false};

    std::vector<Call> Calls() const {
        QMutexLocker lock(&mutex_);
        return calls_;
    }
    // Sends the answers kept while Hold was set.
    void Answer() {
        QMutexLocker lock(&mutex_);
        for (const QDBusMessage& reply : held_) bus_.send(reply);
        held_.clear();
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QLatin1String("org.freedesktop.login1.Manager") ||
            message.member() != QLatin1String("Inhibit"))
            return false;
        Call call;
        for (const QVariant& argument : message.arguments()) call.Arguments << argument.toString();
        QDBusMessage reply;
        if (Refuse) {
            reply =
                message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                         QStringLiteral("Permission denied"));
        } else {
            int ends[2];
            if (::pipe(ends) != 0)
                return false;
            call.ReadEnd = ends[0];
            reply = message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(ends[1])));
            ::close(ends[1]);
        }
        QMutexLocker lock(&mutex_);
        calls_.push_back(call);
        if (Hold)
            held_ << reply;
        else
            QDBusConnection(connection).send(reply);
        return true;
    }

private:
    QDBusConnection bus_;
    mutable QMutex mutex_;  // guards calls_ and held_
    std::vector<Call> calls_;
    QList<QDBusMessage> held_;
    // Last, so that its thread starts once every member above is made.
    FakeThread thread_;
};

// The desktop's notification server: each Notify is kept with its arguments and answered with
// a new number; Invoke sends ActionInvoked for one of them as a click on its button does.
class FakeNotifications : public QDBusVirtualObject {
public:
    struct Notification {
        uint Id = 0;
        QString AppName;
        uint ReplacesId = 0;
        QString Icon;
        QString Summary;
        QString Body;
        QStringList Actions;
        QVariantMap Hints;
    };

    explicit FakeNotifications(QDBusConnection bus) : bus_(bus) {
        moveToThread(thread_.Thread());
        bus_.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), this);
        bus_.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    ~FakeNotifications() override {
        bus_.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        bus_.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        thread_.Stop();
    }

    std::vector<Notification> Shown() const {
        QMutexLocker lock(&mutex_);
        return shown_;
    }
    void Invoke(uint id, const QString& key) {
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
        signal << id << key;
        bus_.send(signal);
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QLatin1String("org.freedesktop.Notifications") ||
            message.member() != QLatin1String("Notify") || message.arguments().size() != 8)
            return false;
        const QVariantList arguments = message.arguments();
        Notification shown;
        shown.AppName = arguments[0].toString();
        shown.ReplacesId = arguments[1].toUInt();
        shown.Icon = arguments[2].toString();
        shown.Summary = arguments[3].toString();
        shown.Body = arguments[4].toString();
        shown.Actions = arguments[5].toStringList();
        shown.Hints = qdbus_cast<QVariantMap>(arguments[6]);
        QMutexLocker lock(&mutex_);
        shown.Id = shown.ReplacesId != 0 ? shown.ReplacesId : ++lastId_;
        shown_.push_back(shown);
        QDBusConnection(connection).send(message.createReply(QVariant::fromValue(shown.Id)));
        return true;
    }

private:
    QDBusConnection bus_;
    mutable QMutex mutex_;  // guards shown_ and lastId_
    std::vector<Notification> shown_;
    uint lastId_ = 0;
    // Last, so that its thread starts once every member above is made.
    FakeThread thread_;
};

}  // namespace kavel::test
