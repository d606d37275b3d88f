#pragma once

#include <chrono>
#include <thread>

extern "C" {
#include <libavutil/time.h>
}

namespace kavel {

// Seconds on the monotonic clock that times the pictures of a playback.
inline double PlaybackNow() {
    return av_gettime_relative() / 1000000.0;
}

// The playback's threads poll their flags between short sleeps.
inline void SleepMs(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace kavel
