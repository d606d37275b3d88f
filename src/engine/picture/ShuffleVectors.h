#pragma once

// The operations of 128-bit (SSE4.1) and 256-bit (AVX2) registers that the loops written once
// for both widths use, each set in a namespace of its own and compiled for its instruction set.
// A loop's body is included into a namespace that uses one of them, between the same target
// pragmas (see Yuv420Shuffles.cpp). With 256-bit registers most operations work on each 128-bit
// lane alone, so a loop's lanes each do what a 128-bit register does.

#include "engine/picture/BytePermutes.h"

#include <cstdint>

#if defined(KAVEL_BYTE_PERMUTES)

#pragma GCC push_options
#pragma GCC target("avx2")

namespace kavel::shuffles::avx2 {

using V = __m256i;
constexpr int Step = 32;

inline V Zero() {
    return _mm256_setzero_si256();
}
inline V Set16(int16_t value) {
    return _mm256_set1_epi16(value);
}
inline V PairWeights(int16_t a, int16_t b) {
    return _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(a)) |
                             (static_cast<int32_t>(b) << 16));
}
inline V LoadBytes(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline void StoreBytes(uint8_t* p, V v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}
inline V LoadChroma(const uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
inline void StoreChroma(uint8_t* p, V levels) {
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(p),
        _mm_packus_epi16(_mm256_castsi256_si128(levels), _mm256_extracti128_si256(levels, 1)));
}
inline V Add16(V a, V b) {
    return _mm256_add_epi16(a, b);
}
inline V Sub16(V a, V b) {
    return _mm256_sub_epi16(a, b);
}
inline V Add32(V a, V b) {
    return _mm256_add_epi32(a, b);
}
inline V Madd(V a, V b) {
    return _mm256_madd_epi16(a, b);
}
inline V UnpackLo8(V a, V b) {
    return _mm256_unpacklo_epi8(a, b);
}
inline V UnpackHi8(V a, V b) {
    return _mm256_unpackhi_epi8(a, b);
}
inline V UnpackLo16(V a, V b) {
    return _mm256_unpacklo_epi16(a, b);
}
inline V UnpackHi16(V a, V b) {
    return _mm256_unpackhi_epi16(a, b);
}
inline V UnpackLo32(V a, V b) {
    return _mm256_unpacklo_epi32(a, b);
}
inline V UnpackHi32(V a, V b) {
    return _mm256_unpackhi_epi32(a, b);
}
inline V PackS32(V a, V b) {
    return _mm256_packs_epi32(a, b);
}
inline V PackU16(V a, V b) {
    return _mm256_packus_epi16(a, b);
}
template <int N>
inline V ShiftRight32(V a) {
    return _mm256_srai_epi32(a, N);
}
inline V ShiftRightHalf32(V a) {
    return _mm256_srli_epi32(a, 16);
}
inline V ShiftLeftHalf32(V a) {
    return _mm256_slli_epi32(a, 16);
}
inline V BlendOdd16(V a, V b) {
    return _mm256_blend_epi16(a, b, 0xAA);
}
inline V Set8(int8_t value) {
    return _mm256_set1_epi8(value);
}
inline V Or(V a, V b) {
    return _mm256_or_si256(a, b);
}
inline V And(V a, V b) {
    return _mm256_and_si256(a, b);
}
inline V Xor(V a, V b) {
    return _mm256_xor_si256(a, b);
}
inline V MulHigh16(V a, V b) {
    return _mm256_mulhi_epu16(a, b);
}
template <int N>
inline V ShiftLeft16(V a) {
    return _mm256_slli_epi16(a, N);
}
// Bytes of a by the low four bits of each index in its own 128-bit lane; zero where the index's
// top bit is set.
inline V ShuffleBytes(V a, V index) {
    return _mm256_shuffle_epi8(a, index);
}
// Bytes of b where the top bit of the selector's byte is set, else of a.
inline V SelectByTopBit(V a, V b, V selector) {
    return _mm256_blendv_epi8(a, b, selector);
}
// Sixteen bytes in every 128-bit lane.
inline V LoadRow16(const uint8_t* p) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
inline V Add8(V a, V b) {
    return _mm256_add_epi8(a, b);
}
inline V Sub8(V a, V b) {
    return _mm256_sub_epi8(a, b);
}
// The first byte of a, as 0..255.
inline int FirstByte(V a) {
    return _mm_cvtsi128_si32(_mm256_castsi256_si128(a)) & 0xFF;
}
// True when every byte of a is below 64.
inline bool AllBelow64(V a) {
    return _mm256_testz_si256(a, Set8(static_cast<int8_t>(0xC0))) != 0;
}

}  // namespace kavel::shuffles::avx2

