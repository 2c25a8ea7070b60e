#pragma once

// What the four-texel (SSE2) and eight-texel (AVX2) versions of the stretched-cell kernel
// share: the texels gathered into vector lanes, the weights of narrow maps worked out from
// the texels' places, the stores of the texels drawn, and the walk over a map's runs.
#include "renderer/kernels/X86.h"

namespace kernels {
namespace x86 {

// A texel's index in the texture's pixels, from a map of either layout.
inline uint32_t EntryIndex(uint32_t texel) {
    return TexelIndex(texel);
}
inline uint32_t EntryIndex(uint16_t place) {
    return place;
}

// The four bilinear weights of texel k of a wide map; those of texels past `count` weigh
// nothing.
__attribute__((always_inline)) inline __m128 TexelWeightRow(const uint32_t* texels, size_t k,
                                                            size_t count) {
    return k < count ? _mm_loadu_ps(&BilinearTable[0][0][0] + 4 * TexelWeights(texels[k]))
                     : _mm_setzero_ps();
}

// Vectors of N 32-bit lanes (4 or 8), in which the four- and eight-texel versions work out
// the weights of narrow maps alike: their operators being the compiler's, the eight-lane
// ones become AVX2 instructions where the functions compiled for AVX2 inline them.
template <int N>
struct Lanes {
    typedef int32_t Int __attribute__((vector_size(4 * N)));
    typedef float Float __attribute__((vector_size(4 * N)));
};

// The bilinear weights of N texels: the first weight of each in w0, and so on.
template <int N>
struct LaneWeights {
    typename Lanes<N>::Float w0, w1, w2, w3;
};

// The weights of the texels at `places` of a narrow map of a texture 1 << shift texels a
// side (shift at least 5), made as CalcBilinearTable makes those PlacedWeights indexes:
// fx = j * 0.03125 and fy = i * 0.03125 (exact), then the products fx * fy, (1 - fx) * fy,
// fx * (1 - fy) and (1 - fx) * (1 - fy). PlacedWeights takes i = (last - tx) * 32 >> shift
// and j = (last - row) * 32 >> shift, which are 31 - (tx >> (shift - 5)) and 31 - (row >>
// (shift - 5)) (31 minus a number of 0..31: its bits flipped), row >> (shift - 5) being
// place >> (2 * shift - 5).
template <int N>
__attribute__((always_inline)) inline void PlaceWeights(const typename Lanes<N>::Int& places,
                                                        int shift, LaneWeights<N>* w) {
    using Float = typename Lanes<N>::Float;
    const typename Lanes<N>::Int i = ((places & ((1 << shift) - 1)) >> (shift - 5)) ^ 31;
    const typename Lanes<N>::Int j = (places >> (2 * shift - 5)) ^ 31;
    const Float fx = __builtin_convertvector(j, Float) * 0.03125f;
    const Float fy = __builtin_convertvector(i, Float) * 0.03125f;
    w->w0 = fx * fy;
    w->w1 = (1.0f - fx) * fy;
    w->w2 = fx * (1.0f - fy);
    w->w3 = (1.0f - fx) * (1.0f - fy);
}

// Texels of `Pixel` read one at a time from the texture's pixels.
template <class Pixel>
struct TexelsOf {
    static const int kBytes = sizeof(Pixel);

    static Pixel Texel(const uint8_t* pixels, uint32_t index) {
        Pixel c;
        memcpy(&c, pixels + sizeof(Pixel) * static_cast<size_t>(index), sizeof(Pixel));
        return c;
    }
};

// Texels of 32-bit textures, gathered as they are into the lanes of a vector (lane by lane,
// as a vector load of four separate stores would wait for them); some may have an alpha
// of 0. Lanes past `count` are 0.
struct Rgba32Texels : TexelsOf<int32_t> {
    static const bool kOpaque = false;

    static __m128i Lane(const uint8_t* pixels, uint32_t index) {
        return _mm_cvtsi32_si128(Texel(pixels, index));
    }

    template <class Entry>
    static __m128i Gather(const uint8_t* pixels, const Entry* texels, size_t count) {
        const __m128i zero = _mm_setzero_si128();
        __m128i first = Lane(pixels, EntryIndex(texels[0]));
        __m128i second = count > 1 ? Lane(pixels, EntryIndex(texels[1])) : zero;
        __m128i third = count > 2 ? Lane(pixels, EntryIndex(texels[2])) : zero;
        __m128i fourth = count > 3 ? Lane(pixels, EntryIndex(texels[3])) : zero;
        return _mm_unpacklo_epi64(_mm_unpacklo_epi32(first, second),
                                  _mm_unpacklo_epi32(third, fourth));
    }
};

// Texels of 16-bit 5-5-5 textures, each channel shifted up by three into the 32-bit
// colour Color555ToRgba makes; all opaque.
struct Rgb555Texels : TexelsOf<uint16_t> {
    static const bool kOpaque = true;

