/*
 * Shows desktop notifications through the freedesktop Notifications service on D-Bus and reports
 * clicks on their action buttons. Show subscribes once to the server's ActionInvoked and
 * NotificationClosed signals, then sends Notify asynchronously. Answered stores the id the server
 * returns in shown_, and that id goes back as the replaces id of the next Notify, so a later
 * notice takes the place of the earlier one. Action signals are passed on only for shown_, and
 * OnClosed clears it. When no bus is connected, the call is logged and nothing is shown.
 */
#include "common/DesktopNotifier.h"

#include "engine/base/EngineLogger.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace kavel {

namespace {

const QString NotificationService = QStringLiteral("org.freedesktop.Notifications");
const QString NotificationPath = QStringLiteral("/org/freedesktop/Notifications");
const QString NotificationInterface = QStringLiteral("org.freedesktop.Notifications");

void NoticeLog(const void* sender, LogLevel level, const QString& line) {
    EngineLogger::Instance().Log(sender, level, "notification: " + line.toStdString());
}

}  // namespace

DesktopNotifier::DesktopNotifier(QString appName, QString desktopEntry, Bus bus)
    : appName_(std::move(appName)), desktopEntry_(std::move(desktopEntry)), bus_(std::move(bus)) {}

DesktopNotifier::~DesktopNotifier() = default;

void DesktopNotifier::Show(const QString& summary, const QString& body,
                           const QList<Action>& actions) {
    // A bus factory given to the constructor takes the place of the session bus.
    QDBusConnection bus = bus_ ? bus_() : QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        NoticeLog(
            this, llInfo,
            QStringLiteral("no session bus (%1), nothing shown").arg(bus.lastError().message()));
        return;
    }
    // Subscribing only once keeps repeated Show calls from running each slot several times per
    // signal.
    if (!listening_) {
        bus.connect(NotificationService, NotificationPath, NotificationInterface,
                    QStringLiteral("ActionInvoked"), this, SLOT(OnActionInvoked(uint, QString)));
        bus.connect(NotificationService, NotificationPath, NotificationInterface,
                    QStringLiteral("NotificationClosed"), this, SLOT(OnClosed(uint, uint)));
        listening_ = true;
    }
    QStringList actionList;
    // Notify takes the actions as one flat list of alternating key and label entries.
    for (const Action& action : actions) actionList << action.Key << action.Label;
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), desktopEntry_);
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(1)));
    QDBusMessage call = QDBusMessage::createMethodCall(
        NotificationService, NotificationPath, NotificationInterface, QStringLiteral("Notify"));
    // -1: the server's own display time.
    call << appName_ << shown_ << desktopEntry_ << summary << body.toHtmlEscaped() << actionList
         << hints << int(-1);
    // A notification still unanswered is replaced by the server's answer order; only the
    // newest answer counts.
    pending_ = std::make_unique<QDBusPendingCallWatcher>(bus.asyncCall(call));
    // Replacing pending_ destroys any earlier watcher, so only this call's answer reaches
    // Answered.
    connect(pending_.get(), &QDBusPendingCallWatcher::finished, this, &DesktopNotifier::Answered);
}

void DesktopNotifier::Answered() {
    // OnActionInvoked can call this before the watcher has finished, or after pending_ has already
    // been consumed.
    if (!pending_ || !pending_->isFinished())
        return;
    const QDBusPendingReply<uint> reply = *pending_;
    // When called from the watcher's own finished signal, the watcher is deleted later rather than
    // inside its own signal.
    if (sender() == pending_.get())
        pending_.release()->deleteLater();
    else
        pending_.reset();
    if (reply.isError()) {
        NoticeLog(this, llInfo,
                  QStringLiteral("no notification shown (%1: %2)")
                      .arg(reply.error().name(), reply.error().message()));
        return;
    }
    shown_ = reply.value();
}

void DesktopNotifier::OnActionInvoked(uint id, const QString& key) {
    // The server's answer came before its signal, though its watcher may not have said so yet.
    Answered();
    // An id of 0 never matches, because shown_ is 0 when no notification is current.
    if (id != 0 && id == shown_)
        emit ActionInvoked(key);
}

void DesktopNotifier::OnClosed(uint id, uint) {
    // Once the current notification is closed, the next Show asks for a new notification instead
    // of replacing this one.
    if (id == shown_)
        shown_ = 0;
}

}  // namespace kavel
