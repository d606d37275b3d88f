#include "engine/picture/Yuv420Kernels.h"

#if defined(KAVEL_BYTE_PERMUTES)

namespace kavel::yuv420 {

// The rows of channels 32 pixels at a time where the processor has AVX2 but no byte permutes:
// the wide loops' steps on 256-bit registers, whose two 128-bit lanes each do what one lane of
// the wide loops does, so the sums and the bytes are the same.

KAVEL_AVX2_TARGET inline __m256i PairWeightsAvx2(int16_t a, int16_t b) {
    return _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(a)) |
                             (static_cast<int32_t>(b) << 16));
}

// Blue, green and red of 32 pixels of one row from their luma and the chroma terms of their
// blocks ([half][channel]: each pixel's own, for the low and the high four of each eight).
KAVEL_AVX2_TARGET inline void ChannelsAvx2(const uint8_t* luma, __m256i lumaOffset,
                                           __m256i lumaWeights, const __m256i low[2][3],
                                           const __m256i high[2][3], uint8_t* const out[3]) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i one = _mm256_set1_epi16(1);
    const __m256i y8 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma));
    const __m256i y16[2] = {_mm256_sub_epi16(_mm256_unpacklo_epi8(y8, zero), lumaOffset),
                            _mm256_sub_epi16(_mm256_unpackhi_epi8(y8, zero), lumaOffset)};
    __m256i channels[3][2];
    KAVEL_UNROLL
    for (int half = 0; half < 2; ++half) {
        const __m256i level[2] = {
            _mm256_madd_epi16(_mm256_unpacklo_epi16(y16[half], one), lumaWeights),
            _mm256_madd_epi16(_mm256_unpackhi_epi16(y16[half], one), lumaWeights)};
        KAVEL_UNROLL
        for (int c = 0; c < 3; ++c)
            channels[c][half] = _mm256_packs_epi32(
                _mm256_srai_epi32(_mm256_add_epi32(level[0], low[half][c]), FractionBits),
                _mm256_srai_epi32(_mm256_add_epi32(level[1], high[half][c]), FractionBits));
    }
    KAVEL_UNROLL
    for (int c = 0; c < 3; ++c)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[c]),
                            _mm256_packus_epi16(channels[c][0], channels[c][1]));
}

KAVEL_AVX2_TARGET int ToChannelsAvx2(const ToRgb& w, const uint8_t* lumaTop,
                                     const uint8_t* lumaBottom, const uint8_t* cb,
                                     const uint8_t* cr, const ChannelRow& top,
                                     const ChannelRow* bottom) {
    const __m256i lumaOffset = _mm256_set1_epi16(w.lumaOffset);
    const __m256i lumaWeights = PairWeightsAvx2(w.luma, static_cast<int16_t>(Half));
    const __m256i weights[3] = {PairWeightsAvx2(w.blueFromCb, 0),
                                PairWeightsAvx2(w.greenFromCb, w.greenFromCr),
                                PairWeightsAvx2(0, w.redFromCr)};
    const __m256i chromaCentre = _mm256_set1_epi16(128);
    int x = 0;
    for (; x + 32 <= top.Count; x += 32) {
        const __m256i u = _mm256_sub_epi16(
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + x / 2))),
            chromaCentre);
        const __m256i v = _mm256_sub_epi16(
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + x / 2))),
            chromaCentre);
        const __m256i chroma[2] = {_mm256_unpacklo_epi16(u, v), _mm256_unpackhi_epi16(u, v)};
        __m256i low[2][3], high[2][3];
        KAVEL_UNROLL
        for (int half = 0; half < 2; ++half) {
            KAVEL_UNROLL
            for (int c = 0; c < 3; ++c) {
                // Four chroma terms, each shared by two neighbouring pixels.
                const __m256i term = _mm256_madd_epi16(chroma[half], weights[c]);
                low[half][c] = _mm256_unpacklo_epi32(term, term);
                high[half][c] = _mm256_unpackhi_epi32(term, term);
            }
        }
        uint8_t* const upper[3] = {top.Channel[0] + x, top.Channel[1] + x, top.Channel[2] + x};
        ChannelsAvx2(lumaTop + x, lumaOffset, lumaWeights, low, high, upper);
        if (bottom) {
            uint8_t* const lower[3] = {bottom->Channel[0] + x, bottom->Channel[1] + x,
                                       bottom->Channel[2] + x};
            ChannelsAvx2(lumaBottom + x, lumaOffset, lumaWeights, low, high, lower);
        }
    }
    return x;
}

