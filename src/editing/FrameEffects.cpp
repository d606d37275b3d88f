#include "editing/FrameEffects.h"

#include "engine/picture/BytePermutes.h"
#include "engine/picture/ShuffleVectors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>

#if defined(KAVEL_SSE2)
#include <emmintrin.h>
#endif

namespace kavel {

namespace {

constexpr int ContrastPivot = 170;

int ClampByte(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, 0, 255));
}

// Nearest integer with halves to even (the default rounding mode of the floating-point unit).
int64_t RoundHalfEven(double value) {
    return static_cast<int64_t>(std::nearbyint(value));
}

std::array<uint8_t, 256> ContrastTable(int contrast) {
    contrast = std::clamp(contrast, -100, 99);
    // Raising uses the exact quarter turn; lowering keeps the shorter constant, whose cosine at
    // -100 is a hair below zero and so flattens everything onto the pivot.
    const double gain =
        contrast > 0 ? 1.0 / std::cos(contrast * M_PI / 200.0) : std::cos(contrast * 0.015708);
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<uint8_t>(
            ClampByte(RoundHalfEven((i - ContrastPivot) * gain + ContrastPivot)));
    return table;
}

// Brightness first, then contrast, folded into one table.
std::array<uint8_t, 256> LevelTable(int brightness, int contrast) {
    const std::array<uint8_t, 256> contrastTable = ContrastTable(contrast);
    std::array<uint8_t, 256> table{};
    for (int j = 0; j < 256; ++j) {
        int t = (256 - brightness) + brightness * j;
        if (t < 0)
            t += 255;
        table[j] = contrastTable[ClampByte(t >> 8)];
    }
    return table;
}

std::array<uint8_t, 256> ExposureTable(float exposure) {
    const double amount = std::clamp(static_cast<double>(exposure), -255.0, 512.0);
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        const int64_t c = RoundHalfEven((1.0 - std::exp(-(amount / 128.0) * (i / 128.0))) * 256.0);
        const int64_t level =
            amount >= 0 ? i + ((c * (255 - i)) >> 8) : i - (((-c) * (255 - i)) >> 8);
        table[i] = static_cast<uint8_t>(ClampByte(level));
    }
    return table;
}

std::array<uint8_t, 256> IdentityTable() {
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
    return table;
}

}  // namespace

// With saturation limited to 0..512 a channel's grey base plus its scaled level lies in
// -257..767; the combined table built from them covers that span (with room) and folds in the
// limit to 0..255 before the level table and the final per-channel table. A pixel's channels
// depend only on its grey level and their own level, so the whole adjustment is one table of
// 256 rows (one per grey level) of 256 results: the pixel loop finds its row and reads three
// bytes from it.
struct ColorEffects::AdjustTables {
    static constexpr int Offset = 512;
    static constexpr int Span = 1536;
    int saturation = 256;
    std::array<int32_t, 256> scaled{};
    std::array<uint8_t, 256 * 256> byGrey{};
    // The level table and exposure without the limit, for the vector loop, which computes the
    // limited sum itself: byGrey[grey][v] is levels[clamp(grey - scaled[grey] + scaled[v])].
    std::array<uint8_t, 256> levels{};
};

