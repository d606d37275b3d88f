#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QDBusPendingCallWatcher;

namespace kavel {

// Keeps the machine awake while a run converts: a logind inhibitor lock ("sleep:idle", mode
// "block") asked for through org.freedesktop.login1.Manager.Inhibit on the system bus. The lock
// is the file descriptor logind answers with; it holds while the descriptor is open, so Release,
// the destructor and the end of the process, however it ends, all let the machine sleep again.
//
// Take never waits for logind: the answer is kept when it comes (through the event loop where
// there is one, else at the next Held or Poll). No system bus, no logind or a refusal is logged
// through the engine logger and changes nothing else; the run goes on. Main thread only.
class SleepInhibitor : public QObject {
    Q_OBJECT

public:
    // Who asks, as logind lists it.
    static inline const QString Who = QStringLiteral("Kavel Video Converter");

    // The bus logind is on; empty: the system bus. Asked for at each Take, so that nothing
    // connects before a lock is wanted.
    using Bus = std::function<QDBusConnection()>;

    explicit SleepInhibitor(Bus bus = {});
    ~SleepInhibitor() override;

    // Asks for the lock with why ("Converting 3 files"); a lock held or asked for before is
    // released first.
    void Take(const QString& why);
    // Closes the lock, or drops the question still waiting for its answer (a lock that comes
    // after is closed at once). Nothing when none is held. Not from a slot of Answered.
    void Release();
    // Keeps logind's answer when it has come; the command line calls it from its own loop.
    void Poll();
    // Whether a lock is held now (after Poll).
    bool Held();
    // Whether a question is waiting for logind's answer.
    bool Asking() const { return pending_ != nullptr; }

    // The reason logind shows for a run of files: "Converting 12 files".
    static QString WhyText(int files);

signals:
    // logind answered a Take: held says whether the lock came.
    void Answered(bool held);

private:
    void Settle();

    Bus bus_;
    QString why_;
    std::unique_ptr<QDBusPendingCallWatcher> pending_;
    // The answered question, whose message shares the lock's descriptor: kept until the lock
    // goes, as it cannot go while its own signal is being delivered.
    std::unique_ptr<QDBusPendingCallWatcher> answered_;
    QDBusUnixFileDescriptor lock_;
};

}  // namespace kavel
