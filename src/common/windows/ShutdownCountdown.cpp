/*
 * Powers the machine off through logind and shows the countdown that comes before it. Run resets
 * the count, starts the timer and runs the dialog modally; each timer tick lowers the count and
 * accepts the dialog at zero, while Cancel rejects it. Only an accepted dialog calls the power-off
 * function, and a refusal ends in a warning through the Prompter.
 */
#include "common/windows/ShutdownCountdown.h"

#include "common/Prompter.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kavel {

bool PowerOffThroughLogind(QString* error) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        *error = QCoreApplication::translate("kavel::ShutdownCountdown",
                                             "the system bus is not available (%1)")
                     .arg(bus.lastError().message());
        return false;
    }
    QDBusInterface manager(QStringLiteral("org.freedesktop.login1"),
                           QStringLiteral("/org/freedesktop/login1"),
                           QStringLiteral("org.freedesktop.login1.Manager"), bus);
    // Invalid when the logind service or its manager interface cannot be reached on the bus.
    if (!manager.isValid()) {
        *error = manager.lastError().message();
        return false;
    }
    // Interactive: the system may ask for a password rather than refuse; the window keeps
    // drawing while it waits.
    manager.setTimeout(120000);
    const QDBusReply<void> reply =
        manager.call(QDBus::BlockWithGui, QStringLiteral("PowerOff"), true);
    if (!reply.isValid()) {
        *error = reply.error().message();
        return false;
    }
    return true;
}

ShutdownCountdown::ShutdownCountdown(PowerOff powerOff, Prompter& prompter, QWidget* parent,
                                     int seconds)
    : QDialog(parent),
      powerOff_(std::move(powerOff)),
      prompter_(prompter),
      seconds_(seconds),
      secondsLeft_(seconds) {
    setObjectName(QStringLiteral("frmShutdown"));
    setWindowTitle(tr("Shut Down"));
    lblCountdown_ = new QLabel(this);
    lblCountdown_->setObjectName(QStringLiteral("lblCountdown"));
    btnCancel_ = new QPushButton(tr("Cancel"), this);
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    btnCancel_->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnCancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblCountdown_);
    layout->addLayout(buttons);
    connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &ShutdownCountdown::Tick);
}

void ShutdownCountdown::ShowSeconds() {
    lblCountdown_->setText(tr("The conversion is done. The computer will shut down in %n seconds.",
                              nullptr, secondsLeft_));
}

bool ShutdownCountdown::Run() {
    // Reset on each Run, so a dialog shown again counts down from the full time.
    secondsLeft_ = seconds_;
    ShowSeconds();
    timer_.start();
    const bool due = exec() == QDialog::Accepted;
    // Stopped so that no tick reaches a dialog that has closed.
    timer_.stop();
    if (!due)
        return false;
    QString error;
    // An empty powerOff_ falls through to the warning, the same as a refusal.
    if (powerOff_ && powerOff_(&error))
        return true;
    prompter_.ShowMessage(tr("Warning"), tr("The computer could not be shut down: %1").arg(error));
    return false;
}

void ShutdownCountdown::Tick() {
    // With 60 seconds the label shows 60, then 59 down to 1 on the ticks, and the 60th tick
    // accepts; a count of 0 or less accepts on the first tick.
    if (--secondsLeft_ > 0) {
        ShowSeconds();
        return;
    }
    accept();
}

}  // namespace kavel