namespace {

// (b + g + r) / 3 for every sum of three bytes, without a division.
int GreyOf(int sum) {
    return (sum * 21846) >> 16;
}

#if defined(KAVEL_BYTE_PERMUTES)

// Every byte through the table; returns the bytes done (a multiple of 64).
KAVEL_PERMUTE_TARGET int LookUpRow(uint8_t* p, int bytes, const uint8_t* table) {
    const ByteTable t = LoadByteTable(table);
    int i = 0;
    for (; i + 64 <= bytes; i += 64)
        _mm512_storeu_si512(p + i, LookUpBytes(t, _mm512_loadu_si512(p + i)));
    return i;
}

// scaled(v) = (saturation * (v + 1)) >> 8 for 32 values, as the high half of the 16-bit
// product ((v + 1) << 7) * (saturation << 1), whose factors both fit.
KAVEL_PERMUTE_TARGET inline __m512i Scaled(__m512i v, __m512i weight) {
    return _mm512_mulhi_epu16(_mm512_slli_epi16(_mm512_add_epi16(v, _mm512_set1_epi16(1)), 7),
                              weight);
}

// The adjustment's weights as the wide loops use them.
struct WideAdjust {
    ByteTable levels;
    __m512i weight, third;
};

KAVEL_PERMUTE_TARGET inline WideAdjust WideAdjustOf(const uint8_t* levels, int saturation) {
    return {LoadByteTable(levels), _mm512_set1_epi16(static_cast<int16_t>(saturation << 1)),
            _mm512_set1_epi16(21846)};
}

// The adjustment of 64 pixels held as their channels, in place. Each channel widens to two
// vectors of 16-bit values by interleaving with zero bytes, which the final pack undoes: the
// pixels' order stays, and the pack's limit to 0..255 is the one the table needs.
KAVEL_PERMUTE_TARGET inline void AdjustChannels(const WideAdjust& a, __m512i channel[3]) {
    const __m512i zero = _mm512_setzero_si512();
    __m512i words[2][3];
    KAVEL_UNROLL
    for (int c = 0; c < 3; ++c) {
        words[0][c] = _mm512_unpacklo_epi8(channel[c], zero);
        words[1][c] = _mm512_unpackhi_epi8(channel[c], zero);
    }
    __m512i sums[2][3];
    KAVEL_UNROLL
    for (int half = 0; half < 2; ++half) {
        const __m512i grey = _mm512_mulhi_epu16(
            _mm512_add_epi16(_mm512_add_epi16(words[half][0], words[half][1]), words[half][2]),
            a.third);
        // grey - scaled(grey) + scaled(v), in -512..767.
        const __m512i base = _mm512_sub_epi16(grey, Scaled(grey, a.weight));
        KAVEL_UNROLL
        for (int c = 0; c < 3; ++c)
            sums[half][c] = _mm512_add_epi16(base, Scaled(words[half][c], a.weight));
    }
    KAVEL_UNROLL
    for (int c = 0; c < 3; ++c)
        channel[c] = LookUpBytes(a.levels, _mm512_packus_epi16(sums[0][c], sums[1][c]));
}

// The adjustment 64 pixels at a time; returns the pixels done (a multiple of 64).
KAVEL_PERMUTE_TARGET int AdjustPixels(uint8_t* p, int pixels, const uint8_t* levels,
                                      int saturation) {
    const ChannelIndexes& x = PixelChannelIndexes();
    const WideAdjust adjust = WideAdjustOf(levels, saturation);
    int done = 0;
    for (; done + 64 <= pixels; done += 64) {
        uint8_t* q = p + 3 * done;
        const __m512i in[3] = {_mm512_loadu_si512(q), _mm512_loadu_si512(q + 64),
                               _mm512_loadu_si512(q + 128)};
        __m512i channel[3];
        SplitChannels(x, in, channel);
        AdjustChannels(adjust, channel);
        __m512i joined[3];
        JoinChannels(x, channel, joined);
        KAVEL_UNROLL
        for (int r = 0; r < 3; ++r) _mm512_storeu_si512(q + 64 * r, joined[r]);
    }
    return done;
}

// The same on a row of channels.
KAVEL_PERMUTE_TARGET int AdjustChannelRow(const ChannelRow& row, const uint8_t* levels,
                                          int saturation) {
    const WideAdjust adjust = WideAdjustOf(levels, saturation);
    int done = 0;
    for (; done + 64 <= row.Count; done += 64) {
        __m512i channel[3];
        KAVEL_UNROLL
        for (int c = 0; c < 3; ++c) channel[c] = _mm512_loadu_si512(row.Channel[c] + done);
        AdjustChannels(adjust, channel);
        KAVEL_UNROLL
        for (int c = 0; c < 3; ++c) _mm512_storeu_si512(row.Channel[c] + done, channel[c]);
    }
    return done;
}

#endif

}  // namespace

