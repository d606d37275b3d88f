/*
 * Moves 24-bit blue-green-red pixels into a ChannelRow's three planes and back, and sizes a
 * Bitmap's rows. SplitPixels and JoinPixels first hand the run to the kernel named in the
 * ActiveChannelKernels row for ActiveWideLoops. That kernel does whole blocks of 16 or 64 pixels
 * and returns how many it did, and a plain byte loop finishes the rest. The 512-bit kernels take
 * their permute indexes from PixelChannelIndexes, built once. Resize fixes the stride that Row and
 * Pixel step by.
 */
#include "engine/picture/Bitmap.h"

#include "engine/picture/BytePermutes.h"

#include <array>

namespace kavel {

namespace {

#if defined(KAVEL_BYTE_PERMUTES)

// 64 pixels at a time; each returns the pixels done (a multiple of 64).
KAVEL_PERMUTE_TARGET int SplitWide(const uint8_t* pixels, const ChannelRow& row, int first,
                                   int count) {
    const ChannelIndexes& indexes = PixelChannelIndexes();
    int done = 0;
    // Only whole blocks of 64 pixels (192 bytes in, 64 bytes per channel out) are done, so nothing
    // is read or written past count. For count 100 this returns 64 and the caller's loop does the
    // other 36.
    for (; done + 64 <= count; done += 64) {
        const uint8_t* p = pixels + 3 * done;
        const __m512i in[3] = {_mm512_loadu_si512(p), _mm512_loadu_si512(p + 64),
                               _mm512_loadu_si512(p + 128)};
        __m512i channels[3];
        SplitChannels(indexes, in, channels);
        KAVEL_UNROLL
        for (int c = 0; c < 3; ++c) _mm512_storeu_si512(row.Channel[c] + first + done, channels[c]);
    }
    return done;
}

KAVEL_PERMUTE_TARGET int JoinWide(const ChannelRow& row, int first, int count, uint8_t* pixels) {
    const ChannelIndexes& indexes = PixelChannelIndexes();
    int done = 0;
    for (; done + 64 <= count; done += 64) {
        __m512i channels[3];
        KAVEL_UNROLL
        for (int c = 0; c < 3; ++c) channels[c] = _mm512_loadu_si512(row.Channel[c] + first + done);
        __m512i out[3];
        // The reverse of SplitWide: 64 bytes from each channel become three 64-byte registers,
        // stored back to back as 192 bytes of pixels.
        JoinChannels(indexes, channels, out);
        KAVEL_UNROLL
        for (int r = 0; r < 3; ++r) _mm512_storeu_si512(pixels + 3 * done + 64 * r, out[r]);
    }
    return done;
}

// 16 pixels at a time with byte shuffles: each channel gathers its bytes from the three 16-byte
// parts of the pixels, the shuffles zeroing the places that belong to the other parts.
KAVEL_SSE41_TARGET int SplitShuffled(const uint8_t* pixels, const ChannelRow& row, int first,
                                     int count) {
    // Built once. For channel c, byte i of the result is pixel byte 3i + c, found in part (3i + c)
    // / 16; every other part gets index 0x80, which the shuffle turns into zero. Example: green (c
    // = 1) at i = 6 is byte 19, so part 1 holds index 3 and parts 0 and 2 hold 0x80.
    alignas(16) static const auto indexes = [] {
        std::array<std::array<std::array<uint8_t, 16>, 3>, 3> t{};  // [channel][part][byte]
        for (int c = 0; c < 3; ++c)
            for (int part = 0; part < 3; ++part)
                for (int i = 0; i < 16; ++i) {
                    const int at = 3 * i + c - 16 * part;
                    t[c][part][i] = at >= 0 && at < 16 ? static_cast<uint8_t>(at) : 0x80;
                }
        return t;
    }();
    int done = 0;
    for (; done + 16 <= count; done += 16) {
        const uint8_t* p = pixels + 3 * done;
        const __m128i in[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32))};
        KAVEL_UNROLL
        for (int c = 0; c < 3; ++c) {
            // Each output byte takes its value from exactly one part and zero from the other two,
            // so OR-ing the three shuffles assembles the channel.
            __m128i channel = _mm_setzero_si128();
            KAVEL_UNROLL
            for (int part = 0; part < 3; ++part)
                channel = _mm_or_si128(
                    channel,
                    _mm_shuffle_epi8(in[part], _mm_load_si128(reinterpret_cast<const __m128i*>(
                                                   indexes[c][part].data()))));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row.Channel[c] + first + done), channel);
        }
    }
    return done;
}