#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("sse4.1")

namespace kavel::shuffles::sse41 {

using V = __m128i;
constexpr int Step = 16;

inline V Zero() {
    return _mm_setzero_si128();
}
inline V Set16(int16_t value) {
    return _mm_set1_epi16(value);
}
inline V PairWeights(int16_t a, int16_t b) {
    return _mm_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(a)) |
                          (static_cast<int32_t>(b) << 16));
}
inline V LoadBytes(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void StoreBytes(uint8_t* p, V v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
inline V LoadChroma(const uint8_t* p) {
    return _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}
inline void StoreChroma(uint8_t* p, V levels) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(levels, levels));
}
inline V Add16(V a, V b) {
    return _mm_add_epi16(a, b);
}
inline V Sub16(V a, V b) {
    return _mm_sub_epi16(a, b);
}
inline V Add32(V a, V b) {
    return _mm_add_epi32(a, b);
}
inline V Madd(V a, V b) {
    return _mm_madd_epi16(a, b);
}
inline V UnpackLo8(V a, V b) {
    return _mm_unpacklo_epi8(a, b);
}
inline V UnpackHi8(V a, V b) {
    return _mm_unpackhi_epi8(a, b);
}
inline V UnpackLo16(V a, V b) {
    return _mm_unpacklo_epi16(a, b);
}
inline V UnpackHi16(V a, V b) {
    return _mm_unpackhi_epi16(a, b);
}
inline V UnpackLo32(V a, V b) {
    return _mm_unpacklo_epi32(a, b);
}
inline V UnpackHi32(V a, V b) {
    return _mm_unpackhi_epi32(a, b);
}
inline V PackS32(V a, V b) {
    return _mm_packs_epi32(a, b);
}
inline V PackU16(V a, V b) {
    return _mm_packus_epi16(a, b);
}
template <int N>
inline V ShiftRight32(V a) {
    return _mm_srai_epi32(a, N);
}
inline V ShiftRightHalf32(V a) {
    return _mm_srli_epi32(a, 16);
}
inline V ShiftLeftHalf32(V a) {
    return _mm_slli_epi32(a, 16);
}
inline V BlendOdd16(V a, V b) {
    return _mm_blend_epi16(a, b, 0xAA);
}
inline V Set8(int8_t value) {
    return _mm_set1_epi8(value);
}
inline V Or(V a, V b) {
    return _mm_or_si128(a, b);
}
inline V And(V a, V b) {
    return _mm_and_si128(a, b);
}
inline V Xor(V a, V b) {
    return _mm_xor_si128(a, b);
}
inline V MulHigh16(V a, V b) {
    return _mm_mulhi_epu16(a, b);
}
template <int N>
inline V ShiftLeft16(V a) {
    return _mm_slli_epi16(a, N);
}
// Bytes of a by the low four bits of each index ; zero where the index's
// top bit is set.
inline V ShuffleBytes(V a, V index) {
    return _mm_shuffle_epi8(a, index);
}
// Bytes of b where the top bit of the selector's byte is set, else of a.
inline V SelectByTopBit(V a, V b, V selector) {
    return _mm_blendv_epi8(a, b, selector);
}
inline V LoadRow16(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline V Add8(V a, V b) {
    return _mm_add_epi8(a, b);
}
inline V Sub8(V a, V b) {
    return _mm_sub_epi8(a, b);
}
inline int FirstByte(V a) {
    return _mm_cvtsi128_si32(a) & 0xFF;
}
inline bool AllBelow64(V a) {
    return _mm_testz_si128(a, Set8(static_cast<int8_t>(0xC0))) != 0;
}

}  // namespace kavel::shuffles::sse41

#pragma GCC pop_options

#endif
