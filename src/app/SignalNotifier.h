#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

namespace kavel {

// Turns SIGINT, SIGTERM and SIGHUP into a Qt signal on the main thread's event loop, for as long
// as the object lives, so the window application can stop like Cancel does instead of dying
// with half-written files. The handler only writes the signal's number into a pipe; everything
// else happens on the main thread. One instance per process.
class SignalNotifier : public QObject {
    Q_OBJECT

public:
    explicit SignalNotifier(QObject* parent = nullptr);
    ~SignalNotifier() override;

    // The first signal received, 0 while none came.
    int FirstSignal() const { return first_; }

signals:
    void Received(int signal);

private:
    void Read();

    int fds_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
    struct sigaction previous_[3]{};
    int first_ = 0;
};

}  // namespace kavel
