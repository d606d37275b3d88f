#pragma once

#include "engine/picture/Bitmap.h"

#include <cstdint>
#include <mutex>

namespace kavel {

// The newest picture that a worker produced, kept for a window that shows it on its own timer:
// the worker stores and goes on, the window reads when it repaints, and neither waits for the
// other beyond one copy. Every method may be called from any thread.
class LatestPicture {
public:
    // Keeps a copy of picture as the newest one.
    void Store(const Bitmap& picture);
    // Forgets the picture (a new run must not show the last run's).
    void Clear();
    // Calls use with the newest picture, under the lock, when one newer than *seen was stored
    // since; *seen then names it. False, without a call, when there is nothing new.
    template <typename Use>
    bool ReadIfNewer(uint64_t* seen, Use&& use) const {
        std::lock_guard<std::mutex> lock(mutex_);
        if (serial_ == *seen || picture_.Empty())
            return false;
        *seen = serial_;
        use(picture_);
        return true;
    }
    // A copy of the newest picture; empty when there is none.
    Bitmap Copy() const;

private:
    mutable std::mutex mutex_;  // guards picture_ and serial_
    Bitmap picture_;
    uint64_t serial_ = 0;
};

}  // namespace kavel
