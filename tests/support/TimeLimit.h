#pragma once

// Limits of the waits for something that should happen soon. A build whose code runs several
// times slower (the sanitizer builds of scripts/check-sanitizers) stretches every such limit by
// the whole number in KAVEL_TEST_TIME_FACTOR; without it the limits stand as written. Only waits
// that end as soon as their condition holds take a limit from here: a test never gets slower for
// it, and a fixed pause that checks that nothing happens is not a limit.

#include <chrono>
#include <cstdlib>

namespace kavel::fixtures {

inline int TimeFactor() {
    static const int factor = [] {
        const char* text = std::getenv("KAVEL_TEST_TIME_FACTOR");
        const int value = text != nullptr ? std::atoi(text) : 1;
        return value > 1 ? value : 1;
    }();
    return factor;
}

template <class Rep, class Period>
std::chrono::duration<Rep, Period> TimeLimit(std::chrono::duration<Rep, Period> limit) {
    return limit * TimeFactor();
}

// Milliseconds, as Qt's waits take them.
inline int TimeLimit(int milliseconds) {
    return milliseconds * TimeFactor();
}

}  // namespace kavel::fixtures
