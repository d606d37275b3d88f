#include "engine/picture/Yuv420Kernels.h"

#if defined(KAVEL_BYTE_PERMUTES)

namespace kavel::yuv420 {

// Masks that keep every lane. The masked forms of the shifts, unpacks and narrowing below zero
// the lanes a mask leaves out, where the unmasked intrinsics of GCC 12 fill them from a
// deliberately undefined vector, which its uninitialised-variable warning then reports in every
// function that inlines them; with every lane kept both compile to the same instruction.
constexpr __mmask16 Every32 = 0xFFFF;
constexpr __mmask32 Every16 = 0xFFFFFFFF;

// The wide loops: 64 pixels at a time where the processor has byte permutes. Each 128-bit lane
// does what the SSE2 loops do for their pixels, and the channels split from and join into
// pixels by byte permutes; the sums are the same, so are the bytes.

KAVEL_PERMUTE_TARGET inline __m512i WidePairWeights(int16_t a, int16_t b) {
    return _mm512_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(a)) |
                             (static_cast<int32_t>(b) << 16));
}

// The weights of the conversion to RGB as the wide loops use them.
struct WideToRgb {
    __m512i lumaOffset, lumaWeights, weights[3];
};

KAVEL_PERMUTE_TARGET inline WideToRgb WideToRgbWeights(const ToRgb& w) {
    return {_mm512_set1_epi16(w.lumaOffset),
            WidePairWeights(w.luma, static_cast<int16_t>(Half)),
            {WidePairWeights(w.blueFromCb, 0), WidePairWeights(w.greenFromCb, w.greenFromCr),
             WidePairWeights(0, w.redFromCr)}};
}

// The chroma terms of 64 pixels, each pixel's own ([half][channel], 32-bit lanes: low and high
// four pixels of each eight). Both rows of a block use them.
struct WideChromaTerms {
    __m512i low[2][3];
    __m512i high[2][3];
};

KAVEL_PERMUTE_TARGET inline void WideTermsOf(const WideToRgb& w, const uint8_t* cb,
                                             const uint8_t* cr, WideChromaTerms& t) {
    const __m512i chromaCentre = _mm512_set1_epi16(128);
    const __m512i u = _mm512_sub_epi16(
        _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cb))),
        chromaCentre);
    const __m512i v = _mm512_sub_epi16(
        _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cr))),
        chromaCentre);
    const __m512i chroma[2] = {_mm512_unpacklo_epi16(u, v), _mm512_unpackhi_epi16(u, v)};
    KAVEL_UNROLL
    for (int half = 0; half < 2; ++half) {
        KAVEL_UNROLL
        for (int c = 0; c < 3; ++c) {
            // Four chroma terms, each shared by two neighbouring pixels.
            const __m512i term = _mm512_madd_epi16(chroma[half], w.weights[c]);
            t.low[half][c] = _mm512_maskz_unpacklo_epi32(Every32, term, term);
            t.high[half][c] = _mm512_maskz_unpackhi_epi32(Every32, term, term);
        }
    }
}

// Blue, green and red of 64 pixels of one row, each as 64 bytes in the pixels' order.
KAVEL_PERMUTE_TARGET inline void WideToChannels(const WideToRgb& w, const uint8_t* luma,
                                                const WideChromaTerms& t, __m512i planes[3]) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i one = _mm512_set1_epi16(1);
    const __m512i y8 = _mm512_loadu_si512(luma);
    const __m512i y16[2] = {_mm512_sub_epi16(_mm512_unpacklo_epi8(y8, zero), w.lumaOffset),
                            _mm512_sub_epi16(_mm512_unpackhi_epi8(y8, zero), w.lumaOffset)};
    __m512i channels[3][2];
    KAVEL_UNROLL
    for (int half = 0; half < 2; ++half) {
        const __m512i level[2] = {
            _mm512_madd_epi16(_mm512_unpacklo_epi16(y16[half], one), w.lumaWeights),
            _mm512_madd_epi16(_mm512_unpackhi_epi16(y16[half], one), w.lumaWeights)};
        KAVEL_UNROLL
        for (int c = 0; c < 3; ++c) {
            const __m512i low = _mm512_maskz_srai_epi32(
                Every32, _mm512_add_epi32(level[0], t.low[half][c]), FractionBits);
            const __m512i high = _mm512_maskz_srai_epi32(
                Every32, _mm512_add_epi32(level[1], t.high[half][c]), FractionBits);
            channels[c][half] = _mm512_packs_epi32(low, high);
        }
    }
    KAVEL_UNROLL
    for (int c = 0; c < 3; ++c) planes[c] = _mm512_packus_epi16(channels[c][0], channels[c][1]);
}

