// The kernels in AVX2: sixteen static pixels and eight texels of a stretched cell at a
// time. Each kernel is one function marked for AVX2 and flattened, so that all it calls is
// compiled into it for AVX2. FMA stays off: a fused multiply-add rounds once where the
// four-texel version rounds twice, and a light on the edge of an integer would then
// truncate differently.
#if defined(__SSE2__)
#include "renderer/kernels/CompositeX86.h"
#include "renderer/kernels/Variants.h"

namespace kernels {
namespace avx2 {

using namespace x86;

namespace {

// Sixteen opaque pixels from src on to out, in four stores. The pixels' quarters are taken
// in the order 0, 2, 1, 3, so that the unpacks, which work within each half, give pixels
// 0..7 and then 8..15.
struct StoreSixteen {
    KERNEL_AVX2 void operator()(const uint8_t* src, uint8_t* out) const {
        const __m256i pixels = _mm256_permute4x64_epi64(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src)), _MM_SHUFFLE(3, 1, 2, 0));
        const __m256i low5 = _mm256_set1_epi16(0xF8);
        const __m256i red = _mm256_and_si256(_mm256_srli_epi16(pixels, 7), low5);
        const __m256i green =
            _mm256_and_si256(_mm256_slli_epi16(pixels, 6), _mm256_slli_epi16(low5, 8));
        const __m256i blue = _mm256_and_si256(_mm256_slli_epi16(pixels, 3), low5);
        const __m256i redGreen = _mm256_or_si256(red, green);
        StorePacked24(_mm256_unpacklo_epi16(redGreen, blue), out);
        StorePacked24(_mm256_unpackhi_epi16(redGreen, blue), out + 24);
    }
};

// Runs sixteen pixels at a time; runs narrower than sixteen as the SSE2 kernel draws them.
struct SixteenPixelRuns {
    KERNEL_AVX2 void operator()(const uint8_t* src, int n, uint8_t* out) const {
        if (n < 16) {
            EightPixelRuns()(src, n, out);
            return;
        }
        RunInGroups<16>(src, n, out, StoreSixteen());
    }
};

// The corner lights, each in all eight lanes.
struct CornerLights8 {
    __m256 l[4];

    KERNEL_AVX2 explicit CornerLights8(const int* lights) {
        for (int k = 0; k < 4; ++k) {
            l[k] = _mm256_set1_ps(static_cast<float>(lights[k]));
        }
    }
};

// The bilinear weights of eight texels: texels 0..3 in the low half of each, 4..7 in the
// high one.
struct EightWeights {
    __m256 w0, w1, w2, w3;
};

// The four weights of texel k and of texel k + 4; those of texels past `count` are 0.
KERNEL_AVX2 inline __m256 WeightPair(const uint32_t* texels, size_t k, size_t count) {
    return _mm256_set_m128(TexelWeightRow(texels, k + 4, count), TexelWeightRow(texels, k, count));
}

// The weights of texels 0..count-1 of a wide map (count at most 8): texels k and k + 4
// side by side, then each half transposed.
KERNEL_AVX2 inline EightWeights WeightsOfEight(const uint32_t* texels, size_t count, int) {
    const __m256 r0 = WeightPair(texels, 0, count), r1 = WeightPair(texels, 1, count);
    const __m256 r2 = WeightPair(texels, 2, count), r3 = WeightPair(texels, 3, count);
    const __m256 low01 = _mm256_unpacklo_ps(r0, r1), low23 = _mm256_unpacklo_ps(r2, r3);
    const __m256 high01 = _mm256_unpackhi_ps(r0, r1), high23 = _mm256_unpackhi_ps(r2, r3);
    return {_mm256_shuffle_ps(low01, low23, _MM_SHUFFLE(1, 0, 1, 0)),
            _mm256_shuffle_ps(low01, low23, _MM_SHUFFLE(3, 2, 3, 2)),
            _mm256_shuffle_ps(high01, high23, _MM_SHUFFLE(1, 0, 1, 0)),
            _mm256_shuffle_ps(high01, high23, _MM_SHUFFLE(3, 2, 3, 2))};
}

// The weights of texels 0..7 of a narrow map, worked out from their places; the places of
// a group shorter than eight, past its end, are whatever follows it (MAP_SLACK).
KERNEL_AVX2 inline EightWeights WeightsOfEight(const uint16_t* places, size_t, int shift) {
    const __m128i packed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(places));
    LaneWeights<8> w;
    PlaceWeights<8>((Lanes<8>::Int)_mm256_cvtepu16_epi32(packed), shift, &w);
    return {w.w0, w.w1, w.w2, w.w3};
}