#endif

// The splitting and joining loops of each set of loops, narrowest first (see ActiveWideLoops);
// a null entry does no pixels. Only the wide loops join: with byte shuffles alone joining is no
// faster than the plain loop.
struct ChannelKernels {
    int (*split)(const uint8_t* pixels, const ChannelRow& row, int first, int count);
    int (*join)(const ChannelRow& row, int first, int count, uint8_t* pixels);
};

const ChannelKernels& ActiveChannelKernels() {
    // Indexed by the WideLoops value, so the rows follow the enum's order. Without
    // KAVEL_BYTE_PERMUTES only the portable row exists, and ActiveWideLoops can then return only
    // Portable.
    static const ChannelKernels table[] = {
        {nullptr, nullptr},
#if defined(KAVEL_SSE2)
        {nullptr, nullptr},
#endif
#if defined(KAVEL_BYTE_PERMUTES)
        {SplitShuffled, nullptr},
        {SplitShuffled, nullptr},
        {SplitWide, JoinWide},
#endif
    };
    return table[static_cast<int>(ActiveWideLoops())];
}

}  // namespace

void SplitPixels(const uint8_t* pixels, const ChannelRow& row, int first, int count) {
    const auto split = ActiveChannelKernels().split;
    // A null kernel does no pixels, which leaves all of them to the loop below.
    int done = split ? split(pixels, row, first, count) : 0;
    uint8_t* blue = row.Channel[0] + first;
    uint8_t* green = row.Channel[1] + first;
    uint8_t* red = row.Channel[2] + first;
    // Picks up where the kernel stopped: with SplitShuffled and count 100 the kernel does 96 and
    // this loop does 4.
    for (; done < count; ++done) {
        const uint8_t* p = pixels + 3 * done;
        blue[done] = p[0];
        green[done] = p[1];
        red[done] = p[2];
    }
}

void JoinPixels(const ChannelRow& row, int first, int count, uint8_t* pixels) {
    const auto join = ActiveChannelKernels().join;
    // Only the BytePermutes row has a join kernel, so for the narrower rows this loop writes every
    // pixel.
    int done = join ? join(row, first, count, pixels) : 0;
    const uint8_t* blue = row.Channel[0] + first;
    const uint8_t* green = row.Channel[1] + first;
    const uint8_t* red = row.Channel[2] + first;
    for (; done < count; ++done) {
        uint8_t* p = pixels + 3 * done;
        p[0] = blue[done];
        p[1] = green[done];
        p[2] = red[done];
    }
}

void Bitmap::Resize(int width, int height) {
    // A zero or negative side empties the bitmap rather than failing, so Empty holds afterwards.
    if (width <= 0 || height <= 0) {
        width_ = height_ = stride_ = 0;
        pixels_.clear();
        return;
    }
    // The same size keeps the buffer and its pixels untouched.
    if (width == width_ && height == height_) {
        return;
    }
    width_ = width;
    height_ = height;
    // Rows 32-byte aligned, which the scaler's vector code and image wrappers both like.
    stride_ = (width * BytesPerPixel + 31) & ~31;
    // Width 100 needs 300 bytes per row, giving a stride of 320. Resize keeps old bytes where they
    // were and zero-fills only the added ones, so after a change of stride the old rows no longer
    // line up with the new ones.
    pixels_.resize(static_cast<size_t>(stride_) * height);
}

}  // namespace kavel