#if defined(KAVEL_BYTE_PERMUTES)

// The same 32 pixels at a time with AVX2 and 16 with SSE4.1, where the table takes 16 byte
// shuffles: one body for both.

#pragma GCC push_options
#pragma GCC target("avx2")

namespace effects::avx2 {

using namespace shuffles::avx2;

#include "editing/ColorShufflesBody.h"

}  // namespace effects::avx2

#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("sse4.1")

namespace effects::sse41 {

using namespace shuffles::sse41;

#include "editing/ColorShufflesBody.h"

}  // namespace effects::sse41

#pragma GCC pop_options

#endif

namespace {

// The blends of BlendPicture 16 bytes at a time, to the same bytes as its plain loops; each
// returns the bytes done (a multiple of 16). Every product and sum fits in 16 bits: the weights
// add up to 256, and a product of two bytes stays below 65536.
#if defined(KAVEL_SSE2)

int BlendBytes(uint8_t* f, const uint8_t* p, int bytes, int frameWeight, int weight) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i fw = _mm_set1_epi16(static_cast<int16_t>(frameWeight));
    const __m128i w = _mm_set1_epi16(static_cast<int16_t>(weight));
    int i = 0;
    for (; i + 16 <= bytes; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        auto half = [&](__m128i fa, __m128i pb) {
            return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(fa, fw), _mm_mullo_epi16(pb, w)),
                                  8);
        };
        const __m128i low = half(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
        const __m128i high = half(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(f + i), _mm_packus_epi16(low, high));
    }
    return i;
}

// x / 255 for the product x of two bytes, as (x + 1 + (x >> 8)) >> 8, which is exact there.
int MultiplyBytes(uint8_t* f, const uint8_t* p, int bytes) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi16(1);
    int i = 0;
    for (; i + 16 <= bytes; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        auto half = [&](__m128i fa, __m128i pb) {
            const __m128i x = _mm_mullo_epi16(fa, pb);
            return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8)), 8);
        };
        const __m128i low = half(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
        const __m128i high = half(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(f + i), _mm_packus_epi16(low, high));
    }
    return i;
}

#endif

// The loops of each set, narrowest first (see ActiveWideLoops); a null entry does nothing and
// leaves the row to the plain loops. Each returns the bytes or pixels it did.
struct EffectKernels {
    // Every byte through a table of 256.
    int (*lookUp)(uint8_t* p, int bytes, const uint8_t* table);
    // The colour adjustment of 24-bit pixels, and of a row of channels.
    int (*adjustPixels)(uint8_t* p, int pixels, const uint8_t* levels, int saturation);
    int (*adjustChannels)(const ChannelRow& row, const uint8_t* levels, int saturation);
    // The two blends of a picture.
    int (*blend)(uint8_t* f, const uint8_t* p, int bytes, int frameWeight, int weight);
    int (*multiply)(uint8_t* f, const uint8_t* p, int bytes);
};

const EffectKernels& ActiveEffectKernels() {
    static const EffectKernels table[] = {
        {nullptr, nullptr, nullptr, nullptr, nullptr},
#if defined(KAVEL_SSE2)
        {nullptr, nullptr, nullptr, BlendBytes, MultiplyBytes},
#endif
#if defined(KAVEL_BYTE_PERMUTES)
        {effects::sse41::LookUpRow, nullptr, effects::sse41::AdjustChannelRow, BlendBytes,
         MultiplyBytes},
        {effects::avx2::LookUpRow, nullptr, effects::avx2::AdjustChannelRow, BlendBytes,
         MultiplyBytes},
        {LookUpRow, AdjustPixels, AdjustChannelRow, BlendBytes, MultiplyBytes},
#endif
    };
    return table[static_cast<int>(ActiveWideLoops())];
}

}  // namespace