// Luma of 16 pixels of one row as 16-bit levels, not yet limited, from their channels as 16-bit
// values, in the channels' order.
KAVEL_AVX2_TARGET inline __m256i LumaLevelsAvx2(__m256i blueGreen, __m256i redHalf, __m256i offset,
                                                const __m256i channels[3]) {
    const __m256i one = _mm256_set1_epi16(1);
    const __m256i low = _mm256_add_epi32(
        _mm256_madd_epi16(_mm256_unpacklo_epi16(channels[0], channels[1]), blueGreen),
        _mm256_madd_epi16(_mm256_unpacklo_epi16(channels[2], one), redHalf));
    const __m256i high = _mm256_add_epi32(
        _mm256_madd_epi16(_mm256_unpackhi_epi16(channels[0], channels[1]), blueGreen),
        _mm256_madd_epi16(_mm256_unpackhi_epi16(channels[2], one), redHalf));
    return _mm256_add_epi16(_mm256_packs_epi32(_mm256_srai_epi32(low, FractionBits),
                                               _mm256_srai_epi32(high, FractionBits)),
                            offset);
}

// One chroma plane's 16 samples from the block sums of the two parts of 32 pixels.
KAVEL_AVX2_TARGET inline __m128i ChromaPlaneAvx2(const __m256i blueGreen[2],
                                                 const __m256i redOne[2], __m256i blueGreenWeights,
                                                 __m256i redHalfWeights) {
    __m256i level[2];
    KAVEL_UNROLL
    for (int part = 0; part < 2; ++part)
        level[part] =
            _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(blueGreen[part], blueGreenWeights),
                                               _mm256_madd_epi16(redOne[part], redHalfWeights)),
                              ChromaShift);
    const __m256i levels =
        _mm256_add_epi16(_mm256_packs_epi32(level[0], level[1]), _mm256_set1_epi16(128));
    return _mm_packus_epi16(_mm256_castsi256_si128(levels), _mm256_extracti128_si256(levels, 1));
}

KAVEL_AVX2_TARGET int FromChannelsAvx2(const FromRgb& w, const ChannelRow& top,
                                       const ChannelRow& bottom, uint8_t* lumaTop,
                                       uint8_t* lumaBottom, uint8_t* cb, uint8_t* cr) {
    static_assert(ChromaHalf <= INT16_MAX, "the rounding term must fit a 16-bit weight");
    const auto half = static_cast<int16_t>(ChromaHalf);
    const __m256i blueGreen = PairWeightsAvx2(w.lumaBlue, w.lumaGreen);
    const __m256i redHalf = PairWeightsAvx2(w.lumaRed, static_cast<int16_t>(Half));
    const __m256i offset = _mm256_set1_epi16(w.lumaOffset);
    const __m256i cbBlueGreen = PairWeightsAvx2(w.cbBlue, w.cbGreen);
    const __m256i cbRedHalf = PairWeightsAvx2(w.cbRed, half);
    const __m256i crBlueGreen = PairWeightsAvx2(w.crBlue, w.crGreen);
    const __m256i crRedHalf = PairWeightsAvx2(w.crRed, half);
    const __m256i zero = _mm256_setzero_si256();
    int x = 0;
    for (; x + 32 <= top.Count; x += 32) {
        __m256i words[2][2][3];  // [part: first or last eight of each lane][row][channel]
        KAVEL_UNROLL
        for (int row = 0; row < 2; ++row) {
            const ChannelRow& from = row ? bottom : top;
            KAVEL_UNROLL
            for (int c = 0; c < 3; ++c) {
                const __m256i channel =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from.Channel[c] + x));
                words[0][row][c] = _mm256_unpacklo_epi8(channel, zero);
                words[1][row][c] = _mm256_unpackhi_epi8(channel, zero);
            }
        }
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(lumaTop + x),
            _mm256_packus_epi16(LumaLevelsAvx2(blueGreen, redHalf, offset, words[0][0]),
                                LumaLevelsAvx2(blueGreen, redHalf, offset, words[1][0])));
        if (lumaBottom)
            _mm256_storeu_si256(
                reinterpret_cast<__m256i*>(lumaBottom + x),
                _mm256_packus_epi16(LumaLevelsAvx2(blueGreen, redHalf, offset, words[0][1]),
                                    LumaLevelsAvx2(blueGreen, redHalf, offset, words[1][1])));
        // The two rows added, then each pixel's right neighbour onto it: the low half of every
        // 32-bit lane holds its block's sum, paired with the next channel's or with a 1.
        __m256i sumsBlueGreen[2], sumsRedOne[2];
        KAVEL_UNROLL
        for (int part = 0; part < 2; ++part) {
            __m256i sums[3];
            KAVEL_UNROLL
            for (int c = 0; c < 3; ++c) {
                const __m256i rows = _mm256_add_epi16(words[part][0][c], words[part][1][c]);
                sums[c] = _mm256_add_epi16(rows, _mm256_srli_epi32(rows, 16));
            }
            sumsBlueGreen[part] = _mm256_blend_epi16(sums[0], _mm256_slli_epi32(sums[1], 16), 0xAA);
            sumsRedOne[part] = _mm256_blend_epi16(sums[2], _mm256_set1_epi16(1), 0xAA);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cb + x / 2),
                         ChromaPlaneAvx2(sumsBlueGreen, sumsRedOne, cbBlueGreen, cbRedHalf));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cr + x / 2),
                         ChromaPlaneAvx2(sumsBlueGreen, sumsRedOne, crBlueGreen, crRedHalf));
    }
    return x;
}

