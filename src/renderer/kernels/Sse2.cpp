// The kernels in SSE2, the baseline of x86-64: eight static pixels and four texels of a
// stretched cell at a time.
#if defined(__SSE2__)
#include "renderer/kernels/CompositeX86.h"
#include "renderer/kernels/Variants.h"

namespace kernels {
namespace sse2 {

using namespace x86;

namespace {

// A mask of all ones in the bytes of the pixels whose 16-bit lane in `keyed` is all ones.
inline Bytes24 KeyedBytes(__m128i keyed) {
    const __m128i low24 = _mm_set1_epi32(0x00FFFFFF);
    return PackEight(_mm_and_si128(_mm_unpacklo_epi16(keyed, keyed), low24),
                     _mm_and_si128(_mm_unpackhi_epi16(keyed, keyed), low24));
}

// Where mask is set, the bytes of old; elsewhere, those of colours.
inline __m128i Select(__m128i mask, __m128i old, __m128i colours) {
    return _mm_or_si128(_mm_and_si128(mask, old), _mm_andnot_si128(mask, colours));
}

// Eight pixels from src on to out: none written when all are the key, all 24 bytes in two
// stores when none is. A group with both keeps the key pixels' bytes by reading them and
// writing them back unchanged: the target is the drawing thread's own. Writing a group
// twice leaves the same bytes as writing it once.
inline void KeyedGroup(const uint8_t* src, __m128i key, uint8_t* out) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i keyed = _mm_cmpeq_epi16(pixels, key);
    const int keyedBytes = _mm_movemask_epi8(keyed);
    if (keyedBytes == 0xFFFF) {
        return;
    }
    Bytes24 colours = ColourBytes(pixels);
    if (keyedBytes != 0) {
        const Bytes24 mask = KeyedBytes(keyed);
        colours.first = Select(mask.first, _mm_loadu_si128(reinterpret_cast<const __m128i*>(out)),
                               colours.first);
        colours.last = Select(
            mask.last, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(out + 16)), colours.last);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), colours.first);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), colours.last);
}

// Two bits (2k and 2k + 1) for each of the eight pixels from src on that is not the key.
inline int OpaqueBits(const uint8_t* src, __m128i keys) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    return ~_mm_movemask_epi8(_mm_cmpeq_epi16(pixels, keys)) & 0xFFFF;
}

// The first of the n pixels (n at least 8) from src on that is not the key, or n.
int FirstOpaque(const uint8_t* src, int n, __m128i keys) {
    for (int k = 0;; k += 8) {
        k = std::min(k, n - 8);
        const int bits = OpaqueBits(src + 2 * k, keys);
        if (bits != 0) {
            return k + __builtin_ctz(static_cast<unsigned>(bits)) / 2;
        }
        if (k == n - 8) {
            return n;
        }
    }
}

// One past the last of the n pixels (n at least 8) from src on that is not the key, or 0.
int EndOpaque(const uint8_t* src, int n, __m128i keys) {
    for (int k = n - 8;; k -= 8) {
        k = std::max(k, 0);
        const int bits = OpaqueBits(src + 2 * k, keys);
        if (bits != 0) {
            return k + (32 - __builtin_clz(static_cast<unsigned>(bits))) / 2;
        }
        if (k == 0) {
            return 0;
        }
    }
}

// The corner lights, each in all four lanes.
struct CornerLights {
    __m128 l[4];

    explicit CornerLights(const int* lights) {
        for (int k = 0; k < 4; ++k) {
            l[k] = _mm_set1_ps(static_cast<float>(lights[k]));
        }
    }
};

// The bilinear weights of four texels: the first weight of each in w0, and so on.
struct FourWeights {
    __m128 w0, w1, w2, w3;
};

// The weights of texels 0..count-1 of a wide map (count at most 4): each texel's four
// looked up by the index it keeps, then turned into the first weights of the four texels,
// the second ones, and so on (in variables, not an array, so that they stay in registers).
__attribute__((always_inline)) inline FourWeights WeightsOfFour(const uint32_t* texels,
                                                                size_t count, int) {
    __m128 w0 = TexelWeightRow(texels, 0, count), w1 = TexelWeightRow(texels, 1, count);
    __m128 w2 = TexelWeightRow(texels, 2, count), w3 = TexelWeightRow(texels, 3, count);
    _MM_TRANSPOSE4_PS(w0, w1, w2, w3);
    return {w0, w1, w2, w3};
}

// The weights of texels 0..3 of a narrow map, worked out from their places. Their places
// are read in one load: those of a group shorter than four, past its end, are whatever
// follows it (each map is followed by MAP_SLACK bytes it may read), and the texels of
// those lanes are neither gathered nor stored.
__attribute__((always_inline)) inline FourWeights WeightsOfFour(const uint16_t* places, size_t,
                                                                int shift) {
    const __m128i packed = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(places));
    LaneWeights<4> w;
    PlaceWeights<4>((Lanes<4>::Int)_mm_unpacklo_epi16(packed, _mm_setzero_si128()), shift, &w);
    return {w.w0, w.w1, w.w2, w.w3};
}

