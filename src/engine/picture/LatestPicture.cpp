/*
 * Store and Clear replace the picture under the lock and bump the serial that ReadIfNewer
 * compares.
 */
#include "engine/picture/LatestPicture.h"

namespace kavel {

void LatestPicture::Store(const Bitmap& picture) {
    std::lock_guard<std::mutex> lock(mutex_);
    picture_ = picture;
    ++serial_;
}

void LatestPicture::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The serial still moves, but ReadIfNewer skips an empty picture.
    picture_ = Bitmap();
    ++serial_;
}

Bitmap LatestPicture::Copy() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return picture_;
}

}  // namespace kavel
