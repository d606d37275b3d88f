// The conversion between the planes and rows of channels on processors with byte shuffles but
// without byte permutes: one body (Yuv420ShufflesBody.h) compiled for AVX2, 32 pixels at a
// time, and for SSE4.1, 16 at a time.

#include "engine/picture/Yuv420Kernels.h"

#if defined(KAVEL_BYTE_PERMUTES)

#include "engine/picture/ShuffleVectors.h"

#pragma GCC push_options
#pragma GCC target("avx2")

namespace kavel::yuv420::avx2 {

using namespace shuffles::avx2;

#include "engine/picture/Yuv420ShufflesBody.h"

}  // namespace kavel::yuv420::avx2

#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("sse4.1")

namespace kavel::yuv420::sse41 {

using namespace shuffles::sse41;

#include "engine/picture/Yuv420ShufflesBody.h"

}  // namespace kavel::yuv420::sse41

#pragma GCC pop_options

namespace kavel::yuv420 {

// Forwards to the AVX2 build of the shared body and returns how many pixels it converted: the
// largest multiple of its 32-pixel step not above top.Count. For example, a count of 70 gives 64
// and leaves the last 6 untouched. With a null bottom, only lumaTop is read and only top is
// written.
KAVEL_AVX2_TARGET int ToChannelsAvx2(const ToRgb& w, const uint8_t* lumaTop,
                                     const uint8_t* lumaBottom, const uint8_t* cb,
                                     const uint8_t* cr, const ChannelRow& top,
                                     const ChannelRow* bottom) {
    return avx2::ToChannels(w, lumaTop, lumaBottom, cb, cr, top, bottom);
}

// Always reads both channel rows for the chroma sums, even when lumaBottom is null; in that case
// only the top luma row is stored. The result counts pixels done in the same way.
KAVEL_AVX2_TARGET int FromChannelsAvx2(const FromRgb& w, const ChannelRow& top,
                                       const ChannelRow& bottom, uint8_t* lumaTop,
                                       uint8_t* lumaBottom, uint8_t* cb, uint8_t* cr) {
    return avx2::FromChannels(w, top, bottom, lumaTop, lumaBottom, cb, cr);
}

// The same forwarding to the 16-pixel SSE4.1 build, so a count of 70 still gives 64.
KAVEL_SSE41_TARGET int ToChannelsSse41(const ToRgb& w, const uint8_t* lumaTop,
                                       const uint8_t* lumaBottom, const uint8_t* cb,
                                       const uint8_t* cr, const ChannelRow& top,
                                       const ChannelRow* bottom) {
    return sse41::ToChannels(w, lumaTop, lumaBottom, cb, cr, top, bottom);
}

// The SSE4.1 counterpart of FromChannelsAvx2, with the same rule for a null lumaBottom.
KAVEL_SSE41_TARGET int FromChannelsSse41(const FromRgb& w, const ChannelRow& top,
                                         const ChannelRow& bottom, uint8_t* lumaTop,
                                         uint8_t* lumaBottom, uint8_t* cb, uint8_t* cr) {
    return sse41::FromChannels(w, top, bottom, lumaTop, lumaBottom, cb, cr);
}

}  // namespace kavel::yuv420

#endif
