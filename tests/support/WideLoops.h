#pragma once

#include "engine/picture/BytePermutes.h"

#include <gtest/gtest.h>

#include <functional>

namespace kavel::fixtures {

// Runs body once for each set of picture loops this processor can take: the widest it has, then
// without the byte permutes, without AVX2, without SSE4.1 (those of every x86-64 processor), and
// the portable loops alone (those of every other processor); a set this processor or build
// lacks is left out. The widest are on again afterwards, also when an assertion ends body early.
inline void ForEachWideLoops(const std::function<void()>& body) {
    struct Widest {
        ~Widest() { LimitWideLoops(WideLoops::BytePermutes); }
    } restore;
    for (const auto& [loops, name] :
         {std::pair{WideLoops::BytePermutes, "widest loops"},
          std::pair{WideLoops::Avx2, "without byte permutes"},
          std::pair{WideLoops::Sse41, "without AVX2"}, std::pair{WideLoops::Sse2, "without SSE4.1"},
          std::pair{WideLoops::Portable, "portable loops"}}) {
        SCOPED_TRACE(name);
        LimitWideLoops(loops);
        if (ActiveWideLoops() == loops)
            body();
    }
}

}  // namespace kavel::fixtures
