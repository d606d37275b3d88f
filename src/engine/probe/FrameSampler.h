#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "engine/picture/Bitmap.h"

namespace kavel {

// Decodes a few pictures spread evenly through a file's best video stream, as 24-bit bitmaps of
// the coded size, for a look at what the whole file shows (its black borders, say) without
// playing it. Runs on any thread; each call opens the file on its own.
class FrameSampler {
public:
    // Up to count pictures, the i-th taken at (i + 0.5) / count of the duration; a file of
    // unknown length gives its first pictures, a short one may give fewer. Empty, with
    // LastError, when the file cannot be read or has no video. cancel (may be null) is checked
    // between pictures: once set, what was taken so far is returned.
    std::vector<Bitmap> Sample(const std::string& fileName, int count,
                               const std::atomic<bool>* cancel = nullptr);
    const std::string& LastError() const { return lastError_; }

private:
    std::string lastError_;
};

}  // namespace kavel
