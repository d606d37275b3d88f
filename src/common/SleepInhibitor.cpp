/*
 * Implements the logind sleep lock. Take releases any earlier lock, sends Inhibit without waiting
 * and keeps the call's watcher in pending_. Settle is reached either from the watcher's finished
 * signal or from Poll and Held. It moves the watcher to answered_, keeps the returned descriptor
 * in lock_ and emits Answered. Release drops the waiting watcher, the answered one and the
 * descriptor, and the destructor calls it. Every failure is only logged.
 */
#include "common/SleepInhibitor.h"

#include "engine/base/EngineLogger.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace kavel {

namespace {

const QString LogindService = QStringLiteral("org.freedesktop.login1");
const QString LogindPath = QStringLiteral("/org/freedesktop/login1");
const QString LogindManager = QStringLiteral("org.freedesktop.login1.Manager");

// Prefixes each line so that inhibitor messages stand apart in the engine log.
void InhibitorLog(const void* sender, LogLevel level, const QString& line) {
    EngineLogger::Instance().Log(sender, level, "sleep inhibitor: " + line.toStdString());
}

}  // namespace

SleepInhibitor::SleepInhibitor(Bus bus) : bus_(std::move(bus)) {}

SleepInhibitor::~SleepInhibitor() {
    Release();
}

QString SleepInhibitor::WhyText(int files) {
    return files == 1 ? tr("Converting 1 file") : tr("Converting %1 files").arg(files);
}

void SleepInhibitor::Take(const QString& why) {
    Release();
    const QDBusConnection bus = bus_ ? bus_() : QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        InhibitorLog(this, llWarning,
                     QStringLiteral("no system bus (%1); the computer may sleep during the run")
                         .arg(bus.lastError().message()));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(LogindService, LogindPath, LogindManager,
                                                       QStringLiteral("Inhibit"));
    // Inhibit's arguments in order: what to block, who asks, why, and the mode.
    call << QStringLiteral("sleep:idle") << Who << why << QStringLiteral("block");
    why_ = why;
    // asyncCall returns at once; the watcher's finished signal reaches Settle through the event
    // loop.
    pending_ = std::make_unique<QDBusPendingCallWatcher>(bus.asyncCall(call));
    connect(pending_.get(), &QDBusPendingCallWatcher::finished, this, &SleepInhibitor::Settle);
}

void SleepInhibitor::Poll() {
    if (pending_ && pending_->isFinished())
        Settle();
}

bool SleepInhibitor::Held() {
    Poll();
    return lock_.isValid();
}

void SleepInhibitor::Settle() {
    // Whichever of Poll or the finished signal comes second finds pending_ already empty and does
    // nothing.
    if (!pending_)
        return;
    answered_ = std::move(pending_);
    const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *answered_;
    if (reply.isError()) {
        InhibitorLog(
            this, llWarning,
            QStringLiteral("logind gave no lock (%1: %2); the computer may sleep during the run")
                .arg(reply.error().name(), reply.error().message()));
    } else if (!reply.value().isValid()) {
        InhibitorLog(
            this, llWarning,
            QStringLiteral("logind's answer held no lock; the computer may sleep during the run"));
    } else {
        lock_ = reply.value();
        InhibitorLog(this, llInfo, QStringLiteral("holding a lock against sleep: ") + why_);
    }
    // Without a lock nothing of the answer needs to stay.
    if (!lock_.isValid() && sender() != answered_.get())
        answered_.reset();
    // Emitted on failure too, with false.
    emit Answered(lock_.isValid());
}

void SleepInhibitor::Release() {
    // Deleting the watcher disconnects its finished signal, so Settle is never reached for this
    // question.
    if (pending_) {
        pending_.reset();
        InhibitorLog(this, llInfo, QStringLiteral("the lock is no longer wanted"));
    }
    answered_.reset();
    if (lock_.isValid()) {
        // The lock ends once no copy of the descriptor stays open, which is why answered_ went
        // first.
        lock_ = QDBusUnixFileDescriptor();
        InhibitorLog(this, llInfo, QStringLiteral("released the lock against sleep"));
    }
}

}  // namespace kavel