KAVEL_PERMUTE_TARGET int ToRgbWide(const ToRgb& w, const uint8_t* luma, const uint8_t* cb,
                                   const uint8_t* cr, uint8_t* out, int width) {
    const ChannelIndexes& indexes = PixelChannelIndexes();
    const WideToRgb weights = WideToRgbWeights(w);
    int x = 0;
    for (; x + 64 <= width; x += 64) {
        WideChromaTerms terms;
        WideTermsOf(weights, cb + x / 2, cr + x / 2, terms);
        __m512i planes[3];
        WideToChannels(weights, luma + x, terms, planes);
        __m512i pixels[3];
        JoinChannels(indexes, planes, pixels);
        KAVEL_UNROLL
        for (int r = 0; r < 3; ++r) _mm512_storeu_si512(out + 3 * x + 64 * r, pixels[r]);
    }
    return x;
}

// Two rows of a block row (lumaBottom null: the top one alone) into channels.
KAVEL_PERMUTE_TARGET int ToChannelsWide(const ToRgb& w, const uint8_t* lumaTop,
                                        const uint8_t* lumaBottom, const uint8_t* cb,
                                        const uint8_t* cr, const ChannelRow& top,
                                        const ChannelRow* bottom) {
    const WideToRgb weights = WideToRgbWeights(w);
    int x = 0;
    for (; x + 64 <= top.Count; x += 64) {
        WideChromaTerms terms;
        WideTermsOf(weights, cb + x / 2, cr + x / 2, terms);
        __m512i planes[3];
        WideToChannels(weights, lumaTop + x, terms, planes);
        KAVEL_UNROLL
        for (int c = 0; c < 3; ++c) _mm512_storeu_si512(top.Channel[c] + x, planes[c]);
        if (bottom) {
            WideToChannels(weights, lumaBottom + x, terms, planes);
            KAVEL_UNROLL
            for (int c = 0; c < 3; ++c) _mm512_storeu_si512(bottom->Channel[c] + x, planes[c]);
        }
    }
    return x;
}

// The weights of the conversion from RGB as the wide loops use them, in pairs for
// _mm512_madd_epi16: luma from (blue, green) and (red, 1), chroma from the block sums of
// (blue, green) and (red, 1); the 1s bring in the rounding terms.
struct WideFromRgb {
    __m512i blueGreen, redHalf, offset;
    __m512i cbBlueGreen, cbRedHalf, crBlueGreen, crRedHalf;
};

KAVEL_PERMUTE_TARGET inline WideFromRgb WideFromRgbWeights(const FromRgb& w) {
    static_assert(ChromaHalf <= INT16_MAX, "the rounding term must fit a 16-bit weight");
    const auto half = static_cast<int16_t>(ChromaHalf);
    return {WidePairWeights(w.lumaBlue, w.lumaGreen),
            WidePairWeights(w.lumaRed, static_cast<int16_t>(Half)),
            _mm512_set1_epi16(w.lumaOffset),
            WidePairWeights(w.cbBlue, w.cbGreen),
            WidePairWeights(w.cbRed, half),
            WidePairWeights(w.crBlue, w.crGreen),
            WidePairWeights(w.crRed, half)};
}