// And 16 pixels at a time with SSE4.1, one 128-bit register doing what one lane does above.

KAVEL_SSE41_TARGET inline void ChannelsSse41(const uint8_t* luma, __m128i lumaOffset,
                                             __m128i lumaWeights, const __m128i low[2][3],
                                             const __m128i high[2][3], uint8_t* const out[3]) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi16(1);
    const __m128i y8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma));
    const __m128i y16[2] = {_mm_sub_epi16(_mm_unpacklo_epi8(y8, zero), lumaOffset),
                            _mm_sub_epi16(_mm_unpackhi_epi8(y8, zero), lumaOffset)};
    __m128i channels[3][2];
    KAVEL_UNROLL
    for (int half = 0; half < 2; ++half) {
        const __m128i level[2] = {_mm_madd_epi16(_mm_unpacklo_epi16(y16[half], one), lumaWeights),
                                  _mm_madd_epi16(_mm_unpackhi_epi16(y16[half], one), lumaWeights)};
        KAVEL_UNROLL
        for (int c = 0; c < 3; ++c)
            channels[c][half] = _mm_packs_epi32(
                _mm_srai_epi32(_mm_add_epi32(level[0], low[half][c]), FractionBits),
                _mm_srai_epi32(_mm_add_epi32(level[1], high[half][c]), FractionBits));
    }
    KAVEL_UNROLL
    for (int c = 0; c < 3; ++c)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out[c]),
                         _mm_packus_epi16(channels[c][0], channels[c][1]));
}

KAVEL_SSE41_TARGET int ToChannelsSse41(const ToRgb& w, const uint8_t* lumaTop,
                                       const uint8_t* lumaBottom, const uint8_t* cb,
                                       const uint8_t* cr, const ChannelRow& top,
                                       const ChannelRow* bottom) {
    const __m128i lumaOffset = _mm_set1_epi16(w.lumaOffset);
    const __m128i lumaWeights = PairWeights(w.luma, static_cast<int16_t>(Half));
    const __m128i weights[3] = {PairWeights(w.blueFromCb, 0),
                                PairWeights(w.greenFromCb, w.greenFromCr),
                                PairWeights(0, w.redFromCr)};
    const __m128i chromaCentre = _mm_set1_epi16(128);
    int x = 0;
    for (; x + 16 <= top.Count; x += 16) {
        const __m128i u = _mm_sub_epi16(
            _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + x / 2))),
            chromaCentre);
        const __m128i v = _mm_sub_epi16(
            _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + x / 2))),
            chromaCentre);
        const __m128i chroma[2] = {_mm_unpacklo_epi16(u, v), _mm_unpackhi_epi16(u, v)};
        __m128i low[2][3], high[2][3];
        KAVEL_UNROLL
        for (int half = 0; half < 2; ++half) {
            KAVEL_UNROLL
            for (int c = 0; c < 3; ++c) {
                const __m128i term = _mm_madd_epi16(chroma[half], weights[c]);
                low[half][c] = _mm_unpacklo_epi32(term, term);
                high[half][c] = _mm_unpackhi_epi32(term, term);
            }
        }
        uint8_t* const upper[3] = {top.Channel[0] + x, top.Channel[1] + x, top.Channel[2] + x};
        ChannelsSse41(lumaTop + x, lumaOffset, lumaWeights, low, high, upper);
        if (bottom) {
            uint8_t* const lower[3] = {bottom->Channel[0] + x, bottom->Channel[1] + x,
                                       bottom->Channel[2] + x};
            ChannelsSse41(lumaBottom + x, lumaOffset, lumaWeights, low, high, lower);
        }
    }
    return x;
}