// The light deltas of four texels of weights `w`, as StretchLight computes them: the same
// products and sums in the same order.
__attribute__((always_inline)) inline __m128i FourDeltas(const FourWeights& w,
                                                         const CornerLights& c) {
    __m128 light = _mm_add_ps(_mm_mul_ps(c.l[0], w.w0), _mm_mul_ps(c.l[1], w.w1));
    light = _mm_add_ps(light, _mm_mul_ps(c.l[2], w.w2));
    light = _mm_add_ps(light, _mm_mul_ps(c.l[3], w.w3));
    // Truncated to int, then to short, sign and all.
    __m128i delta = _mm_cvttps_epi32(light);
    return _mm_srai_epi32(_mm_slli_epi32(delta, 16), 16);
}

// Four RGBA texels lit by their deltas: each channel plus its texel's delta, clamped to
// 0..255 as LightenChannel does. The sums are taken in saturating 16-bit lanes (a channel
// is at most 255 and a delta a short, so only sums past 32767 saturate, and those clamp
// to 255 all the same), then packed to bytes with unsigned saturation.
inline __m128i LightFour(__m128i texels, __m128i deltas) {
    const __m128i zero = _mm_setzero_si128();
    __m128i d16 = _mm_packs_epi32(deltas, deltas);  // d0 d1 d2 d3 d0 d1 d2 d3
    d16 = _mm_unpacklo_epi16(d16, d16);             // d0 d0 d1 d1 d2 d2 d3 d3
    __m128i first = _mm_adds_epi16(_mm_unpacklo_epi8(texels, zero), _mm_unpacklo_epi32(d16, d16));
    __m128i second = _mm_adds_epi16(_mm_unpackhi_epi8(texels, zero), _mm_unpackhi_epi32(d16, d16));
    return _mm_packus_epi16(first, second);
}

// Stores four lit texels as whole 24-bit pixels from p on: each 4-byte store's last byte
// is the next one's first.
inline void StoreFour(const uint32_t* out, uint8_t* p) {
    memcpy(p, &out[0], 4);
    memcpy(p + 3, &out[1], 4);
    memcpy(p + 6, &out[2], 4);
    memcpy(p + 9, &out[3], 2);
    p[11] = static_cast<uint8_t>(out[3] >> 16);
}

// The steps of LitTexels four texels at a time. Called with count 4 for all but the last
// group of a run, so that the loops over k unroll (the pragmas ask for it where the
// compiler would not by itself).
struct FourLanes {
    using Vector = __m128i;
    using Lights = CornerLights;
    static const size_t kLanes = 4;

    template <class Texels, class Entry>
    __attribute__((always_inline)) static void Gather(const uint8_t* pixels, const Entry* texels,
                                                      size_t count, __m128i* source) {
        *source = Texels::Gather(pixels, texels, count);
    }
    template <class Entry>
    __attribute__((always_inline)) static void Light(const __m128i& source, const Entry* texels,
                                                     size_t count, int shift,
                                                     const CornerLights& lights, __m128i* lit) {
        *lit = LightFour(source, FourDeltas(WeightsOfFour(texels, count, shift), lights));
    }
    // Whether none of the four texels has an alpha of 0.
    static bool AllOpaque(const __m128i& texels) {
        const __m128i alpha = _mm_srli_epi32(texels, 24);
        return _mm_movemask_epi8(_mm_cmpeq_epi32(alpha, _mm_setzero_si128())) == 0;
    }
    static void Spill(const __m128i& texels, uint32_t* out) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), texels);
    }
    static void StoreWhole(const __m128i& lit, uint8_t* p) {
        uint32_t out[4];
        Spill(lit, out);
        StoreFour(out, p);
    }
};

template <class Texels>
struct Fours {
    void operator()(const StretchMap& map, const uint8_t* pixels, const int* lights,
                    const CellClip& clip, uint8_t* target, int pitch, int x, int y) const {
        CompositeLayout<Texels, 4>(
            map, pixels, clip, target, pitch, x, y,
            LitTexels<FourLanes, Texels>{pixels, CornerLights(lights), map.shift});
    }
};

}  // namespace

// Eight pixels at a time, from the row's first pixel that is not the key to its last:
// static images are opaque inside and transparent around, so with the groups starting and
// ending there, a row mostly has no group of both kinds, the costly one. A stretch whose
// width is not a multiple of eight ends with a group that overlaps the one before; rows
// narrower than eight go pixel by pixel. Nothing outside the row's n pixels is read or
// written.
void KeyedRow(const uint8_t* src, int n, uint16_t key, uint8_t* out) {
    if (n < 8) {
        KeyedRowScalar(src, n, key, out);
        return;
    }
    const __m128i keys = _mm_set1_epi16(static_cast<short>(key));
    const int first = FirstOpaque(src, n, keys);
    if (first == n) {
        return;
    }
    // A stretch narrower than eight takes a group around it.
    const int start = std::min(first, n - 8);
    const int end = std::max(EndOpaque(src, n, keys), start + 8);
    RunInGroups<8>(src + 2 * start, end - start, out + 3 * start,
                   [keys](const uint8_t* s, uint8_t* o) { KeyedGroup(s, keys, o); });
}

void StaticRuns(const StaticArtRecord& art, SDL_Surface* target, int x, int y) {
    StaticRunsWith(art, target, x, y, EightPixelRuns());
}

void StretchedCell(const StretchMap& map, const TexelSource& source, const int* lights,
                   const CellClip& clip, uint8_t* target, int pitch, int x, int y) {
    CompositeCell<Fours>(map, source, lights, clip, target, pitch, x, y);
}

}  // namespace sse2
}  // namespace kernels
#endif