// The light deltas of eight texels of weights `w`, as StretchLight computes each: the same
// products and sums in the same order, truncated to int, then to short.
KERNEL_AVX2 inline __m256i EightDeltas(const EightWeights& w, const CornerLights8& c) {
    __m256 light = _mm256_add_ps(_mm256_mul_ps(c.l[0], w.w0), _mm256_mul_ps(c.l[1], w.w1));
    light = _mm256_add_ps(light, _mm256_mul_ps(c.l[2], w.w2));
    light = _mm256_add_ps(light, _mm256_mul_ps(c.l[3], w.w3));
    const __m256i delta = _mm256_cvttps_epi32(light);
    return _mm256_srai_epi32(_mm256_slli_epi32(delta, 16), 16);
}

// Eight RGBA texels lit by their deltas: each channel plus its texel's delta in saturating
// 16-bit lanes, packed to bytes with unsigned saturation (the clamp of LightenChannel).
// The unpacks and packs work within each half, where texels 0..3 and 4..7 lie with their
// deltas.
KERNEL_AVX2 inline __m256i LightEight(__m256i texels, __m256i deltas) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i d16 = _mm256_packs_epi32(deltas, deltas);
    d16 = _mm256_unpacklo_epi16(d16, d16);
    const __m256i first =
        _mm256_adds_epi16(_mm256_unpacklo_epi8(texels, zero), _mm256_unpacklo_epi32(d16, d16));
    const __m256i second =
        _mm256_adds_epi16(_mm256_unpackhi_epi8(texels, zero), _mm256_unpackhi_epi32(d16, d16));
    return _mm256_packus_epi16(first, second);
}

// The steps of LitTexels eight texels at a time.
struct EightLanes {
    using Vector = __m256i;
    using Lights = CornerLights8;
    static const size_t kLanes = 8;

    // Texels 0..count-1 gathered four by four; lanes past `count` are 0.
    template <class Texels, class Entry>
    KERNEL_AVX2 static void Gather(const uint8_t* pixels, const Entry* texels, size_t count,
                                   __m256i* source) {
        const __m128i low = Texels::Gather(pixels, texels, std::min<size_t>(count, 4));
        const __m128i high =
            count > 4 ? Texels::Gather(pixels, texels + 4, count - 4) : _mm_setzero_si128();
        *source = _mm256_set_m128i(high, low);
    }
    template <class Entry>
    KERNEL_AVX2 static void Light(const __m256i& source, const Entry* texels, size_t count,
                                  int shift, const CornerLights8& lights, __m256i* lit) {
        *lit = LightEight(source, EightDeltas(WeightsOfEight(texels, count, shift), lights));
    }
    // Whether none of the eight texels has an alpha of 0.
    KERNEL_AVX2 static bool AllOpaque(const __m256i& texels) {
        const __m256i alpha = _mm256_srli_epi32(texels, 24);
        return _mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, _mm256_setzero_si256())) == 0;
    }
    KERNEL_AVX2 static void Spill(const __m256i& texels, uint32_t* out) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), texels);
    }
    KERNEL_AVX2 static void StoreWhole(const __m256i& lit, uint8_t* p) { StorePacked24(lit, p); }
};

template <class Texels>
struct Eights {
    KERNEL_AVX2 __attribute__((flatten)) void operator()(const StretchMap& map,
                                                         const uint8_t* pixels, const int* lights,
                                                         const CellClip& clip, uint8_t* target,
                                                         int pitch, int x, int y) const {
        CompositeLayout<Texels, 8>(
            map, pixels, clip, target, pitch, x, y,
            LitTexels<EightLanes, Texels>{pixels, CornerLights8(lights), map.shift});
    }
};

KERNEL_AVX2 __attribute__((flatten)) void DrawRuns(const StaticArtRecord& art, SDL_Surface* target,
                                                   int x, int y) {
    StaticRunsWith(art, target, x, y, SixteenPixelRuns());
}

}  // namespace

void StretchedCell(const StretchMap& map, const TexelSource& source, const int* lights,
                   const CellClip& clip, uint8_t* target, int pitch, int x, int y) {
    CompositeCell<Eights>(map, source, lights, clip, target, pitch, x, y);
}

// Not marked for AVX2 itself: the tables of every level name it (DrawRuns is).
void StaticRuns(const StaticArtRecord& art, SDL_Surface* target, int x, int y) {
    DrawRuns(art, target, x, y);
}

}  // namespace avx2
}  // namespace kernels
#endif