ColorEffects::ColorEffects(int brightness, int contrast, int saturation, float exposure) {
    if (ColorAdjustSet(brightness, contrast, saturation))
        SetColorAdjust(brightness, contrast, saturation);
    if (exposure != 0)
        SetExposure(exposure);
}

ColorEffects::ColorEffects(ColorEffects&&) noexcept = default;
ColorEffects::~ColorEffects() = default;

void ColorEffects::SetColorAdjust(int brightness, int contrast, int saturation) {
    brightness = std::clamp(brightness, 0, 512);
    saturation = std::clamp(saturation, 0, 512);
    adjust_ = std::make_unique<AdjustTables>();
    adjust_->saturation = saturation;
    adjustLevels_ = LevelTable(brightness, contrast);
    for (int v = 0; v < 256; ++v)
        adjust_->scaled[v] =
            static_cast<int32_t>((static_cast<uint32_t>(saturation) * (v + 1)) >> 8);
    FoldTables();
}

void ColorEffects::SetExposure(float exposure) {
    exposure_ = ExposureTable(exposure);
    hasExposure_ = true;
    FoldTables();
}

void ColorEffects::FoldTables() {
    if (!adjust_)
        return;
    // Exposure works on each channel alone after the adjustment, so it joins the last table.
    const std::array<uint8_t, 256> after = hasExposure_ ? exposure_ : IdentityTable();
    std::array<uint8_t, AdjustTables::Span> limitedLevels{};
    for (int v = 0; v < AdjustTables::Span; ++v)
        limitedLevels[v] = after[adjustLevels_[ClampByte(v - AdjustTables::Offset)]];
    AdjustTables& t = *adjust_;
    for (int v = 0; v < 256; ++v) t.levels[v] = after[adjustLevels_[v]];
    for (int grey = 0; grey < 256; ++grey) {
        const int base = grey - t.scaled[grey] + AdjustTables::Offset;
        uint8_t* row = t.byGrey.data() + grey * 256;
        for (int v = 0; v < 256; ++v) row[v] = limitedLevels[base + t.scaled[v]];
    }
}

void ColorEffects::Apply(Bitmap& bitmap, int firstRow, int endRow) const {
    firstRow = std::max(firstRow, 0);
    endRow = std::min(endRow, bitmap.Height());
    const int width = bitmap.Width();
    const EffectKernels& kernels = ActiveEffectKernels();
    if (adjust_) {
        const AdjustTables& t = *adjust_;
        for (int y = firstRow; y < endRow; ++y) {
            uint8_t* p = bitmap.Row(y);
            int x = 0;
            if (kernels.adjustPixels) {
                x = kernels.adjustPixels(p, width, t.levels.data(), t.saturation);
                p += 3 * x;
            }
            for (; x < width; ++x, p += 3) {
                const int b = p[0], g = p[1], r = p[2];
                const uint8_t* levels = t.byGrey.data() + (GreyOf(b + g + r) << 8);
                p[0] = levels[b];
                p[1] = levels[g];
                p[2] = levels[r];
            }
        }
    } else if (hasExposure_) {
        const int bytes = width * Bitmap::BytesPerPixel;
        for (int y = firstRow; y < endRow; ++y) {
            uint8_t* p = bitmap.Row(y);
            const int i = kernels.lookUp ? kernels.lookUp(p, bytes, exposure_.data()) : 0;
            for (int j = i; j < bytes; ++j) p[j] = exposure_[p[j]];
        }
    }
}

