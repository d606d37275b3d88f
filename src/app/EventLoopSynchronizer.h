#pragma once

#include "engine/base/MainThread.h"

#include <QObject>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace kavel {

// The main-thread synchroniser of the window application: a worker's call is queued, the Qt
// event loop of the main thread is woken to run it, and the worker waits until it has run.
// Main-thread code that waits for workers calls DeliverPending, which runs the queued calls and
// keeps windows painting and timers running (user input waits until the wait is over, so no
// click acts on a half-finished operation). Create it on the main thread after the
// QCoreApplication.
class EventLoopSynchronizer : public MainThreadSynchronizer {
public:
    EventLoopSynchronizer();
    ~EventLoopSynchronizer() override;

    void RunInMainThread(const std::function<void()>& call) override;
    bool IsMainThread() const override;
    void DeliverPending(std::chrono::milliseconds maxWait = std::chrono::milliseconds(0)) override;

private:
    struct Request;
    // Runs the queued calls; true when there was at least one.
    bool DeliverQueued();

    std::thread::id mainThread_;
    QObject receiver_;  // lives in the main thread; the wake-ups are queued to it
    std::mutex mutex_;  // guards queue_ and each request's done
    std::condition_variable arrived_;
    std::deque<Request*> queue_;
};

}  // namespace kavel
