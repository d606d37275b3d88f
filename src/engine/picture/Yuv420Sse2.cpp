// The conversion loops every x86-64 processor has: 16 pixels at a time to 24-bit, 8 back.

#include "engine/picture/Yuv420Kernels.h"

#if defined(KAVEL_SSE2)

#include <cstring>

namespace kavel::yuv420 {

// Four pixels as 32-bit lanes (blue, green, red, unused) into 12 packed bytes at the bottom of
// the register; the top four bytes are zero.
inline __m128i PackPixels(__m128i pixels) {
    const __m128i first = _mm_set1_epi64x(0x0000000000FFFFFF);
    const __m128i second = _mm_set1_epi64x(0x0000FFFFFF000000);
    const __m128i halves = _mm_or_si128(_mm_and_si128(pixels, first),
                                        _mm_and_si128(_mm_srli_epi64(pixels, 8), second));
    const __m128i lowHalf = _mm_set_epi64x(0, -1);
    return _mm_or_si128(_mm_and_si128(halves, lowHalf),
                        _mm_srli_si128(_mm_andnot_si128(lowHalf, halves), 2));
}

// The reverse: 12 packed bytes at the bottom of the register into four 32-bit lanes whose top
// byte is 1, the weight that carries each lane's rounding term through _mm_madd_epi16.
inline __m128i UnpackPixels(__m128i packed) {
    const __m128i lowHalf = _mm_set_epi64x(0, -1);
    const __m128i halves = _mm_or_si128(_mm_and_si128(packed, lowHalf),
                                        _mm_andnot_si128(lowHalf, _mm_slli_si128(packed, 2)));
    const __m128i first = _mm_set1_epi64x(0x0000000000FFFFFF);
    const __m128i second = _mm_set1_epi64x(0x00FFFFFF00000000);
    const __m128i one = _mm_set1_epi64x(0x0100000001000000);
    return _mm_or_si128(_mm_or_si128(_mm_and_si128(halves, first),
                                     _mm_and_si128(_mm_slli_epi64(halves, 8), second)),
                        one);
}

// 16 pixels of one row: 16 luma samples and the 8 chroma samples under them. Returns the
// number of pixels done (a multiple of 16).
int ToRgbSse2(const ToRgb& w, const uint8_t* luma, const uint8_t* cb, const uint8_t* cr,
              uint8_t* out, int width) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i chromaCentre = _mm_set1_epi16(128);
    const __m128i lumaOffset = _mm_set1_epi16(w.lumaOffset);
    const __m128i one = _mm_set1_epi16(1);
    const __m128i lumaWeights = Sse2PairWeights(w.luma, static_cast<int16_t>(Half));
    const __m128i blueWeights = Sse2PairWeights(w.blueFromCb, 0);
    const __m128i greenWeights = Sse2PairWeights(w.greenFromCb, w.greenFromCr);
    const __m128i redWeights = Sse2PairWeights(0, w.redFromCr);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i y8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + x));
        const __m128i u = _mm_sub_epi16(
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + x / 2)), zero),
            chromaCentre);
        const __m128i v = _mm_sub_epi16(
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + x / 2)), zero),
            chromaCentre);
        const __m128i chroma[2] = {_mm_unpacklo_epi16(u, v), _mm_unpackhi_epi16(u, v)};
        const __m128i y16[2] = {_mm_sub_epi16(_mm_unpacklo_epi8(y8, zero), lumaOffset),
                                _mm_sub_epi16(_mm_unpackhi_epi8(y8, zero), lumaOffset)};
        __m128i channels[3][2];  // blue, green, red: 8 bytes as 16-bit values, twice
        KAVEL_UNROLL
        for (int half = 0; half < 2; ++half) {
            const __m128i level[2] = {
                _mm_madd_epi16(_mm_unpacklo_epi16(y16[half], one), lumaWeights),
                _mm_madd_epi16(_mm_unpackhi_epi16(y16[half], one), lumaWeights)};
            const __m128i weights[3] = {blueWeights, greenWeights, redWeights};
            KAVEL_UNROLL
            for (int c = 0; c < 3; ++c) {
                // Four chroma terms, each shared by two neighbouring pixels.
                const __m128i term = _mm_madd_epi16(chroma[half], weights[c]);
                const __m128i low = _mm_srai_epi32(
                    _mm_add_epi32(level[0], _mm_unpacklo_epi32(term, term)), FractionBits);
                const __m128i high = _mm_srai_epi32(
                    _mm_add_epi32(level[1], _mm_unpackhi_epi32(term, term)), FractionBits);
                channels[c][half] = _mm_packs_epi32(low, high);
            }
        }
        const __m128i blue = _mm_packus_epi16(channels[0][0], channels[0][1]);
        const __m128i green = _mm_packus_epi16(channels[1][0], channels[1][1]);
        const __m128i red = _mm_packus_epi16(channels[2][0], channels[2][1]);
        const __m128i blueGreen[2] = {_mm_unpacklo_epi8(blue, green),
                                      _mm_unpackhi_epi8(blue, green)};
        const __m128i redZero[2] = {_mm_unpacklo_epi8(red, zero), _mm_unpackhi_epi8(red, zero)};
        const __m128i p0 = PackPixels(_mm_unpacklo_epi16(blueGreen[0], redZero[0]));
        const __m128i p1 = PackPixels(_mm_unpackhi_epi16(blueGreen[0], redZero[0]));
        const __m128i p2 = PackPixels(_mm_unpacklo_epi16(blueGreen[1], redZero[1]));
        const __m128i p3 = PackPixels(_mm_unpackhi_epi16(blueGreen[1], redZero[1]));
        uint8_t* o = out + 3 * x;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_or_si128(p0, _mm_slli_si128(p1, 12)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16),
                         _mm_or_si128(_mm_srli_si128(p1, 4), _mm_slli_si128(p2, 8)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 32),
                         _mm_or_si128(_mm_srli_si128(p2, 8), _mm_slli_si128(p3, 4)));
    }
    return x;
}

