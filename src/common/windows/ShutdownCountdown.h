#pragma once

#include <QDialog>
#include <QString>
#include <QTimer>

#include <functional>

class QLabel;
class QPushButton;

namespace kavel {

class Prompter;

// Asks logind over the system bus to power the machine off, interactively, so that the
// system's inhibitors and policies apply and no application is closed by force. False with
// logind's reason (no permission, no logind, no system bus) in error.
bool PowerOffThroughLogind(QString* error);

// The last minute before the machine powers off after a batch: counts down with a Cancel
// button, and only when nobody cancelled asks powerOff to do it. A refusal is shown in a
// message, never swallowed.
class ShutdownCountdown : public QDialog {
    Q_OBJECT

public:
    using PowerOff = std::function<bool(QString* error)>;

    ShutdownCountdown(PowerOff powerOff, Prompter& prompter, QWidget* parent = nullptr,
                      int seconds = 60);

    // Milliseconds one counted second lasts (1000; tests count faster).
    void SetTickInterval(int milliseconds) { timer_.setInterval(milliseconds); }
    // Shows the countdown modally; true when the power-off was asked for and accepted.
    bool Run();
    int SecondsLeft() const { return secondsLeft_; }

private:
    void Tick();
    void ShowSeconds();

    PowerOff powerOff_;
    Prompter& prompter_;
    int seconds_;
    int secondsLeft_;
    QTimer timer_;
    QLabel* lblCountdown_;
    QPushButton* btnCancel_;
};

}  // namespace kavel
