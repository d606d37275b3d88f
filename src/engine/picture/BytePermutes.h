#pragma once

// What the wide vector loops of the picture code share. On x86-64 processors with byte permutes
// over two 512-bit registers (AVX-512 VBMI), 64 pixels of 24-bit blue-green-red bytes split into
// one register per channel and join again in two instructions per register, and a byte finds
// its entry in a 256-byte table in three. Processors with AVX2 but without those (most desktops
// and laptops) work rows of channels 32 pixels at a time, with 16 byte shuffles for a table, and
// processors with SSE4.1 alone (older ones and small laptops) 16 at a time; every x86-64 processor
// has SSE2. The portable loops, the only ones on other processors, do the rest.
//
// Which of them run is chosen once (ActiveWideLoops, from the processor and any limit) and
// read from each kernel file's table of functions, one row of functions per set of loops.
// KAVEL_PORTABLE_ONLY leaves every x86 loop out of the build, as on other processors; the tests
// build the picture code with it too and run their picture tests on that build.

#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__) && defined(__SSE2__) && !defined(KAVEL_PORTABLE_ONLY)
#define KAVEL_SSE2 1
#define KAVEL_BYTE_PERMUTES 1
#include <immintrin.h>
#define KAVEL_PERMUTE_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi")))
#define KAVEL_AVX2_TARGET __attribute__((target("avx2")))
#define KAVEL_SSE41_TARGET __attribute__((target("sse4.1")))
#endif

// Before the short loops over channels, rows or halves inside the vector loops: unrolled, their
// arrays of vectors stay in registers (at -O2 the compiler keeps such a loop and moves the
// arrays through the stack on every pass).
#define KAVEL_UNROLL _Pragma("GCC unroll 4")

namespace kavel {

// The sets of loops, narrowest first: the portable ones, then those of x86-64 processors.
enum class WideLoops { Portable, Sse2, Sse41, Avx2, BytePermutes };

// The widest loops the picture code may take. A benchmark or a test limits them to measure or
// check on this processor the loops of processors without the wider ones; call it while no
// picture is being worked.
void LimitWideLoops(WideLoops widest);

// The loops the picture code takes: the widest this processor (and this build) has, within the
// limit.
WideLoops ActiveWideLoops();

#if defined(KAVEL_BYTE_PERMUTES)

// The byte indexes of the splitting and joining of 64 pixels held in three registers.
struct ChannelIndexes {
    alignas(64) uint8_t split[3][2][64];  // [channel][from registers 0 and 1, from register 2]
    uint64_t splitFromLast[3];            // [channel]: lanes taken from register 2
    alignas(64) uint8_t join[3][64];      // [register]: blue (i) and green (64 + i) lanes
    uint64_t joinRed[3];                  // [register]: lanes taken from red
};

const ChannelIndexes& PixelChannelIndexes();

// Pixels in three registers (192 bytes) to blue, green and red of 64 pixels, and back.
KAVEL_PERMUTE_TARGET inline void SplitChannels(const ChannelIndexes& x, const __m512i in[3],
                                               __m512i channels[3]) {
    KAVEL_UNROLL
    for (int c = 0; c < 3; ++c)
        channels[c] = _mm512_mask_permutexvar_epi8(
            _mm512_permutex2var_epi8(in[0], _mm512_load_si512(x.split[c][0]), in[1]),
            x.splitFromLast[c], _mm512_load_si512(x.split[c][1]), in[2]);
}

KAVEL_PERMUTE_TARGET inline void JoinChannels(const ChannelIndexes& x, const __m512i channels[3],
                                              __m512i out[3]) {
    KAVEL_UNROLL
    for (int r = 0; r < 3; ++r) {
        const __m512i join = _mm512_load_si512(x.join[r]);
        out[r] =
            _mm512_mask_permutexvar_epi8(_mm512_permutex2var_epi8(channels[0], join, channels[1]),
                                         x.joinRed[r], join, channels[2]);
    }
}

// A 256-byte table in four registers, and the lookup of 64 bytes in it.
struct ByteTable {
    __m512i quarters[4];
};

KAVEL_PERMUTE_TARGET inline ByteTable LoadByteTable(const uint8_t* table) {
    ByteTable t;
    KAVEL_UNROLL
    for (int i = 0; i < 4; ++i) t.quarters[i] = _mm512_loadu_si512(table + 64 * i);
    return t;
}

KAVEL_PERMUTE_TARGET inline __m512i LookUpBytes(const ByteTable& t, __m512i index) {
    const __m512i low = _mm512_permutex2var_epi8(t.quarters[0], index, t.quarters[1]);
    const __m512i high = _mm512_permutex2var_epi8(t.quarters[2], index, t.quarters[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high);
}

#endif

}  // namespace kavel
