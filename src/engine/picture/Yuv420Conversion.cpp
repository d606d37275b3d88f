/*
 * Converts between 8-bit 4:2:0 planar frames and rows of 24-bit pixels (blue, green, red bytes) or
 * separate channel rows, in fixed point with 13 fraction bits. The constructor derives the to-RGB
 * weights from the scaler's coefficients and the from-RGB weights by inverting the same matrix.
 * Every row method first lets the kernel chosen by ActiveKernels do a leading stretch, which
 * returns how many pixels it did, and then finishes from that count with the per-pixel functions
 * below, which compute the same sums. Chroma for pixel (x, y) sits at column x >> 1 of chroma row
 * y >> 1.
 */
#include "engine/picture/Yuv420Conversion.h"

#include "engine/picture/Yuv420Kernels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

extern "C" {
#include <libavutil/frame.h>
}

namespace kavel {

namespace yuv420 {

#if defined(KAVEL_BYTE_PERMUTES)

namespace {

// The wide loops leave a row's last stretch of under 64 pixels to the SSE2 loops.
int ToRgbWideThenSse2(const ToRgb& w, const uint8_t* luma, const uint8_t* cb, const uint8_t* cr,
                      uint8_t* out, int width) {
    // ToRgbWide does whole 64-pixel steps, so done is even and done / 2 lands on the matching
    // chroma sample. The SSE2 loop may leave a tail, and the caller's plain loop picks that up
    // from the summed count.
    const int done = ToRgbWide(w, luma, cb, cr, out, width);
    return done +
           ToRgbSse2(w, luma + done, cb + done / 2, cr + done / 2, out + 3 * done, width - done);
}

// A null lumaBottom is passed on as null rather than offset, so the later loops still skip the
// bottom luma row.
int FromRgbWideThenSse2(const FromRgb& w, const uint8_t* top, const uint8_t* bottom,
                        uint8_t* lumaTop, uint8_t* lumaBottom, uint8_t* cb, uint8_t* cr,
                        int width) {
    const int done = FromRgbWide(w, top, bottom, lumaTop, lumaBottom, cb, cr, width);
    return done + FromRgbSse2(w, top + 3 * done, bottom + 3 * done, lumaTop + done,
                              lumaBottom ? lumaBottom + done : nullptr, cb + done / 2,
                              cr + done / 2, width - done);
}

}  // namespace

#endif

// The table is built once. Its first row is all null, so a build without vector loops converts
// through the plain loops alone.
const Kernels& ActiveKernels() {
    // One row per WideLoops value, narrowest first; a build has the rows of the loops it holds,
    // and ActiveWideLoops never names one beyond them.
    static const Kernels table[] = {
        {nullptr, nullptr, nullptr, nullptr},
#if defined(KAVEL_SSE2)
        {ToRgbSse2, FromRgbSse2, nullptr, nullptr},
#endif
#if defined(KAVEL_BYTE_PERMUTES)
        {ToRgbSse2, FromRgbSse2, ToChannelsSse41, FromChannelsSse41},
        {ToRgbSse2, FromRgbSse2, ToChannelsAvx2, FromChannelsAvx2},
        {ToRgbWideThenSse2, FromRgbWideThenSse2, ToChannelsWide, FromChannelsWide},
#endif
    };
    return table[static_cast<int>(ActiveWideLoops())];
}

}  // namespace yuv420

namespace {

using namespace yuv420;

// The scaler's matrices hold the limited range's chroma gain of 255/224.
constexpr double ChromaGain = 255.0 / 224.0;
// Limited-range luma spans 219 levels (16..235), so it is stretched by 255/219 on the way to RGB.
constexpr double LumaGain = 255.0 / 219.0;

// Rounds value to 1/8192 units; for example 1.0 gives 8192 and 255/219 (about 1.1644) gives 9539.
int16_t Fixed(double value) {
    return static_cast<int16_t>(std::lround(value * (1 << FractionBits)));
}

uint8_t ClipByte(int32_t value) {
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

// The offset is computed as ptrdiff_t, so row times linesize is done at pointer width rather than
// in int.
const uint8_t* PlaneRow(const AVFrame& frame, int plane, int row) {
    return frame.data[plane] + static_cast<ptrdiff_t>(row) * frame.linesize[plane];
}

uint8_t* PlaneRow(AVFrame& frame, int plane, int row) {
    return frame.data[plane] + static_cast<ptrdiff_t>(row) * frame.linesize[plane];
}

// One pixel each way; the vector loops compute exactly these sums.
void PixelToRgb(const Yuv420Conversion::ToRgb& w, int y, int u, int v, uint8_t* out) {
    // Half rounds the final shift to nearest. For example, at full range y = 255 and u = v = 128
    // give level 8192·255 + 4096, and after the shift 255 on every channel.
    const int32_t level = w.luma * (y - w.lumaOffset) + Half;
    u -= 128;
    v -= 128;
    // Byte 0 is blue, 1 green and 2 red; the stored green weights are already negated, so every
    // term is added.
    out[0] = ClipByte((level + w.blueFromCb * u) >> FractionBits);
    out[1] = ClipByte((level + w.greenFromCb * u + w.greenFromCr * v) >> FractionBits);
    out[2] = ClipByte((level + w.redFromCr * v) >> FractionBits);
}

// The offset is added after the shift and before the clip. For limited-range white, the weights
// sum to 7035, and 7035·255 + 4096 shifted by 13 gives 219, plus 16 gives 235.
uint8_t LumaOf(const Yuv420Conversion::FromRgb& w, const uint8_t* p) {
    return ClipByte(
        ((w.lumaBlue * p[0] + w.lumaGreen * p[1] + w.lumaRed * p[2] + Half) >> FractionBits) +
        w.lumaOffset);
}

// The sums come from four pixels, so ChromaShift drops two more bits than FractionBits; adding 128
// centres the result in 0..255.
uint8_t ChromaOf(int16_t blue, int16_t green, int16_t red, int32_t sumBlue, int32_t sumGreen,
                 int32_t sumRed) {
    return ClipByte(
        ((blue * sumBlue + green * sumGreen + red * sumRed + ChromaHalf) >> ChromaShift) + 128);
}

}  // namespace

// The coefficients are kept as given so that Matches can compare later requests without
// recomputing the weights.
Yuv420Conversion::Yuv420Conversion(bool fullRange, const int* coefficients)
    : fullRange_(fullRange) {
    std::copy(coefficients, coefficients + 4, coefficients_.begin());
    constexpr double One = 65536.0;
    // The coefficients already carry the limited range's chroma gain; at full range that gain is
    // divided back out.
    const double chromaScale = fullRange ? 1.0 / ChromaGain : 1.0;
    to_.luma = Fixed(fullRange ? 1.0 : LumaGain);
    to_.lumaOffset = fullRange ? 0 : 16;
    to_.redFromCr = Fixed(coefficients[0] / One * chromaScale);
    to_.blueFromCb = Fixed(coefficients[1] / One * chromaScale);
    // The green terms are stored negated so that PixelToRgb only adds.
    to_.greenFromCb = static_cast<int16_t>(-Fixed(coefficients[2] / One * chromaScale));
    to_.greenFromCr = static_cast<int16_t>(-Fixed(coefficients[3] / One * chromaScale));

    // The forward matrix is the inverse of the same one: the weights of red and blue follow
    // from how much of Cr and Cb they take back.
    const double kr = 1.0 - coefficients[0] / One / ChromaGain / 2.0;
    // The inverse matrix gives blue = Y + 2(1 - kb)·Cb, and red the same with kr; the coefficients
    // hold those factors times ChromaGain in 1/65536, so kb and kr follow from them.
    const double kb = 1.0 - coefficients[1] / One / ChromaGain / 2.0;
    // The three luma weights sum to one.
    const double kg = 1.0 - kr - kb;
    const double lumaScale = fullRange ? 1.0 : 1.0 / LumaGain;
    const double chromaOut = fullRange ? 1.0 : 1.0 / ChromaGain;
    from_.lumaRed = Fixed(kr * lumaScale);
    from_.lumaBlue = Fixed(kb * lumaScale);
    // The weights add up to exactly the gain, so white stays inside the range after rounding.
    from_.lumaGreen = static_cast<int16_t>(Fixed(lumaScale) - from_.lumaRed - from_.lumaBlue);
    // Limited-range luma is shifted up to start at 16.
    from_.lumaOffset = fullRange ? 0 : 16;
    // A grey block has no colour: each chroma row of weights adds up to zero.
    from_.cbRed = static_cast<int16_t>(-Fixed(chromaOut * kr / (2.0 * (1.0 - kb))));
    from_.cbGreen = static_cast<int16_t>(-Fixed(chromaOut * kg / (2.0 * (1.0 - kb))));
    from_.cbBlue = static_cast<int16_t>(-(from_.cbRed + from_.cbGreen));
    from_.crGreen = static_cast<int16_t>(-Fixed(chromaOut * kg / (2.0 * (1.0 - kr))));
    from_.crBlue = static_cast<int16_t>(-Fixed(chromaOut * kb / (2.0 * (1.0 - kr))));
    from_.crRed = static_cast<int16_t>(-(from_.crGreen + from_.crBlue));
}

// Reads exactly four ints from coefficients, which must point to at least that many.
bool Yuv420Conversion::Matches(bool fullRange, const int* coefficients) const {
    return fullRange == fullRange_ &&
           std::equal(coefficients_.begin(), coefficients_.end(), coefficients);
}

void Yuv420Conversion::ToBitmapRow(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr,
                                   uint8_t* out, int first, int width) const {
    // first is where the vector loops stopped; the plain loop indexes from the row's start, so it
    // takes full-row pointers.
    for (int x = first; x < width; ++x)
        PixelToRgb(to_, luma[x], cb[x >> 1], cr[x >> 1], out + 3 * x);
}

void Yuv420Conversion::FromBitmapRowPair(const uint8_t* top, const uint8_t* bottom,
                                         uint8_t* lumaTop, uint8_t* lumaBottom, uint8_t* cb,
                                         uint8_t* cr, int first, int width) const {
    // A last column without a partner counts twice: the block average stays its own.
    for (int x = first; x < width; x += 2) {
        // next is the byte offset of the right-hand partner, or 0 for an odd last column. For a
        // width of 5 at x = 4, the block sum is 2·a + 2·b, which still averages to a's and b's own
        // colour.
        const int next = x + 1 < width ? 3 : 0;
        const uint8_t* a = top + 3 * x;
        const uint8_t* b = bottom + 3 * x;
        lumaTop[x] = LumaOf(from_, a);
        if (next)
            lumaTop[x + 1] = LumaOf(from_, a + next);
        // A null lumaBottom marks an unpaired last row; the callers then pass top again as bottom,
        // so that row counts twice in the chroma sums.
        if (lumaBottom) {
            lumaBottom[x] = LumaOf(from_, b);
            if (next)
                lumaBottom[x + 1] = LumaOf(from_, b + next);
        }
        // Each sum is at most 4·255 = 1020.
        const int32_t blue = a[0] + a[next] + b[0] + b[next];
        const int32_t green = a[1] + a[next + 1] + b[1] + b[next + 1];
        const int32_t red = a[2] + a[next + 2] + b[2] + b[next + 2];
        cb[x >> 1] = ChromaOf(from_.cbBlue, from_.cbGreen, from_.cbRed, blue, green, red);
        cr[x >> 1] = ChromaOf(from_.crBlue, from_.crGreen, from_.crRed, blue, green, red);
    }
}

// Always the full width, starting from column 0.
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

// The kernel may do a leading part of both rows. The rest goes through ToBitmapRow into a 64-pixel
// stack buffer and is then split into the three channels, so each stretch reuses that buffer.
void Yuv420Conversion::ToChannelRows(const AVFrame& frame, int row, const ChannelRow& top,
                                     const ChannelRow* bottom) const {
    const uint8_t* lumaTop = PlaneRow(frame, 0, row);
    const uint8_t* lumaBottom = bottom ? PlaneRow(frame, 0, row + 1) : nullptr;
    const uint8_t* cb = PlaneRow(frame, 1, row >> 1);
    const uint8_t* cr = PlaneRow(frame, 2, row >> 1);
    const Kernels& kernels = ActiveKernels();
    const int done =
        kernels.toChannels ? kernels.toChannels(to_, lumaTop, lumaBottom, cb, cr, top, bottom) : 0;
    // The rest through the pixel loop, a short stretch at a time.
    constexpr int Stretch = 64;
    uint8_t pixels[3 * Stretch];
    for (int r = 0; r < (bottom ? 2 : 1); ++r) {
        const ChannelRow& out = r ? *bottom : top;
        const uint8_t* luma = r ? lumaBottom : lumaTop;
        // Each stretch starts at column x, so its chroma pointers move by x / 2.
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
    // With no bottom row, the top row also stands in as the lower row, so its pixels count twice
    // in each block, as in FromBitmapWith.
    const ChannelRow& lower = bottom ? *bottom : top;
    uint8_t* lumaTop = PlaneRow(frame, 0, row);
    uint8_t* lumaBottom = bottom ? PlaneRow(frame, 0, row + 1) : nullptr;
    uint8_t* cb = PlaneRow(frame, 1, row >> 1);
    uint8_t* cr = PlaneRow(frame, 2, row >> 1);
    const Kernels& kernels = ActiveKernels();
    const int done = kernels.fromChannels
                         ? kernels.fromChannels(from_, top, lower, lumaTop, lumaBottom, cb, cr)
                         : 0;
    // Stretches of an even length, so that no block is split between two of them.
    constexpr int Stretch = 64;
    uint8_t upper[3 * Stretch];
    uint8_t under[3 * Stretch];
    // The column count is taken from top; lower must hold at least as many columns.
    for (int x = done; x < top.Count; x += Stretch) {
        const int count = std::min(Stretch, top.Count - x);
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < 3; ++c) {
                upper[3 * i + c] = top.Channel[c][x + i];
                under[3 * i + c] = lower.Channel[c][x + i];
            }
        // The buffers hold pixels from column x onward, so the plane pointers are offset to match
        // and the row pair starts at 0.
        FromBitmapRowPair(upper, under, lumaTop + x, lumaBottom ? lumaBottom + x : nullptr,
                          cb + x / 2, cr + x / 2, 0, count);
    }
}

void Yuv420Conversion::ToBitmapWith(bool vector, const AVFrame& frame, Bitmap& bitmap, int firstRow,
                                    int endRow, int firstColumn, int endColumn) const {
    // An empty or reversed column range writes nothing.
    if (firstColumn >= endColumn)
        return;
    // With vector false the kernel is null, and every pixel goes through the plain loop.
    const auto toRgb = vector ? ActiveKernels().toRgb : nullptr;
    for (int y = firstRow; y < endRow; ++y) {
        const uint8_t* luma = PlaneRow(frame, 0, y);
        const uint8_t* cb = PlaneRow(frame, 1, y >> 1);
        const uint8_t* cr = PlaneRow(frame, 2, y >> 1);
        uint8_t* out = bitmap.Row(y);
        // The kernel gets pointers already moved to firstColumn and returns a count relative to
        // them, so it is added to done.
        int done = firstColumn;
        if (toRgb)
            done += toRgb(to_, luma + done, cb + done / 2, cr + done / 2, out + 3 * done,
                          endColumn - done);
        ToBitmapRow(luma, cb, cr, out, done, endColumn);
    }
}

// Steps two rows at a time so that each chroma row is written once from its whole block.
void Yuv420Conversion::FromBitmapWith(bool vector, const Bitmap& bitmap, AVFrame& frame,
                                      int firstRow, int endRow, int firstColumn,
                                      int endColumn) const {
    if (firstColumn >= endColumn)
        return;
    const auto fromRgb = vector ? ActiveKernels().fromRgb : nullptr;
    for (int y = firstRow; y < endRow; y += 2) {
        // A last row without a partner counts twice, as a last column does.
        const bool pair = y + 1 < endRow;
        const uint8_t* top = bitmap.Row(y);
        // The unpaired last row is used as its own partner, so the block sums still hold four
        // pixels.
        const uint8_t* bottom = pair ? bitmap.Row(y + 1) : top;
        uint8_t* lumaTop = PlaneRow(frame, 0, y);
        uint8_t* lumaBottom = pair ? PlaneRow(frame, 0, y + 1) : nullptr;
        uint8_t* cb = PlaneRow(frame, 1, y >> 1);
        uint8_t* cr = PlaneRow(frame, 2, y >> 1);
        int done = firstColumn;
        if (fromRgb)
            done += fromRgb(from_, top + 3 * done, bottom + 3 * done, lumaTop + done,
                            lumaBottom ? lumaBottom + done : nullptr, cb + done / 2, cr + done / 2,
                            endColumn - done);
        // Finishes the columns from done up to endColumn, writing the luma of both rows and the
        // chroma of their blocks.
        FromBitmapRowPair(top, bottom, lumaTop, lumaBottom, cb, cr, done, endColumn);
    }
}

}  // namespace kavel
