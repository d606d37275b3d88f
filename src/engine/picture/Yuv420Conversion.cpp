#include "engine/picture/Yuv420Conversion.h"

#include "engine/picture/BytePermutes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

extern "C" {
#include <libavutil/frame.h>
}

namespace kavel {

namespace {

constexpr int FractionBits = 13;
constexpr int32_t Half = 1 << (FractionBits - 1);
// Chroma comes from the sum of a block's four pixels: two more bits to drop.
constexpr int ChromaShift = FractionBits + 2;
constexpr int32_t ChromaHalf = 1 << (ChromaShift - 1);

// The scaler's matrices hold the limited range's chroma gain of 255/224.
constexpr double ChromaGain = 255.0 / 224.0;
constexpr double LumaGain = 255.0 / 219.0;

int16_t Fixed(double value) {
    return static_cast<int16_t>(std::lround(value * (1 << FractionBits)));
}

uint8_t ClipByte(int32_t value) {
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

const uint8_t* PlaneRow(const AVFrame& frame, int plane, int row) {
    return frame.data[plane] + static_cast<ptrdiff_t>(row) * frame.linesize[plane];
}

uint8_t* PlaneRow(AVFrame& frame, int plane, int row) {
    return frame.data[plane] + static_cast<ptrdiff_t>(row) * frame.linesize[plane];
}

// One pixel each way; the vector loops compute exactly these sums.
void PixelToRgb(const Yuv420Conversion::ToRgb& w, int y, int u, int v, uint8_t* out) {
    const int32_t level = w.luma * (y - w.lumaOffset) + Half;
    u -= 128;
    v -= 128;
    out[0] = ClipByte((level + w.blueFromCb * u) >> FractionBits);
    out[1] = ClipByte((level + w.greenFromCb * u + w.greenFromCr * v) >> FractionBits);
    out[2] = ClipByte((level + w.redFromCr * v) >> FractionBits);
}

uint8_t LumaOf(const Yuv420Conversion::FromRgb& w, const uint8_t* p) {
    return ClipByte(
        ((w.lumaBlue * p[0] + w.lumaGreen * p[1] + w.lumaRed * p[2] + Half) >> FractionBits) +
        w.lumaOffset);
}

uint8_t ChromaOf(int16_t blue, int16_t green, int16_t red, int32_t sumBlue, int32_t sumGreen,
                 int32_t sumRed) {
    return ClipByte(
        ((blue * sumBlue + green * sumGreen + red * sumRed + ChromaHalf) >> ChromaShift) + 128);
}

#if defined(__SSE2__)

// Four pixels as 32-bit lanes (blue, green, red, unused) into 12 packed bytes at the bottom of
// the register; the top four bytes are zero.
__m128i PackPixels(__m128i pixels) {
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
__m128i UnpackPixels(__m128i packed) {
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

// Weights for _mm_madd_epi16 over (a, b) pairs of 16-bit values.
__m128i PairWeights(int16_t a, int16_t b) {
    return _mm_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(a)) |
                          (static_cast<int32_t>(b) << 16));
}

// 16 pixels of one row: 16 luma samples and the 8 chroma samples under them. Returns the
// number of pixels done (a multiple of 16).
int ToRgbVector(const Yuv420Conversion::ToRgb& w, const uint8_t* luma, const uint8_t* cb,
                const uint8_t* cr, uint8_t* out, int width) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i chromaCentre = _mm_set1_epi16(128);
    const __m128i lumaOffset = _mm_set1_epi16(w.lumaOffset);
    const __m128i one = _mm_set1_epi16(1);
    const __m128i lumaWeights = PairWeights(w.luma, static_cast<int16_t>(Half));
    const __m128i blueWeights = PairWeights(w.blueFromCb, 0);
    const __m128i greenWeights = PairWeights(w.greenFromCb, w.greenFromCr);
    const __m128i redWeights = PairWeights(0, w.redFromCr);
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
__m128i AddPairs(__m128i products) {
    return _mm_add_epi32(products, _mm_srli_epi64(products, 32));
}

// Lanes 0 and 2 of a and of b as four lanes.
__m128i EvenLanes(__m128i a, __m128i b) {
    return _mm_unpacklo_epi64(_mm_shuffle_epi32(a, _MM_SHUFFLE(3, 1, 2, 0)),
                              _mm_shuffle_epi32(b, _MM_SHUFFLE(3, 1, 2, 0)));
}

// Eight pixels of a row into four 16-bit pixel vectors (blue, green, red, 1), two pixels each.
void LoadEight(const uint8_t* p, __m128i pixels[4]) {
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
__m128i LumaEight(const __m128i pixels[4], __m128i weights, __m128i offset) {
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
int FromRgbVector(const Yuv420Conversion::FromRgb& w, const uint8_t* top, const uint8_t* bottom,
                  uint8_t* lumaTop, uint8_t* lumaBottom, uint8_t* cb, uint8_t* cr, int width) {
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

#endif

#if defined(KAVEL_BYTE_PERMUTES)

// GCC 12 takes the deliberately undefined vectors inside its own 512-bit intrinsics for
// uninitialised ones.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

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

KAVEL_PERMUTE_TARGET inline WideToRgb WideToRgbWeights(const Yuv420Conversion::ToRgb& w) {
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
            t.low[half][c] = _mm512_unpacklo_epi32(term, term);
            t.high[half][c] = _mm512_unpackhi_epi32(term, term);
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
            const __m512i low =
                _mm512_srai_epi32(_mm512_add_epi32(level[0], t.low[half][c]), FractionBits);
            const __m512i high =
                _mm512_srai_epi32(_mm512_add_epi32(level[1], t.high[half][c]), FractionBits);
            channels[c][half] = _mm512_packs_epi32(low, high);
        }
    }
    KAVEL_UNROLL
    for (int c = 0; c < 3; ++c) planes[c] = _mm512_packus_epi16(channels[c][0], channels[c][1]);
}

KAVEL_PERMUTE_TARGET int ToRgbWide(const Yuv420Conversion::ToRgb& w, const uint8_t* luma,
                                   const uint8_t* cb, const uint8_t* cr, uint8_t* out, int width) {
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
KAVEL_PERMUTE_TARGET int ToChannelsWide(const Yuv420Conversion::ToRgb& w, const uint8_t* lumaTop,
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

KAVEL_PERMUTE_TARGET inline WideFromRgb WideFromRgbWeights(const Yuv420Conversion::FromRgb& w) {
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
    return _mm512_add_epi16(_mm512_packs_epi32(_mm512_srai_epi32(low, FractionBits),
                                               _mm512_srai_epi32(high, FractionBits)),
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
        sums[c] = _mm512_add_epi16(rows, _mm512_srli_epi32(rows, 16));
    }
    constexpr __mmask32 High = 0xAAAAAAAA;
    blueGreen = _mm512_mask_blend_epi16(High, sums[0], _mm512_slli_epi32(sums[1], 16));
    redOne = _mm512_mask_blend_epi16(High, sums[2], _mm512_set1_epi16(1));
}

// One chroma plane's level (not yet limited) of each block, as 32-bit values.
KAVEL_PERMUTE_TARGET inline __m512i WideChromaLevels(__m512i blueGreen, __m512i redOne,
                                                     __m512i blueGreenWeights,
                                                     __m512i redHalfWeights) {
    return _mm512_srai_epi32(_mm512_add_epi32(_mm512_madd_epi16(blueGreen, blueGreenWeights),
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
    return _mm512_cvtusepi16_epi8(_mm512_max_epi16(levels, _mm512_setzero_si512()));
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

KAVEL_PERMUTE_TARGET int FromRgbWide(const Yuv420Conversion::FromRgb& w, const uint8_t* top,
                                     const uint8_t* bottom, uint8_t* lumaTop, uint8_t* lumaBottom,
                                     uint8_t* cb, uint8_t* cr, int width) {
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

KAVEL_PERMUTE_TARGET int FromChannelsWide(const Yuv420Conversion::FromRgb& w, const ChannelRow& top,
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

KAVEL_AVX2_TARGET int ToChannelsAvx2(const Yuv420Conversion::ToRgb& w, const uint8_t* lumaTop,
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

KAVEL_AVX2_TARGET int FromChannelsAvx2(const Yuv420Conversion::FromRgb& w, const ChannelRow& top,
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

KAVEL_SSE41_TARGET int ToChannelsSse41(const Yuv420Conversion::ToRgb& w, const uint8_t* lumaTop,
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

KAVEL_SSE41_TARGET int FromChannelsSse41(const Yuv420Conversion::FromRgb& w, const ChannelRow& top,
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

#pragma GCC diagnostic pop

#endif

}  // namespace

Yuv420Conversion::Yuv420Conversion(bool fullRange, const int* coefficients)
    : fullRange_(fullRange) {
    std::copy(coefficients, coefficients + 4, coefficients_.begin());
    constexpr double One = 65536.0;
    const double chromaScale = fullRange ? 1.0 / ChromaGain : 1.0;
    to_.luma = Fixed(fullRange ? 1.0 : LumaGain);
    to_.lumaOffset = fullRange ? 0 : 16;
    to_.redFromCr = Fixed(coefficients[0] / One * chromaScale);
    to_.blueFromCb = Fixed(coefficients[1] / One * chromaScale);
    to_.greenFromCb = static_cast<int16_t>(-Fixed(coefficients[2] / One * chromaScale));
    to_.greenFromCr = static_cast<int16_t>(-Fixed(coefficients[3] / One * chromaScale));

    // The forward matrix is the inverse of the same one: the weights of red and blue follow
    // from how much of Cr and Cb they take back.
    const double kr = 1.0 - coefficients[0] / One / ChromaGain / 2.0;
    const double kb = 1.0 - coefficients[1] / One / ChromaGain / 2.0;
    const double kg = 1.0 - kr - kb;
    const double lumaScale = fullRange ? 1.0 : 1.0 / LumaGain;
    const double chromaOut = fullRange ? 1.0 : 1.0 / ChromaGain;
    from_.lumaRed = Fixed(kr * lumaScale);
    from_.lumaBlue = Fixed(kb * lumaScale);
    // The weights add up to exactly the gain, so white stays inside the range after rounding.
    from_.lumaGreen = static_cast<int16_t>(Fixed(lumaScale) - from_.lumaRed - from_.lumaBlue);
    from_.lumaOffset = fullRange ? 0 : 16;
    // A grey block has no colour: each chroma row of weights adds up to zero.
    from_.cbRed = static_cast<int16_t>(-Fixed(chromaOut * kr / (2.0 * (1.0 - kb))));
    from_.cbGreen = static_cast<int16_t>(-Fixed(chromaOut * kg / (2.0 * (1.0 - kb))));
    from_.cbBlue = static_cast<int16_t>(-(from_.cbRed + from_.cbGreen));
    from_.crGreen = static_cast<int16_t>(-Fixed(chromaOut * kg / (2.0 * (1.0 - kr))));
    from_.crBlue = static_cast<int16_t>(-Fixed(chromaOut * kb / (2.0 * (1.0 - kr))));
    from_.crRed = static_cast<int16_t>(-(from_.crGreen + from_.crBlue));
}

bool Yuv420Conversion::Matches(bool fullRange, const int* coefficients) const {
    return fullRange == fullRange_ &&
           std::equal(coefficients_.begin(), coefficients_.end(), coefficients);
}

void Yuv420Conversion::ToBitmapRow(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr,
                                   uint8_t* out, int first, int width) const {
    for (int x = first; x < width; ++x)
        PixelToRgb(to_, luma[x], cb[x >> 1], cr[x >> 1], out + 3 * x);
}

void Yuv420Conversion::FromBitmapRowPair(const uint8_t* top, const uint8_t* bottom,
                                         uint8_t* lumaTop, uint8_t* lumaBottom, uint8_t* cb,
                                         uint8_t* cr, int first, int width) const {
    // A last column without a partner counts twice: the block average stays its own.
    for (int x = first; x < width; x += 2) {
        const int next = x + 1 < width ? 3 : 0;
        const uint8_t* a = top + 3 * x;
        const uint8_t* b = bottom + 3 * x;
        lumaTop[x] = LumaOf(from_, a);
        if (next)
            lumaTop[x + 1] = LumaOf(from_, a + next);
        if (lumaBottom) {
            lumaBottom[x] = LumaOf(from_, b);
            if (next)
                lumaBottom[x + 1] = LumaOf(from_, b + next);
        }
        const int32_t blue = a[0] + a[next] + b[0] + b[next];
        const int32_t green = a[1] + a[next + 1] + b[1] + b[next + 1];
        const int32_t red = a[2] + a[next + 2] + b[2] + b[next + 2];
        cb[x >> 1] = ChromaOf(from_.cbBlue, from_.cbGreen, from_.cbRed, blue, green, red);
        cr[x >> 1] = ChromaOf(from_.crBlue, from_.crGreen, from_.crRed, blue, green, red);
    }
}

void Yuv420Conversion::ToBitmapRows(const AVFrame& frame, Bitmap& bitmap, int firstRow,
                                    int endRow) const {
    ToBitmapWith(true, frame, bitmap, firstRow, endRow, 0, frame.width);
}

void Yuv420Conversion::ToBitmapRowsPlain(const AVFrame& frame, Bitmap& bitmap, int firstRow,
                                         int endRow) const {
    ToBitmapWith(false, frame, bitmap, firstRow, endRow, 0, frame.width);
}

void Yuv420Conversion::FromBitmapRows(const Bitmap& bitmap, AVFrame& frame, int firstRow,
                                      int endRow) const {
    FromBitmapWith(true, bitmap, frame, firstRow, endRow, 0, bitmap.Width());
}

void Yuv420Conversion::FromBitmapRowsPlain(const Bitmap& bitmap, AVFrame& frame, int firstRow,
                                           int endRow) const {
    FromBitmapWith(false, bitmap, frame, firstRow, endRow, 0, bitmap.Width());
}

void Yuv420Conversion::ToBitmapArea(const AVFrame& frame, Bitmap& bitmap, int firstRow, int endRow,
                                    int firstColumn, int endColumn) const {
    ToBitmapWith(true, frame, bitmap, firstRow, endRow, firstColumn, endColumn);
}

void Yuv420Conversion::FromBitmapArea(const Bitmap& bitmap, AVFrame& frame, int firstRow,
                                      int endRow, int firstColumn, int endColumn) const {
    FromBitmapWith(true, bitmap, frame, firstRow, endRow, firstColumn, endColumn);
}

void Yuv420Conversion::ToChannelRows(const AVFrame& frame, int row, const ChannelRow& top,
                                     const ChannelRow* bottom) const {
    const uint8_t* lumaTop = PlaneRow(frame, 0, row);
    const uint8_t* lumaBottom = bottom ? PlaneRow(frame, 0, row + 1) : nullptr;
    const uint8_t* cb = PlaneRow(frame, 1, row >> 1);
    const uint8_t* cr = PlaneRow(frame, 2, row >> 1);
    int done = 0;
#if defined(KAVEL_BYTE_PERMUTES)
    if (HaveBytePermutes())
        done = ToChannelsWide(to_, lumaTop, lumaBottom, cb, cr, top, bottom);
    else if (HaveAvx2())
        done = ToChannelsAvx2(to_, lumaTop, lumaBottom, cb, cr, top, bottom);
    else if (HaveSse41())
        done = ToChannelsSse41(to_, lumaTop, lumaBottom, cb, cr, top, bottom);
#endif
    // The rest through the pixel loop, a short stretch at a time.
    constexpr int Stretch = 64;
    uint8_t pixels[3 * Stretch];
    for (int r = 0; r < (bottom ? 2 : 1); ++r) {
        const ChannelRow& out = r ? *bottom : top;
        const uint8_t* luma = r ? lumaBottom : lumaTop;
        for (int x = done; x < out.Count; x += Stretch) {
            const int count = std::min(Stretch, out.Count - x);
            ToBitmapRow(luma + x, cb + x / 2, cr + x / 2, pixels, 0, count);
            for (int i = 0; i < count; ++i)
                for (int c = 0; c < 3; ++c) out.Channel[c][x + i] = pixels[3 * i + c];
        }
    }
}

void Yuv420Conversion::FromChannelRows(const ChannelRow& top, const ChannelRow* bottom,
                                       AVFrame& frame, int row) const {
    const ChannelRow& lower = bottom ? *bottom : top;
    uint8_t* lumaTop = PlaneRow(frame, 0, row);
    uint8_t* lumaBottom = bottom ? PlaneRow(frame, 0, row + 1) : nullptr;
    uint8_t* cb = PlaneRow(frame, 1, row >> 1);
    uint8_t* cr = PlaneRow(frame, 2, row >> 1);
    int done = 0;
#if defined(KAVEL_BYTE_PERMUTES)
    if (HaveBytePermutes())
        done = FromChannelsWide(from_, top, lower, lumaTop, lumaBottom, cb, cr);
    else if (HaveAvx2())
        done = FromChannelsAvx2(from_, top, lower, lumaTop, lumaBottom, cb, cr);
    else if (HaveSse41())
        done = FromChannelsSse41(from_, top, lower, lumaTop, lumaBottom, cb, cr);
#endif
    // Stretches of an even length, so that no block is split between two of them.
    constexpr int Stretch = 64;
    uint8_t upper[3 * Stretch];
    uint8_t under[3 * Stretch];
    for (int x = done; x < top.Count; x += Stretch) {
        const int count = std::min(Stretch, top.Count - x);
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < 3; ++c) {
                upper[3 * i + c] = top.Channel[c][x + i];
                under[3 * i + c] = lower.Channel[c][x + i];
            }
        FromBitmapRowPair(upper, under, lumaTop + x, lumaBottom ? lumaBottom + x : nullptr,
                          cb + x / 2, cr + x / 2, 0, count);
    }
}

void Yuv420Conversion::ToBitmapWith(bool vector, const AVFrame& frame, Bitmap& bitmap, int firstRow,
                                    int endRow, int firstColumn, int endColumn) const {
    if (firstColumn >= endColumn)
        return;
    for (int y = firstRow; y < endRow; ++y) {
        const uint8_t* luma = PlaneRow(frame, 0, y);
        const uint8_t* cb = PlaneRow(frame, 1, y >> 1);
        const uint8_t* cr = PlaneRow(frame, 2, y >> 1);
        uint8_t* out = bitmap.Row(y);
        int done = firstColumn;
#if defined(KAVEL_BYTE_PERMUTES)
        if (vector && HaveBytePermutes())
            done += ToRgbWide(to_, luma + done, cb + done / 2, cr + done / 2, out + 3 * done,
                              endColumn - done);
#endif
#if defined(__SSE2__)
        if (vector)
            done += ToRgbVector(to_, luma + done, cb + done / 2, cr + done / 2, out + 3 * done,
                                endColumn - done);
#else
        (void)vector;
#endif
        ToBitmapRow(luma, cb, cr, out, done, endColumn);
    }
}

void Yuv420Conversion::FromBitmapWith(bool vector, const Bitmap& bitmap, AVFrame& frame,
                                      int firstRow, int endRow, int firstColumn,
                                      int endColumn) const {
    if (firstColumn >= endColumn)
        return;
    for (int y = firstRow; y < endRow; y += 2) {
        // A last row without a partner counts twice, as a last column does.
        const bool pair = y + 1 < endRow;
        const uint8_t* top = bitmap.Row(y);
        const uint8_t* bottom = pair ? bitmap.Row(y + 1) : top;
        uint8_t* lumaTop = PlaneRow(frame, 0, y);
        uint8_t* lumaBottom = pair ? PlaneRow(frame, 0, y + 1) : nullptr;
        uint8_t* cb = PlaneRow(frame, 1, y >> 1);
        uint8_t* cr = PlaneRow(frame, 2, y >> 1);
        int done = firstColumn;
#if defined(KAVEL_BYTE_PERMUTES)
        if (vector && HaveBytePermutes())
            done += FromRgbWide(from_, top + 3 * done, bottom + 3 * done, lumaTop + done,
                                lumaBottom ? lumaBottom + done : nullptr, cb + done / 2,
                                cr + done / 2, endColumn - done);
#endif
#if defined(__SSE2__)
        // The vector loop reads 24 bytes per eight pixels from a 16-byte and an 8-byte load, both
        // inside those 24 bytes, so it may run to the last whole group of eight.
        if (vector)
            done += FromRgbVector(from_, top + 3 * done, bottom + 3 * done, lumaTop + done,
                                  lumaBottom ? lumaBottom + done : nullptr, cb + done / 2,
                                  cr + done / 2, endColumn - done);
#else
        (void)vector;
#endif
        FromBitmapRowPair(top, bottom, lumaTop, lumaBottom, cb, cr, done, endColumn);
    }
}

}  // namespace kavel
