// The kernels that need the byte shuffle of SSSE3: the rows of the halvings and the swap
// of red and blue for BMP files. The pixels left after the groups go through the generic
// loops.
#if defined(__SSE2__)
#include "renderer/kernels/Variants.h"
#include "renderer/kernels/X86.h"

namespace kernels {
namespace ssse3 {

namespace {

// Swaps the pixels five at a time with one byte shuffle. The 16-byte store also writes the
// first byte of the sixth pixel, which the next round (or the tail) writes again. Returns
// the pixels done.
KERNEL_SSSE3 int RgbToBgrShuffled(const uint8_t* rgb, int count, uint8_t* out) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    int p = 0;
    for (; p + 6 <= count; p += 5) {
        __m128i five = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 3 * p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * p), _mm_shuffle_epi8(five, order));
    }
    return p;
}

// The sums of two output pixels' four source pixels, channel by channel, in 16-bit lanes
// 0..5: `left` picks the left pixel of each 2 x 2 square into lanes, `right` the right one.
KERNEL_SSSE3 inline __m128i SumSquares(const uint8_t* top, const uint8_t* bottom) {
    const __m128i left = _mm_setr_epi8(0, -1, 1, -1, 2, -1, 6, -1, 7, -1, 8, -1, -1, -1, -1, -1);
    const __m128i right = _mm_setr_epi8(3, -1, 4, -1, 5, -1, 9, -1, 10, -1, 11, -1, -1, -1, -1, -1);
    __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom));
    __m128i sum = _mm_add_epi16(_mm_shuffle_epi8(t, left), _mm_shuffle_epi8(t, right));
    sum = _mm_add_epi16(sum, _mm_shuffle_epi8(b, left));
    return _mm_add_epi16(sum, _mm_shuffle_epi8(b, right));
}

// Four output pixels at a time: the sums (at most 1020) fit 16-bit lanes, so the averages
// are exactly the generic ones. Each round reads 28 bytes of a source row, 4 past the 24 it
// uses, hence the margin of one pixel at the end. Returns the pixels done.
KERNEL_SSSE3 int HalveRowShuffled(const uint8_t* top, const uint8_t* bottom, int width,
                                  uint8_t* out) {
    const __m128i packed = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -1, -1, -1, -1);
    int x = 0;
    for (; x + 5 <= width; x += 4) {
        const size_t in = 6 * static_cast<size_t>(x);
        __m128i first = _mm_srli_epi16(SumSquares(top + in, bottom + in), 2);
        __m128i second = _mm_srli_epi16(SumSquares(top + in + 12, bottom + in + 12), 2);
        __m128i four = _mm_shuffle_epi8(_mm_packus_epi16(first, second), packed);
        uint8_t* o = out + 3 * static_cast<size_t>(x);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o), four);
        uint32_t last = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(four, 8)));
        memcpy(o + 8, &last, 4);
    }
    return x;
}

}  // namespace

void HalveRow(const uint8_t* top, const uint8_t* bottom, int width, uint8_t* out) {
    const size_t done = static_cast<size_t>(HalveRowShuffled(top, bottom, width, out));
    generic::HalveRow(top + 6 * done, bottom + 6 * done, width - static_cast<int>(done),
                      out + 3 * done);
}

void RgbToBgr(const uint8_t* rgb, int count, uint8_t* out) {
    const size_t done = static_cast<size_t>(RgbToBgrShuffled(rgb, count, out));
    generic::RgbToBgr(rgb + 3 * done, count - static_cast<int>(done), out + 3 * done);
}

}  // namespace ssse3
}  // namespace kernels
#endif
