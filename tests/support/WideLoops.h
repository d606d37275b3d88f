#pragma once

#include "engine/picture/BytePermutes.h"

#include <gtest/gtest.h>

#include <functional>

namespace kavel::fixtures {

// Runs body once for each set of picture loops this processor can take: the widest it has, then
// without the byte permutes, without AVX2, and without SSE4.1 as well (the loops every processor
// runs). The widest are on again afterwards, also when an assertion ends body early.
inline void ForEachWideLoops(const std::function<void()>& body) {
    struct Widest {
        ~Widest() { LimitWideLoops(WideLoops::BytePermutes); }
    } restore;
    for (const auto& [loops, name] : {std::pair{WideLoops::BytePermutes, "widest loops"},
                                      std::pair{WideLoops::Avx2, "without byte permutes"},
                                      std::pair{WideLoops::Sse41, "without AVX2"},
                                      std::pair{WideLoops::None, "without SSE4.1"}}) {
        SCOPED_TRACE(name);
        LimitWideLoops(loops);
        body();
    }
}

}  // namespace kavel::fixtures
