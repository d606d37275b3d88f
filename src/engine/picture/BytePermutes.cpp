/*
 * Decides once which set of vector loops the processor supports and caps it by a limit that can be
 * changed at any time. It also builds the byte index tables that the 512-bit split and join of 64
 * pixels use. ActiveWideLoops is the value that the kernel tables are indexed by.
 */
#include "engine/picture/BytePermutes.h"

#include <algorithm>
#include <atomic>

namespace kavel {

namespace {

WideLoops Detected() {
#if defined(KAVEL_BYTE_PERMUTES)
    // Checks run widest first; an x86-64 build that finds none of VBMI, AVX2 or SSE4.1 falls back
    // to SSE2.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vbmi"))
        return WideLoops::BytePermutes;
    if (__builtin_cpu_supports("avx2"))
        return WideLoops::Avx2;
    if (__builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1"))
        return WideLoops::Sse41;
    return WideLoops::Sse2;
#else
    return WideLoops::Portable;
#endif
}

WideLoops ProcessorsWidest() {
    // Detected once, on first call, and reused afterwards.
    static const WideLoops widest = Detected();
    return widest;
}

// Starts at the widest value, so by default only the processor limits the loops.
std::atomic<WideLoops> gLimit{WideLoops::BytePermutes};

}  // namespace

void LimitWideLoops(WideLoops widest) {
    gLimit.store(widest, std::memory_order_relaxed);
}

WideLoops ActiveWideLoops() {
    // The enum runs narrowest first, so min keeps the narrower one: a limit of Avx2 on a
    // BytePermutes processor gives Avx2.
    return std::min(gLimit.load(std::memory_order_relaxed), ProcessorsWidest());
}

#if defined(KAVEL_BYTE_PERMUTES)

const ChannelIndexes& PixelChannelIndexes() {
    static const ChannelIndexes indexes = [] {
        ChannelIndexes t{};
        for (int c = 0; c < 3; ++c) {
            for (int i = 0; i < 64; ++i) {
                const int at = 3 * i + c;
                // Bytes 0 to 127 come from registers 0 and 1 through the two-register permute;
                // later ones come from register 2, and the mask bit selects them. Example: blue of
                // pixel 50 is byte 150, which is index 22 in register 2.
                if (at < 128) {
                    t.split[c][0][i] = static_cast<uint8_t>(at);
                } else {
                    t.split[c][1][i] = static_cast<uint8_t>(at - 128);
                    t.splitFromLast[c] |= uint64_t{1} << i;
                }
            }
        }
        for (int r = 0; r < 3; ++r) {
            for (int j = 0; j < 64; ++j) {
                const int at = 64 * r + j;
                const int pixel = at / 3;
                const int channel = at % 3;
                // Blue and green share one two-register permute, with green offset by 64. Red
                // lanes keep their pixel index and take their byte from the red register through
                // the mask.
                t.join[r][j] = static_cast<uint8_t>(channel == 1 ? 64 + pixel : pixel);
                if (channel == 2)
                    t.joinRed[r] |= uint64_t{1} << j;
            }
        }
        return t;
    }();
    return indexes;
}

#endif

}  // namespace kavel
