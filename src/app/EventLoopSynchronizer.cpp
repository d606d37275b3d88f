#include "app/EventLoopSynchronizer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

#include <algorithm>

namespace kavel {

void SynchronizerWakeup::Deliver() {
    owner_.DeliverQueued();
}

void EventLoopSynchronizer::CallArrived() {
    // Wakes the event loop; a main thread inside DeliverPending is woken by the queue instead.
    // The wake-up names its method rather than carrying a function object: Qt makes and frees
    // the event itself, so nothing this thread allocates crosses Qt's event queue, whose lock
    // ThreadSanitizer cannot see (it reported the hand-over of a function object as a race).
    QMetaObject::invokeMethod(&receiver_, "Deliver", Qt::QueuedConnection);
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