    template <class Entry>
    static __m128i Gather(const uint8_t* pixels, const Entry* texels, size_t count) {
        __m128i c = _mm_cvtsi32_si128(Texel(pixels, EntryIndex(texels[0])));
        if (count > 1) {
            c = _mm_insert_epi16(c, Texel(pixels, EntryIndex(texels[1])), 2);
        }
        if (count > 2) {
            c = _mm_insert_epi16(c, Texel(pixels, EntryIndex(texels[2])), 4);
        }
        if (count > 3) {
            c = _mm_insert_epi16(c, Texel(pixels, EntryIndex(texels[3])), 6);
        }
        const __m128i red = _mm_and_si128(_mm_srli_epi32(c, 7), _mm_set1_epi32(0xF8));
        const __m128i green = _mm_and_si128(_mm_slli_epi32(c, 6), _mm_set1_epi32(0xF800));
        const __m128i blue = _mm_and_si128(_mm_slli_epi32(c, 19), _mm_set1_epi32(0xF80000));
        const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
        return _mm_or_si128(_mm_or_si128(red, green), _mm_or_si128(blue, alpha));
    }
};

// Stores the lit texels 0..count-1 (count at most 8) whose source texel (in `in`) has an
// alpha not 0.
inline void StoreDrawn(const uint32_t* out, const uint32_t* in, size_t count, uint8_t* p) {
#pragma GCC unroll 8
    for (size_t k = 0; k < count; ++k) {
        if ((in[k] >> 24) == 0) {  // alpha, the highest byte
            continue;
        }
        memcpy(p + 3 * k, &out[k], 2);  // red and green
        p[3 * k + 2] = static_cast<uint8_t>(out[k] >> 16);
    }
}

// Texels 0..count-1 of a run (count at most Steps::kLanes) of a map of either layout, whose
// pixels lie side by side from p on: gathered, lit Steps::kLanes at once, and stored where
// their alpha is not 0. `Steps` holds the steps of the four-texel (SSE2) or eight-texel
// (AVX2) version; they take and give vectors through references, so that this function,
// compiled for no instruction set of its own, only hands them on until it is inlined
// into the version's kernel.
template <class Steps, class Texels>
struct LitTexels {
    const uint8_t* pixels;
    typename Steps::Lights lights;
    int shift;  // the map's

    template <class Entry>
    __attribute__((always_inline)) void operator()(const Entry* texels, size_t count,
                                                   uint8_t* p) const {
        typename Steps::Vector source, lit;
        Steps::template Gather<Texels>(pixels, texels, count, &source);
        Steps::Light(source, texels, count, shift, lights, &lit);
        if (count == Steps::kLanes && (Texels::kOpaque || Steps::AllOpaque(source))) {
            Steps::StoreWhole(lit, p);
            return;
        }
        uint32_t out[Steps::kLanes], in[Steps::kLanes];
        Steps::Spill(lit, out);
        Steps::Spill(source, in);
        StoreDrawn(out, in, count, p);
    }
};

// Asks for the texels first..end-1 of a map to be loaded.
template <class Texels, class Entry>
inline void PrefetchTexels(const Entry* texels, size_t first, size_t end, const uint8_t* pixels) {
    for (size_t t = first; t < end; ++t) {
        const size_t at = Texels::kBytes * static_cast<size_t>(EntryIndex(texels[t]));
        _mm_prefetch(reinterpret_cast<const char*>(pixels + at), _MM_HINT_T0);
    }
}

// The parts of the runs inside the clip, with no per-pixel tests but alpha, drawn by
// group(texels, count, p) `Lanes` texels at a time and then the shorter rest of each run.
// The texels of a cell lie scattered over its texture (each column of the cell is an
// anti-diagonal of it), and the texture is seldom in the cache when a cell begins: the
// load of each texel is asked for PREFETCH_AHEAD texels before it is drawn, so that the
// loads overlap one another and the drawing.
template <class Texels, size_t Lanes, class Entry, class Group>
inline void CompositeGroups(const StretchMap& map, const Entry* all, const uint8_t* pixels,
                            const CellClip& clip, uint8_t* target, int pitch, int x, int y,
                            const Group& group) {
    const size_t PREFETCH_AHEAD = 96;
    const size_t count = map.texelCount;
    PrefetchTexels<Texels>(all, 0, std::min(PREFETCH_AHEAD, count), pixels);
    ForEachRunPart(map, clip, [&](const RunPart& part, size_t first, int row) {
        uint8_t* p = target + static_cast<ptrdiff_t>(y + row) * pitch + 3 * (x + part.column);
        const Entry* texels = all + first;
        const size_t ahead = first + PREFETCH_AHEAD;
        size_t k = 0;
        for (; k + Lanes <= part.count; k += Lanes) {
            if (ahead + k + Lanes <= count) {
                PrefetchTexels<Texels>(all, ahead + k, ahead + k + Lanes, pixels);
            }
            group(texels + k, Lanes, p + 3 * k);
        }
        if (k < part.count) {
            group(texels + k, part.count - k, p + 3 * k);
        }
    });
}

// Draws the groups of a map in the layout it has, as CompositeGroups does.
template <class Texels, size_t Lanes, class Group>
inline void CompositeLayout(const StretchMap& map, const uint8_t* pixels, const CellClip& clip,
                            uint8_t* target, int pitch, int x, int y, const Group& group) {
    if (map.places) {
        CompositeGroups<Texels, Lanes>(map, map.places, pixels, clip, target, pitch, x, y, group);
    } else {
        CompositeGroups<Texels, Lanes>(map, map.texels, pixels, clip, target, pitch, x, y, group);
    }
}

// The cell drawn by the `Draw<Texels>` of the texture's texel size: Draw<Texels>()(map,
// pixels, lights, clip, target, pitch, x, y).
template <template <class> class Draw>
inline void CompositeCell(const StretchMap& map, const TexelSource& source, const int* lights,
                          const CellClip& clip, uint8_t* target, int pitch, int x, int y) {
    if (source.bytes == 2) {
        Draw<Rgb555Texels>()(map, source.pixels, lights, clip, target, pitch, x, y);
    } else {
        Draw<Rgba32Texels>()(map, source.pixels, lights, clip, target, pitch, x, y);
    }
}

}  // namespace x86
}  // namespace kernels