// The sum of each 32-bit pair of a _mm_madd_epi16 result, in lanes 0 and 2.
inline __m128i AddPairs(__m128i products) {
    return _mm_add_epi32(products, _mm_srli_epi64(products, 32));
}

// Lanes 0 and 2 of a and of b as four lanes.
inline __m128i EvenLanes(__m128i a, __m128i b) {
    return _mm_unpacklo_epi64(_mm_shuffle_epi32(a, _MM_SHUFFLE(3, 1, 2, 0)),
                              _mm_shuffle_epi32(b, _MM_SHUFFLE(3, 1, 2, 0)));
}

// Eight pixels of a row into four 16-bit pixel vectors (blue, green, red, 1), two pixels each.
inline void LoadEight(const uint8_t* p, __m128i pixels[4]) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i tail = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i first = UnpackPixels(head);
    const __m128i second =
        UnpackPixels(_mm_or_si128(_mm_srli_si128(head, 12), _mm_slli_si128(tail, 4)));
    pixels[0] = _mm_unpacklo_epi8(first, zero);
    pixels[1] = _mm_unpackhi_epi8(first, zero);
    pixels[2] = _mm_unpacklo_epi8(second, zero);
    pixels[3] = _mm_unpackhi_epi8(second, zero);
}

// Luma of eight pixels as bytes in the low half.
inline __m128i LumaEight(const __m128i pixels[4], __m128i weights, __m128i offset) {
    const __m128i low = _mm_srai_epi32(EvenLanes(AddPairs(_mm_madd_epi16(pixels[0], weights)),
                                                 AddPairs(_mm_madd_epi16(pixels[1], weights))),
                                       FractionBits);
    const __m128i high = _mm_srai_epi32(EvenLanes(AddPairs(_mm_madd_epi16(pixels[2], weights)),
                                                  AddPairs(_mm_madd_epi16(pixels[3], weights))),
                                        FractionBits);
    const __m128i levels = _mm_add_epi16(_mm_packs_epi32(low, high), offset);
    return _mm_packus_epi16(levels, levels);
}

// Two rows of eight pixels: their luma and the four chroma samples of their blocks. Returns
// the number of pixels done (a multiple of 8).
// The loop reads 24 bytes per eight pixels from a 16-byte and an 8-byte load, both inside those
// 24 bytes, so it may run to the last whole group of eight.
int FromRgbSse2(const FromRgb& w, const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop,
                uint8_t* lumaBottom, uint8_t* cb, uint8_t* cr, int width) {
    const __m128i lumaWeights =
        _mm_set_epi16(static_cast<int16_t>(Half), w.lumaRed, w.lumaGreen, w.lumaBlue,
                      static_cast<int16_t>(Half), w.lumaRed, w.lumaGreen, w.lumaBlue);
    const __m128i lumaOffset = _mm_set1_epi16(w.lumaOffset);
    // The summed fourth values are 4, so the last weight brings in the rounding half.
    constexpr int16_t quarterHalf = ChromaHalf / 4;
    const __m128i cbWeights = _mm_set_epi16(quarterHalf, w.cbRed, w.cbGreen, w.cbBlue, quarterHalf,
                                            w.cbRed, w.cbGreen, w.cbBlue);
    const __m128i crWeights = _mm_set_epi16(quarterHalf, w.crRed, w.crGreen, w.crBlue, quarterHalf,
                                            w.crRed, w.crGreen, w.crBlue);
    const __m128i chromaCentre = _mm_set1_epi16(128);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        __m128i upper[4];
        __m128i lower[4];
        LoadEight(top + 3 * x, upper);
        LoadEight(bottom + 3 * x, lower);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(lumaTop + x),
                         LumaEight(upper, lumaWeights, lumaOffset));
        if (lumaBottom)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(lumaBottom + x),
                             LumaEight(lower, lumaWeights, lumaOffset));
        // Each vector holds two neighbours; adding the rows and then the neighbours gives a
        // block's sums, two blocks to a vector.
        __m128i blocks[2];
        KAVEL_UNROLL
        for (int i = 0; i < 2; ++i) {
            const __m128i a = _mm_add_epi16(upper[2 * i], lower[2 * i]);
            const __m128i b = _mm_add_epi16(upper[2 * i + 1], lower[2 * i + 1]);
            blocks[i] = _mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
        }
        auto chroma = [&](__m128i weights) {
            const __m128i sums = EvenLanes(AddPairs(_mm_madd_epi16(blocks[0], weights)),
                                           AddPairs(_mm_madd_epi16(blocks[1], weights)));
            const __m128i levels = _mm_add_epi16(
                _mm_packs_epi32(_mm_srai_epi32(sums, ChromaShift), _mm_setzero_si128()),
                chromaCentre);
            return _mm_cvtsi128_si32(_mm_packus_epi16(levels, levels));
        };
        const int32_t blue = chroma(cbWeights);
        const int32_t red = chroma(crWeights);
        std::memcpy(cb + x / 2, &blue, 4);
        std::memcpy(cr + x / 2, &red, 4);
    }
    return x;
}

}  // namespace kavel::yuv420

#endif