KAVEL_SSE41_TARGET inline __m128i LumaLevelsSse41(__m128i blueGreen, __m128i redHalf,
                                                  __m128i offset, const __m128i channels[3]) {
    const __m128i one = _mm_set1_epi16(1);
    const __m128i low =
        _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(channels[0], channels[1]), blueGreen),
                      _mm_madd_epi16(_mm_unpacklo_epi16(channels[2], one), redHalf));
    const __m128i high =
        _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(channels[0], channels[1]), blueGreen),
                      _mm_madd_epi16(_mm_unpackhi_epi16(channels[2], one), redHalf));
    return _mm_add_epi16(
        _mm_packs_epi32(_mm_srai_epi32(low, FractionBits), _mm_srai_epi32(high, FractionBits)),
        offset);
}

// One chroma plane's 8 samples, in the low half, from the block sums of 16 pixels.
KAVEL_SSE41_TARGET inline __m128i ChromaPlaneSse41(const __m128i blueGreen[2],
                                                   const __m128i redOne[2],
                                                   __m128i blueGreenWeights,
                                                   __m128i redHalfWeights) {
    __m128i level[2];
    KAVEL_UNROLL
    for (int part = 0; part < 2; ++part)
        level[part] =
            _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(blueGreen[part], blueGreenWeights),
                                         _mm_madd_epi16(redOne[part], redHalfWeights)),
                           ChromaShift);
    const __m128i levels = _mm_add_epi16(_mm_packs_epi32(level[0], level[1]), _mm_set1_epi16(128));
    return _mm_packus_epi16(levels, levels);
}

KAVEL_SSE41_TARGET int FromChannelsSse41(const FromRgb& w, const ChannelRow& top,
                                         const ChannelRow& bottom, uint8_t* lumaTop,
                                         uint8_t* lumaBottom, uint8_t* cb, uint8_t* cr) {
    const auto half = static_cast<int16_t>(ChromaHalf);
    const __m128i blueGreen = PairWeights(w.lumaBlue, w.lumaGreen);
    const __m128i redHalf = PairWeights(w.lumaRed, static_cast<int16_t>(Half));
    const __m128i offset = _mm_set1_epi16(w.lumaOffset);
    const __m128i cbBlueGreen = PairWeights(w.cbBlue, w.cbGreen);
    const __m128i cbRedHalf = PairWeights(w.cbRed, half);
    const __m128i crBlueGreen = PairWeights(w.crBlue, w.crGreen);
    const __m128i crRedHalf = PairWeights(w.crRed, half);
    const __m128i zero = _mm_setzero_si128();
    int x = 0;
    for (; x + 16 <= top.Count; x += 16) {
        __m128i words[2][2][3];  // [part: first or last eight][row][channel]
        KAVEL_UNROLL
        for (int row = 0; row < 2; ++row) {
            const ChannelRow& from = row ? bottom : top;
            KAVEL_UNROLL
            for (int c = 0; c < 3; ++c) {
                const __m128i channel =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(from.Channel[c] + x));
                words[0][row][c] = _mm_unpacklo_epi8(channel, zero);
                words[1][row][c] = _mm_unpackhi_epi8(channel, zero);
            }
        }
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(lumaTop + x),
            _mm_packus_epi16(LumaLevelsSse41(blueGreen, redHalf, offset, words[0][0]),
                             LumaLevelsSse41(blueGreen, redHalf, offset, words[1][0])));
        if (lumaBottom)
            _mm_storeu_si128(
                reinterpret_cast<__m128i*>(lumaBottom + x),
                _mm_packus_epi16(LumaLevelsSse41(blueGreen, redHalf, offset, words[0][1]),
                                 LumaLevelsSse41(blueGreen, redHalf, offset, words[1][1])));
        __m128i sumsBlueGreen[2], sumsRedOne[2];
        KAVEL_UNROLL
        for (int part = 0; part < 2; ++part) {
            __m128i sums[3];
            KAVEL_UNROLL
            for (int c = 0; c < 3; ++c) {
                const __m128i rows = _mm_add_epi16(words[part][0][c], words[part][1][c]);
                sums[c] = _mm_add_epi16(rows, _mm_srli_epi32(rows, 16));
            }
            sumsBlueGreen[part] = _mm_blend_epi16(sums[0], _mm_slli_epi32(sums[1], 16), 0xAA);
            sumsRedOne[part] = _mm_blend_epi16(sums[2], _mm_set1_epi16(1), 0xAA);
        }
        _mm_storel_epi64(reinterpret_cast<__m128i*>(cb + x / 2),
                         ChromaPlaneSse41(sumsBlueGreen, sumsRedOne, cbBlueGreen, cbRedHalf));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(cr + x / 2),
                         ChromaPlaneSse41(sumsBlueGreen, sumsRedOne, crBlueGreen, crRedHalf));
    }
    return x;
}

}  // namespace kavel::yuv420

#endif
