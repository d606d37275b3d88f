#pragma once

#include "engine/base/MainThread.h"

#include <QObject>

#include <chrono>

namespace kavel {

class EventLoopSynchronizer;

// Runs an EventLoopSynchronizer's queued calls when its wake-up reaches the main thread.
class SynchronizerWakeup : public QObject {
    Q_OBJECT
public:
    explicit SynchronizerWakeup(EventLoopSynchronizer& owner) : owner_(owner) {}
    Q_INVOKABLE void Deliver();

private:
    EventLoopSynchronizer& owner_;
};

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
    friend class SynchronizerWakeup;
    SynchronizerWakeup receiver_{*this};  // lives in the main thread; the wake-ups go to it
};

}  // namespace kavel
