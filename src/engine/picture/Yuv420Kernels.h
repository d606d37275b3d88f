#pragma once

// The vector loops of Yuv420Conversion, one file per instruction-set family, and the table that
// picks them. Each loop does the pixels it can from the start of its row (a whole number of its
// steps) and returns how many; the plain loops of Yuv420Conversion.cpp do the rest and compute
// exactly the same sums.

#include "engine/picture/Bitmap.h"
#include "engine/picture/BytePermutes.h"
#include "engine/picture/Yuv420Conversion.h"

#include <cstdint>

#if defined(KAVEL_SSE2)
#include <emmintrin.h>
#endif

namespace kavel::yuv420 {

constexpr int FractionBits = 13;
constexpr int32_t Half = 1 << (FractionBits - 1);
// Chroma comes from the sum of a block's four pixels: two more bits to drop.
constexpr int ChromaShift = FractionBits + 2;
constexpr int32_t ChromaHalf = 1 << (ChromaShift - 1);

using ToRgb = Yuv420Conversion::ToRgb;
using FromRgb = Yuv420Conversion::FromRgb;

// The loops of one set; a null entry does no pixels.
struct Kernels {
    // One row to 24-bit pixels from its luma and the chroma under it.
    int (*toRgb)(const ToRgb& w, const uint8_t* luma, const uint8_t* cb, const uint8_t* cr,
                 uint8_t* out, int width);
    // Two rows of 24-bit pixels to their luma (lumaBottom may be null) and their blocks' chroma.
    int (*fromRgb)(const FromRgb& w, const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop,
                   uint8_t* lumaBottom, uint8_t* cb, uint8_t* cr, int width);
    // The same between the planes and rows of channels (bottom may be null).
    int (*toChannels)(const ToRgb& w, const uint8_t* lumaTop, const uint8_t* lumaBottom,
                      const uint8_t* cb, const uint8_t* cr, const ChannelRow& top,
                      const ChannelRow* bottom);
    int (*fromChannels)(const FromRgb& w, const ChannelRow& top, const ChannelRow& bottom,
                        uint8_t* lumaTop, uint8_t* lumaBottom, uint8_t* cb, uint8_t* cr);
};

// The loops of ActiveWideLoops().
const Kernels& ActiveKernels();

#if defined(KAVEL_SSE2)

// Weights for _mm_madd_epi16 over (a, b) pairs of 16-bit values.
inline __m128i Sse2PairWeights(int16_t a, int16_t b) {
    return _mm_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(a)) |
                          (static_cast<int32_t>(b) << 16));
}

int ToRgbSse2(const ToRgb& w, const uint8_t* luma, const uint8_t* cb, const uint8_t* cr,
              uint8_t* out, int width);
int FromRgbSse2(const FromRgb& w, const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop,
                uint8_t* lumaBottom, uint8_t* cb, uint8_t* cr, int width);

#endif

#if defined(KAVEL_BYTE_PERMUTES)

KAVEL_PERMUTE_TARGET int ToRgbWide(const ToRgb& w, const uint8_t* luma, const uint8_t* cb,
                                   const uint8_t* cr, uint8_t* out, int width);
KAVEL_PERMUTE_TARGET int FromRgbWide(const FromRgb& w, const uint8_t* top, const uint8_t* bottom,
                                     uint8_t* lumaTop, uint8_t* lumaBottom, uint8_t* cb,
                                     uint8_t* cr, int width);
KAVEL_PERMUTE_TARGET int ToChannelsWide(const ToRgb& w, const uint8_t* lumaTop,
                                        const uint8_t* lumaBottom, const uint8_t* cb,
                                        const uint8_t* cr, const ChannelRow& top,
                                        const ChannelRow* bottom);
KAVEL_PERMUTE_TARGET int FromChannelsWide(const FromRgb& w, const ChannelRow& top,
                                          const ChannelRow& bottom, uint8_t* lumaTop,
                                          uint8_t* lumaBottom, uint8_t* cb, uint8_t* cr);
KAVEL_AVX2_TARGET int ToChannelsAvx2(const ToRgb& w, const uint8_t* lumaTop,
                                     const uint8_t* lumaBottom, const uint8_t* cb,
                                     const uint8_t* cr, const ChannelRow& top,
                                     const ChannelRow* bottom);
KAVEL_AVX2_TARGET int FromChannelsAvx2(const FromRgb& w, const ChannelRow& top,
                                       const ChannelRow& bottom, uint8_t* lumaTop,
                                       uint8_t* lumaBottom, uint8_t* cb, uint8_t* cr);
KAVEL_SSE41_TARGET int ToChannelsSse41(const ToRgb& w, const uint8_t* lumaTop,
                                       const uint8_t* lumaBottom, const uint8_t* cb,
                                       const uint8_t* cr, const ChannelRow& top,
                                       const ChannelRow* bottom);
KAVEL_SSE41_TARGET int FromChannelsSse41(const FromRgb& w, const ChannelRow& top,
                                         const ChannelRow& bottom, uint8_t* lumaTop,
                                         uint8_t* lumaBottom, uint8_t* cb, uint8_t* cr);

#endif

}  // namespace kavel::yuv420
