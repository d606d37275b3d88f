#pragma once

#include "engine/base/MainThread.h"

#include <QObject>

#include <chrono>

namespace kavel {

// The main-thread synchroniser of the window application: a worker's call is queued, the Qt
// event loop of the main thread is woken to run it, and the worker waits until it has run.
// Main-thread code that waits for workers calls DeliverPending, which runs the queued calls and
// keeps windows painting and timers running (user input waits until the wait is over, so no
// click acts on a half-finished operation). Create it on the main thread after the
// QCoreApplication.
class EventLoopSynchronizer : public QueueSynchronizer {
public:
    void DeliverPending(std::chrono::milliseconds maxWait = std::chrono::milliseconds(0)) override;

protected:
    void CallArrived() override;

private:
    QObject receiver_;  // lives in the main thread; the wake-ups are queued to it
};

}  // namespace kavel
