#pragma once

// What the x86 versions of the kernels share. Only included where __SSE2__ is defined (all
// of x86-64): SSE2 is the build's baseline there, and functions that use a later
// instruction set are marked for it (KERNEL_SSSE3, KERNEL_AVX2) and called only through
// the table of a level the CPU has, the rest of the program staying plain x86-64.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "renderer/kernels/Pixels.h"

#define KERNEL_SSSE3 __attribute__((target("ssse3")))
#define KERNEL_AVX2 __attribute__((target("avx2")))

namespace kernels {
namespace x86 {

// Eight pixels' 24 bytes: bytes 0-15 in `first`, bytes 16-23 in the low half of `last`.
struct Bytes24 {
    __m128i first, last;
};

// Four 32-bit lanes whose highest byte is 0, as 12 packed bytes (the highest 4 are 0).
inline __m128i PackFour(__m128i lanes) {
    const __m128i low32 = _mm_set_epi32(0, -1, 0, -1);
    // Each 64-bit half: its first pixel in bytes 0-2, its second in bytes 3-5.
    const __m128i pairs = _mm_or_si128(_mm_and_si128(lanes, low32),
                                       _mm_srli_epi64(_mm_andnot_si128(low32, lanes), 8));
    const __m128i secondPair = _mm_unpackhi_epi64(_mm_setzero_si128(), pairs);
    return _mm_or_si128(_mm_move_epi64(pairs), _mm_srli_si128(secondPair, 2));
}

// Pixels 0-3 (`low`) and 4-7 (`high`), one per 32-bit lane, as 24 packed bytes.
inline Bytes24 PackEight(__m128i low, __m128i high) {
    const __m128i a = PackFour(low);
    const __m128i b = PackFour(high);
    return {_mm_or_si128(a, _mm_slli_si128(b, 12)), _mm_srli_si128(b, 4)};
}

// The bytes of eight 5-5-5 pixels, as StorePixel writes them.
inline Bytes24 ColourBytes(__m128i pixels) {
    const __m128i low5 = _mm_set1_epi16(0xF8);
    const __m128i red = _mm_and_si128(_mm_srli_epi16(pixels, 7), low5);
    const __m128i green = _mm_and_si128(_mm_slli_epi16(pixels, 6), _mm_slli_epi16(low5, 8));
    const __m128i blue = _mm_and_si128(_mm_slli_epi16(pixels, 3), low5);
    const __m128i redGreen = _mm_or_si128(red, green);
    return PackEight(_mm_unpacklo_epi16(redGreen, blue), _mm_unpackhi_epi16(redGreen, blue));
}

// Eight opaque pixels from src on to out, in two stores.
struct StoreEight {
    void operator()(const uint8_t* src, uint8_t* out) const {
        const Bytes24 colours = ColourBytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), colours.first);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), colours.last);
    }
};

// The n opaque pixels of a run (n at least N) from src on to out, N at a time by
// store(src, out); a run whose length is not a multiple of N ends with a group that
// overlaps the one before (the same bytes again).
template <int N, class Store>
__attribute__((always_inline)) inline void RunInGroups(const uint8_t* src, int n, uint8_t* out,
                                                       Store store) {
    int k = 0;
    for (; k + N <= n; k += N) {
        store(src + 2 * k, out + 3 * k);
    }
    if (k < n) {
        store(src + 2 * (n - N), out + 3 * (n - N));
    }
}

// The n opaque pixels of a run from src on to out, eight at a time; one narrower than
// eight goes pixel by pixel.
struct EightPixelRuns {
    void operator()(const uint8_t* src, int n, uint8_t* out) const {
        if (n < 8) {
            RunScalar(src, n, out);
            return;
        }
        RunInGroups<8>(src, n, out, StoreEight());
    }
};

// Eight pixels, one a 32-bit lane with red in its lowest byte (pixels 0..3 in the low half,
// 4..7 in the high one), stored as 24 bytes of red, green, blue from p on, in two stores:
// the first three bytes of each half's four lanes packed, then the halves joined.
KERNEL_AVX2 inline void StorePacked24(__m256i pixels, uint8_t* p) {
    const __m256i rgb = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0,
                                         1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i joined = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
    const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(pixels, rgb), joined);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(packed));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), _mm256_extracti128_si256(packed, 1));
}

}  // namespace x86
}  // namespace kernels