// Luma of 32 pixels of one row as 16-bit levels, not yet limited, from their channels as 16-bit
// values; the levels keep the channels' order.
KAVEL_PERMUTE_TARGET inline __m512i WideLumaLevels(const WideFromRgb& w,
                                                   const __m512i channels[3]) {
    const __m512i one = _mm512_set1_epi16(1);
    const __m512i low = _mm512_add_epi32(
        _mm512_madd_epi16(_mm512_unpacklo_epi16(channels[0], channels[1]), w.blueGreen),
        _mm512_madd_epi16(_mm512_unpacklo_epi16(channels[2], one), w.redHalf));
    const __m512i high = _mm512_add_epi32(
        _mm512_madd_epi16(_mm512_unpackhi_epi16(channels[0], channels[1]), w.blueGreen),
        _mm512_madd_epi16(_mm512_unpackhi_epi16(channels[2], one), w.redHalf));
    return _mm512_add_epi16(
        _mm512_packs_epi32(_mm512_maskz_srai_epi32(Every32, low, FractionBits),
                           _mm512_maskz_srai_epi32(Every32, high, FractionBits)),
        w.offset);
}

// The 2x2 blocks of 32 pixels of two rows (16-bit channel values): in each 32-bit lane, the
// block's sums of blue and green as a pair, and of red with a 1.
KAVEL_PERMUTE_TARGET inline void WideBlockSums(const __m512i top[3], const __m512i bottom[3],
                                               __m512i& blueGreen, __m512i& redOne) {
    // The two rows added, then each pixel's right neighbour onto it: the low half of every
    // 32-bit lane holds its block's sum (at most 1020), the high half is dropped below.
    __m512i sums[3];
    KAVEL_UNROLL
    for (int c = 0; c < 3; ++c) {
        const __m512i rows = _mm512_add_epi16(top[c], bottom[c]);
        sums[c] = _mm512_add_epi16(rows, _mm512_maskz_srli_epi32(Every32, rows, 16));
    }
    constexpr __mmask32 High = 0xAAAAAAAA;
    blueGreen =
        _mm512_mask_blend_epi16(High, sums[0], _mm512_maskz_slli_epi32(Every32, sums[1], 16));
    redOne = _mm512_mask_blend_epi16(High, sums[2], _mm512_set1_epi16(1));
}

// One chroma plane's level (not yet limited) of each block, as 32-bit values.
KAVEL_PERMUTE_TARGET inline __m512i WideChromaLevels(__m512i blueGreen, __m512i redOne,
                                                     __m512i blueGreenWeights,
                                                     __m512i redHalfWeights) {
    return _mm512_maskz_srai_epi32(Every32,
                                   _mm512_add_epi32(_mm512_madd_epi16(blueGreen, blueGreenWeights),
                                                    _mm512_madd_epi16(redOne, redHalfWeights)),
                                   ChromaShift);
}

// One chroma plane's 32 samples from the block sums of the two parts of 64 pixels.
KAVEL_PERMUTE_TARGET inline __m256i WideChromaPlane(const __m512i blueGreen[2],
                                                    const __m512i redOne[2],
                                                    __m512i blueGreenWeights,
                                                    __m512i redHalfWeights) {
    const __m512i levels = _mm512_add_epi16(
        _mm512_packs_epi32(
            WideChromaLevels(blueGreen[0], redOne[0], blueGreenWeights, redHalfWeights),
            WideChromaLevels(blueGreen[1], redOne[1], blueGreenWeights, redHalfWeights)),
        _mm512_set1_epi16(128));
    return _mm512_maskz_cvtusepi16_epi8(Every16, _mm512_max_epi16(levels, _mm512_setzero_si512()));
}

