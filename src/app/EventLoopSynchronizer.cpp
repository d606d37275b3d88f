#include "app/EventLoopSynchronizer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

#include <algorithm>

namespace kavel {

void EventLoopSynchronizer::CallArrived() {
    // Wakes the event loop; a main thread inside DeliverPending is woken by the queue instead.
    QMetaObject::invokeMethod(
        &receiver_, [this] { DeliverQueued(); }, Qt::QueuedConnection);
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
        if (WaitForCall(std::min(deadline, std::chrono::steady_clock::now() + slice))) {
            DeliverQueued();
            return;
        }
        pumpWindows();
    }
}

}  // namespace kavel
