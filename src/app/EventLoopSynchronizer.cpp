#include "app/EventLoopSynchronizer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

#include <exception>

namespace kavel {

struct EventLoopSynchronizer::Request {
    const std::function<void()>* call = nullptr;
    bool done = false;
    std::exception_ptr error;
    std::condition_variable handled;
};

EventLoopSynchronizer::EventLoopSynchronizer() : mainThread_(std::this_thread::get_id()) {}

EventLoopSynchronizer::~EventLoopSynchronizer() {
    // A worker still waiting must not hang on a synchroniser that is going away.
    if (IsMainThread())
        DeliverQueued();
}

bool EventLoopSynchronizer::IsMainThread() const {
    return std::this_thread::get_id() == mainThread_;
}

void EventLoopSynchronizer::RunInMainThread(const std::function<void()>& call) {
    if (IsMainThread()) {
        call();
        return;
    }
    Request request;
    request.call = &call;
    std::unique_lock lock(mutex_);
    queue_.push_back(&request);
    arrived_.notify_all();
    // Wakes the event loop; a main thread inside DeliverPending is woken by arrived_ instead.
    QMetaObject::invokeMethod(
        &receiver_, [this] { DeliverQueued(); }, Qt::QueuedConnection);
    request.handled.wait(lock, [&] { return request.done; });
    if (request.error)
        std::rethrow_exception(request.error);
}

bool EventLoopSynchronizer::DeliverQueued() {
    std::unique_lock lock(mutex_);
    bool delivered = false;
    while (!queue_.empty()) {
        Request* request = queue_.front();
        queue_.pop_front();
        lock.unlock();
        // No lock is held while the call runs: it may hand work over or wait itself.
        try {
            (*request->call)();
        } catch (...) {
            request->error = std::current_exception();
        }
        lock.lock();
        request->done = true;
        request->handled.notify_all();
        delivered = true;
    }
    return delivered;
}

void EventLoopSynchronizer::DeliverPending(std::chrono::milliseconds maxWait) {
    if (!IsMainThread())
        return;
    const auto pumpWindows = [] {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    pumpWindows();
    if (DeliverQueued() || maxWait.count() <= 0)
        return;
    // Nothing pending: wait for a call, still painting windows every few milliseconds.
    const auto deadline = std::chrono::steady_clock::now() + maxWait;
    constexpr auto slice = std::chrono::milliseconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::unique_lock lock(mutex_);
            const auto until = std::min(deadline, std::chrono::steady_clock::now() + slice);
            if (arrived_.wait_until(lock, until, [&] { return !queue_.empty(); })) {
                lock.unlock();
                DeliverQueued();
                return;
            }
        }
        pumpWindows();
    }
}

}  // namespace kavel