// Luma and chroma of 64 pixels of two rows from their channels (rows[row][channel], 64 bytes
// each in the pixels' order). The channels widen to 16 bits by interleaving with zero bytes
// (each 128-bit lane's first eight pixels, then its last eight), and the packs at the end put
// the pixels back in their order.
KAVEL_PERMUTE_TARGET inline __attribute__((always_inline)) void WideFromChannels(
    const WideFromRgb& w, const __m512i rows[2][3], uint8_t* lumaTop, uint8_t* lumaBottom,
    uint8_t* cb, uint8_t* cr) {
    const __m512i zero = _mm512_setzero_si512();
    __m512i words[2][2][3];  // [part: first or last eight of each lane][row][channel]
    KAVEL_UNROLL
    for (int row = 0; row < 2; ++row) {
        KAVEL_UNROLL
        for (int c = 0; c < 3; ++c) {
            words[0][row][c] = _mm512_unpacklo_epi8(rows[row][c], zero);
            words[1][row][c] = _mm512_unpackhi_epi8(rows[row][c], zero);
        }
    }
    _mm512_storeu_si512(lumaTop, _mm512_packus_epi16(WideLumaLevels(w, words[0][0]),
                                                     WideLumaLevels(w, words[1][0])));
    if (lumaBottom)
        _mm512_storeu_si512(lumaBottom, _mm512_packus_epi16(WideLumaLevels(w, words[0][1]),
                                                            WideLumaLevels(w, words[1][1])));
    __m512i blueGreen[2], redOne[2];
    KAVEL_UNROLL
    for (int part = 0; part < 2; ++part)
        WideBlockSums(words[part][0], words[part][1], blueGreen[part], redOne[part]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(cb),
                        WideChromaPlane(blueGreen, redOne, w.cbBlueGreen, w.cbRedHalf));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(cr),
                        WideChromaPlane(blueGreen, redOne, w.crBlueGreen, w.crRedHalf));
}

KAVEL_PERMUTE_TARGET int FromRgbWide(const FromRgb& w, const uint8_t* top, const uint8_t* bottom,
                                     uint8_t* lumaTop, uint8_t* lumaBottom, uint8_t* cb,
                                     uint8_t* cr, int width) {
    const ChannelIndexes& indexes = PixelChannelIndexes();
    const WideFromRgb weights = WideFromRgbWeights(w);
    int x = 0;
    for (; x + 64 <= width; x += 64) {
        __m512i rows[2][3];
        KAVEL_UNROLL
        for (int row = 0; row < 2; ++row) {
            const uint8_t* p = (row ? bottom : top) + 3 * x;
            const __m512i in[3] = {_mm512_loadu_si512(p), _mm512_loadu_si512(p + 64),
                                   _mm512_loadu_si512(p + 128)};
            SplitChannels(indexes, in, rows[row]);
        }
        WideFromChannels(weights, rows, lumaTop + x, lumaBottom ? lumaBottom + x : nullptr,
                         cb + x / 2, cr + x / 2);
    }
    return x;
}

KAVEL_PERMUTE_TARGET int FromChannelsWide(const FromRgb& w, const ChannelRow& top,
                                          const ChannelRow& bottom, uint8_t* lumaTop,
                                          uint8_t* lumaBottom, uint8_t* cb, uint8_t* cr) {
    const WideFromRgb weights = WideFromRgbWeights(w);
    int x = 0;
    for (; x + 64 <= top.Count; x += 64) {
        const __m512i rows[2][3] = {
            {_mm512_loadu_si512(top.Channel[0] + x), _mm512_loadu_si512(top.Channel[1] + x),
             _mm512_loadu_si512(top.Channel[2] + x)},
            {_mm512_loadu_si512(bottom.Channel[0] + x), _mm512_loadu_si512(bottom.Channel[1] + x),
             _mm512_loadu_si512(bottom.Channel[2] + x)}};
        WideFromChannels(weights, rows, lumaTop + x, lumaBottom ? lumaBottom + x : nullptr,
                         cb + x / 2, cr + x / 2);
    }
    return x;
}

}  // namespace kavel::yuv420

#endif
