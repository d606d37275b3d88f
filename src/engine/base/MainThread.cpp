/*
 * Queues worker calls for the main thread and picks the synchroniser every caller uses. A worker's
 * RunInMainThread puts a Request that lives on its own stack into the queue and sleeps on it. The
 * main thread's DeliverPending, after an optional wait for a call, drains the queue, runs each
 * call without the lock and marks it done. The shared current pointer chooses between an installed
 * synchroniser and a default built during static initialisation.
 */
#include "engine/base/MainThread.h"

#include <atomic>
#include <exception>

namespace kavel {

struct QueueSynchronizer::Request {
    const std::function<void()>* call = nullptr;
    bool done = false;
    std::exception_ptr error;
    std::condition_variable handled;
};

QueueSynchronizer::QueueSynchronizer() : mainThread_(std::this_thread::get_id()) {}

QueueSynchronizer::~QueueSynchronizer() {
    // Callers still waiting must not hang on a synchroniser that is going away.
    if (IsMainThread()) {
        DeliverPending();
    }
}

bool QueueSynchronizer::IsMainThread() const {
    return std::this_thread::get_id() == mainThread_;
}

void QueueSynchronizer::RunInMainThread(const std::function<void()>& call) {
    if (IsMainThread()) {
        call();
        return;
    }
    // The request and the call it points to stay on this thread's stack, and the wait below keeps
    // that frame alive until the main thread marks the request done.
    Request request;
    request.call = &call;
    std::unique_lock lock(mutex_);
    queue_.push_back(&request);
    arrived_.notify_all();
    CallArrived();
    request.handled.wait(lock, [&] { return request.done; });
    if (request.error) {
        std::rethrow_exception(request.error);
    }
}

void QueueSynchronizer::DeliverPending(std::chrono::milliseconds maxWait) {
    if (!IsMainThread()) {
        return;
    }
    // With a zero wait it only drains what is already queued.
    if (maxWait.count() > 0) {
        WaitForCall(std::chrono::steady_clock::now() + maxWait);
    }
    DeliverQueued();
}

bool QueueSynchronizer::WaitForCall(std::chrono::steady_clock::time_point until) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_until(lock, until, [&] { return !queue_.empty(); });
}

bool QueueSynchronizer::DeliverQueued() {
    std::unique_lock lock(mutex_);
    bool delivered = false;
    while (!queue_.empty()) {
        Request* request = queue_.front();
        queue_.pop_front();
        lock.unlock();
        // A call may itself hand work over or deliver pending calls; no lock is held meanwhile.
        try {
            (*request->call)();
        } catch (...) {
            request->error = std::current_exception();
        }
        lock.lock();
        // done is set under the lock, so the worker's wait predicate sees it and the notify cannot
        // be missed.
        request->done = true;
        request->handled.notify_all();
        delivered = true;
    }
    return delivered;
}

namespace {

QueueSynchronizer& DefaultSynchronizer() {
    // Never destroyed: workers may still hand calls over while the program ends.
    static QueueSynchronizer* synchronizer = new QueueSynchronizer;
    return *synchronizer;
}

// Built during static initialisation, so its main thread is the one that starts the program.
[[maybe_unused]] QueueSynchronizer& defaultAtStart = DefaultSynchronizer();

std::atomic<MainThreadSynchronizer*> current{nullptr};

}  // namespace

MainThreadSynchronizer& CurrentSynchronizer() {
    MainThreadSynchronizer* synchronizer = current.load();
    // A null pointer, whether at the start or after SetCurrentSynchronizer(nullptr), falls back to
    // the default.
    return synchronizer ? *synchronizer : DefaultSynchronizer();
}

void SetCurrentSynchronizer(MainThreadSynchronizer* synchronizer) {
    current.store(synchronizer);
}

void RunInMainThread(const std::function<void()>& call) {
    CurrentSynchronizer().RunInMainThread(call);
}

bool IsMainThread() {
    return CurrentSynchronizer().IsMainThread();
}

void WaitPumping(const std::function<bool()>& done, std::chrono::milliseconds step) {
    while (!done()) {
        // The synchroniser is looked up again each round, so one installed during the wait takes
        // over.
        MainThreadSynchronizer& synchronizer = CurrentSynchronizer();
        if (synchronizer.IsMainThread()) {
            synchronizer.DeliverPending(step);
        } else {
            std::this_thread::sleep_for(step);
        }
    }
}

}  // namespace kavel
