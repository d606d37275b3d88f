#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QDBusPendingCallWatcher;

namespace kavel {

// Desktop notifications through org.freedesktop.Notifications on the session bus. Show sends
// one and returns without waiting for the server; without a server (or a session bus) nothing
// is shown and nothing fails, a line in the engine's log says why. A notification replaces the
// one this notifier showed before, and a click on one of its actions comes back as
// ActionInvoked with the action's key. Main thread; the server's answers and signals come
// through the event loop.
class DesktopNotifier : public QObject {
    Q_OBJECT

public:
    // The bus the server is on; empty: the session bus. Asked for at the first Show.
    using Bus = std::function<QDBusConnection()>;

    struct Action {
        QString Key;    // what ActionInvoked reports
        QString Label;  // what the button says
    };

    // appName: the program's name as the server shows it; desktopEntry: its desktop entry's
    // name, which is also its icon's.
    DesktopNotifier(QString appName, QString desktopEntry, Bus bus = {});
    ~DesktopNotifier() override;

    // body is plain text; it is escaped for servers that read markup in it.
    void Show(const QString& summary, const QString& body, const QList<Action>& actions);
    // The server's number of the notification shown last; 0 before its answer and after it
    // was closed.
    uint Shown() const { return shown_; }

signals:
    void ActionInvoked(const QString& key);

private slots:
    void OnActionInvoked(uint id, const QString& key);
    void OnClosed(uint id, uint reason);

private:
    void Answered();

    QString appName_;
    QString desktopEntry_;
    Bus bus_;
    bool listening_ = false;
    uint shown_ = 0;
    std::unique_ptr<QDBusPendingCallWatcher> pending_;
};

}  // namespace kavel
