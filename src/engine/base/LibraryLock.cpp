/*
 * Serves the two process-wide recursive mutexes as function-local statics and takes them in
 * ScopedProcessLock, with a plain lock on workers.
 */
#include "engine/base/LibraryLock.h"

#include "engine/base/MainThread.h"

namespace kavel {

std::recursive_mutex& LibraryMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

std::recursive_mutex& PreviewMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

ScopedProcessLock::ScopedProcessLock(std::recursive_mutex& mutex) : mutex_(mutex) {
    MainThreadSynchronizer& synchronizer = CurrentSynchronizer();
    if (!synchronizer.IsMainThread()) {
        mutex_.lock();
        return;
    }
    // On the main thread, tries the lock again and again, delivering pending calls for up to 1 ms
    // between tries.
    while (!mutex_.try_lock()) {
        synchronizer.DeliverPending(std::chrono::milliseconds(1));
    }
}

ScopedProcessLock::~ScopedProcessLock() {
    mutex_.unlock();
}

}  // namespace kavel
