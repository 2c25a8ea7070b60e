#pragma once

// Helpers for code compiled for AVX2 alone, the rest of the program staying plain x86-64:
// such code is called only where the CPU has AVX2 (CpuHasAvx2).
#if defined(__SSE2__)
#include <immintrin.h>

#include <cstdint>

#define AVX2_CODE __attribute__((target("avx2")))

inline bool CpuHasAvx2() {
    return __builtin_cpu_supports("avx2");
}

// Eight pixels, one a 32-bit lane with red in its lowest byte (pixels 0..3 in the low half,
// 4..7 in the high one), stored as 24 bytes of red, green, blue from p on, in two stores:
// the first three bytes of each half's four lanes packed, then the halves joined.
AVX2_CODE inline void StorePacked24(__m256i pixels, uint8_t* p) {
    const __m256i rgb = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0,
                                         1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i joined = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
    const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(pixels, rgb), joined);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(packed));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), _mm256_extracti128_si256(packed, 1));
}
#endif