void ColorEffects::ApplyChannels(const ChannelRow& row) const {
    const EffectKernels& kernels = ActiveEffectKernels();
    if (adjust_) {
        const AdjustTables& t = *adjust_;
        int x =
            kernels.adjustChannels ? kernels.adjustChannels(row, t.levels.data(), t.saturation) : 0;
        uint8_t* blue = row.Channel[0];
        uint8_t* green = row.Channel[1];
        uint8_t* red = row.Channel[2];
        for (; x < row.Count; ++x) {
            const int b = blue[x], g = green[x], r = red[x];
            const uint8_t* levels = t.byGrey.data() + (GreyOf(b + g + r) << 8);
            blue[x] = levels[b];
            green[x] = levels[g];
            red[x] = levels[r];
        }
    } else if (hasExposure_) {
        for (uint8_t* p : row.Channel) {
            int i = kernels.lookUp ? kernels.lookUp(p, row.Count, exposure_.data()) : 0;
            for (; i < row.Count; ++i) p[i] = exposure_[p[i]];
        }
    }
}

void ApplyColorAdjust(Bitmap& bitmap, int brightness, int contrast, int saturation) {
    ColorEffects effects;
    effects.SetColorAdjust(brightness, contrast, saturation);
    effects.Apply(bitmap, 0, bitmap.Height());
}

void ApplyExposure(Bitmap& bitmap, float exposure) {
    ColorEffects effects;
    effects.SetExposure(exposure);
    effects.Apply(bitmap, 0, bitmap.Height());
}

void BlendPicture(Bitmap& frame, const Bitmap& picture, int x, int y, int style, int alpha,
                  const uint8_t* opacity) {
    if (frame.Empty() || picture.Empty())
        return;
    // 64-bit so that positions near the limits of int cannot overflow the edge sums.
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(int64_t{x} + picture.Width(), frame.Width());
    const int64_t bottom = std::min<int64_t>(int64_t{y} + picture.Height(), frame.Height());
    if (left >= right || top >= bottom)
        return;

    const int bytes = static_cast<int>(right - left) * Bitmap::BytesPerPixel;
    const int pictureLeft = static_cast<int>(left - x);
    const int pictureTop = static_cast<int>(top - y);
    const int rows = static_cast<int>(bottom - top);
    for (int row = 0; row < rows; ++row) {
        uint8_t* into = frame.Pixel(static_cast<int>(left), static_cast<int>(top) + row);
        const uint8_t* from = picture.Pixel(pictureLeft, pictureTop + row);
        if (opacity)
            BlendPictureBytes(
                into, from,
                opacity + static_cast<size_t>(pictureTop + row) * picture.Width() + pictureLeft,
                bytes, Bitmap::BytesPerPixel, style, alpha);
        else
            BlendPictureBytes(into, from, bytes, style, alpha);
    }
}

void BlendPictureBytes(uint8_t* f, const uint8_t* p, int count, int style, int alpha) {
    if (style == 1) {
        const int weight = std::clamp(alpha, 0, 255);
        const int frameWeight = 256 - weight;
        const auto blend = ActiveEffectKernels().blend;
        for (int i = blend ? blend(f, p, count, frameWeight, weight) : 0; i < count; ++i)
            f[i] = static_cast<uint8_t>((frameWeight * f[i] + weight * p[i]) >> 8);
    } else {
        const auto multiply = ActiveEffectKernels().multiply;
        for (int i = multiply ? multiply(f, p, count) : 0; i < count; ++i)
            f[i] = static_cast<uint8_t>(p[i] * f[i] / 255);
    }
}

void BlendPictureBytes(uint8_t* f, const uint8_t* p, const uint8_t* opacity, int count,
                       int bytesPerPixel, int style, int alpha) {
    if (style == 1) {
        const int weight = std::clamp(alpha, 0, 255);
        for (int i = 0; i < count; ++i) {
            const int w = (weight * opacity[i / bytesPerPixel] + 127) / 255;
            f[i] = static_cast<uint8_t>(((256 - w) * f[i] + w * p[i]) >> 8);
        }
    } else {
        // Multiplying by white changes nothing: a pixel is taken that much towards white as it
        // is transparent.
        for (int i = 0; i < count; ++i) {
            const int q = 255 - ((255 - p[i]) * opacity[i / bytesPerPixel] + 127) / 255;
            f[i] = static_cast<uint8_t>(q * f[i] / 255);
        }
    }
}

}  // namespace kavel
