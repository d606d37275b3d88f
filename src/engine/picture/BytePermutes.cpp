#include "engine/picture/BytePermutes.h"

#include <atomic>

namespace kavel {

namespace {

std::atomic<WideLoops> gWidest{WideLoops::BytePermutes};

[[maybe_unused]] bool Allowed(WideLoops loops) {
    return gWidest.load(std::memory_order_relaxed) >= loops;
}

}  // namespace

void LimitWideLoops(WideLoops widest) {
    gWidest.store(widest, std::memory_order_relaxed);
}

#if defined(KAVEL_BYTE_PERMUTES)

bool HaveBytePermutes() {
    static const bool have = __builtin_cpu_supports("avx512f") &&
                             __builtin_cpu_supports("avx512bw") &&
                             __builtin_cpu_supports("avx512vbmi");
    return have && Allowed(WideLoops::BytePermutes);
}

bool HaveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2");
    return have && Allowed(WideLoops::Avx2);
}

bool HaveSse41() {
    static const bool have = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1");
    return have && Allowed(WideLoops::Sse41);
}

const ChannelIndexes& PixelChannelIndexes() {
    static const ChannelIndexes indexes = [] {
        ChannelIndexes t{};
        for (int c = 0; c < 3; ++c) {
            for (int i = 0; i < 64; ++i) {
                const int at = 3 * i + c;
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
