#include "output/BitmapOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <tmmintrin.h>
#endif
#include <cstring>

#include "base/LittleEndian.h"

PassGeometry ComputeGeometry(int fullWidth, int fullHeight, int detail) {
    PassGeometry g;
    g.fullWidth = fullWidth;
    g.fullHeight = fullHeight;
    g.detail = detail;
    g.factor = 1 << detail;
    g.width = fullWidth / g.factor;
    g.height = fullHeight / g.factor;
    g.stride = (3 * static_cast<uint64_t>(g.width) + 3) / 4 * 4;
    g.dataSize = g.stride * static_cast<uint64_t>(g.height);
    g.step = PASS_SIZE / g.factor;
    g.passColumnCount = fullWidth / PASS_SIZE + 1;
    g.passRowCount = fullHeight / PASS_SIZE + 1;
    return g;
}

int PassWidth(const PassGeometry& g, int j) {
    return j == g.passColumnCount - 1 ? (g.fullWidth - PASS_SIZE * j) / g.factor : g.step;
}

int PassHeight(const PassGeometry& g, int i) {
    return i == g.passRowCount - 1 ? (g.fullHeight - PASS_SIZE * i) / g.factor : g.step;
}

uint64_t RowOffset(const PassGeometry& g, int i, int r, int j) {
    uint64_t row = static_cast<uint64_t>(g.height - 1 - (i * g.step + r));
    return BMP_HEADER_SIZE + g.stride * row + 3 * static_cast<uint64_t>(j) * g.step;
}

namespace {
// Start of pass column j's pixels in row r of a pass row's strip.
uint8_t* InStrip(const PassGeometry& g, uint8_t* strip, int r, int j) {
    return strip + static_cast<size_t>(r) * 3 * static_cast<size_t>(g.width) +
           3 * static_cast<size_t>(j) * g.step;
}
}  // namespace

void PutPassInStrip(const PassGeometry& g, int i, int j, const uint8_t* pixels, int pitch,
                    uint8_t* strip) {
    int rows = PassHeight(g, i);
    size_t bytes = 3 * static_cast<size_t>(PassWidth(g, j));
    for (int r = 0; r < rows && bytes > 0; ++r) {
        memcpy(InStrip(g, strip, r, j), pixels + static_cast<size_t>(r) * pitch, bytes);
    }
}

void ClearPassInStrip(const PassGeometry& g, int i, int j, uint8_t* strip) {
    int rows = PassHeight(g, i);
    size_t bytes = 3 * static_cast<size_t>(PassWidth(g, j));
    for (int r = 0; r < rows && bytes > 0; ++r) {
        memset(InStrip(g, strip, r, j), 0, bytes);
    }
}

bool FitsBmp(const PassGeometry& g) {
    return g.dataSize <= 0xFFFFFFFFull - BMP_HEADER_SIZE;
}

std::vector<uint8_t> MakeBmpHeader(const PassGeometry& g) {
    std::vector<uint8_t> h(BMP_HEADER_SIZE, 0);
    uint32_t dataSize = static_cast<uint32_t>(g.dataSize);
    h[0] = 'B';
    h[1] = 'M';
    PutLE32(&h[2], BMP_HEADER_SIZE + dataSize);        // file size
    PutLE32(&h[10], BMP_HEADER_SIZE);                  // offset of the pixel data
    PutLE32(&h[14], 40);                               // info header size
    PutLE32(&h[18], static_cast<uint32_t>(g.width));   // width
    PutLE32(&h[22], static_cast<uint32_t>(g.height));  // height, positive: bottom-up rows
    PutLE16(&h[26], 1);                                // planes
    PutLE16(&h[28], 24);                               // bits per pixel
    PutLE32(&h[34], dataSize);                         // image size; compression and the rest 0
    return h;
}

namespace {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Swaps the pixels five at a time with one byte shuffle, an instruction of SSSE3, which
// the build's baseline instruction set lacks: the function is compiled for it alone and
// called only where the processor has it. The 16-byte store also writes the first byte of
// the sixth pixel, which the next round (or the tail) writes again. Returns the pixels done.
__attribute__((target("ssse3"))) int RgbToBgrShuffled(const uint8_t* rgb, int count, uint8_t* out) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    int p = 0;
    for (; p + 6 <= count; p += 5) {
        __m128i five = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 3 * p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * p), _mm_shuffle_epi8(five, order));
    }
    return p;
}

bool HasShuffle() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#else
int RgbToBgrShuffled(const uint8_t*, int, uint8_t*) {
    return 0;
}
bool HasShuffle() {
    return false;
}
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Byte shuffles of SSSE3, compiled for it alone and called only where the processor has
// it (see RgbToBgrShuffled).

// The sums of two output pixels' four source pixels, channel by channel, in 16-bit lanes
// 0..5: `pair` picks the left pixel of each 2 x 2 square into lanes, `next` the right one.
__attribute__((target("ssse3"))) inline __m128i SumSquares(const uint8_t* top,
                                                           const uint8_t* bottom) {
    const __m128i left = _mm_setr_epi8(0, -1, 1, -1, 2, -1, 6, -1, 7, -1, 8, -1, -1, -1, -1, -1);
    const __m128i right = _mm_setr_epi8(3, -1, 4, -1, 5, -1, 9, -1, 10, -1, 11, -1, -1, -1, -1, -1);
    __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom));
    __m128i sum = _mm_add_epi16(_mm_shuffle_epi8(t, left), _mm_shuffle_epi8(t, right));
    sum = _mm_add_epi16(sum, _mm_shuffle_epi8(b, left));
    return _mm_add_epi16(sum, _mm_shuffle_epi8(b, right));
}

// HalveRow four output pixels at a time: the sums (at most 1020) fit 16-bit lanes, so the
// averages are exactly the scalar ones. Each round reads 28 bytes of a source row, 4 past
// the 24 it uses, hence the margin of one pixel at the end. Returns the pixels done.
__attribute__((target("ssse3"))) int HalveRowShuffled(const uint8_t* top, const uint8_t* bottom,
                                                      int width, uint8_t* out) {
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
#else
int HalveRowShuffled(const uint8_t*, const uint8_t*, int, uint8_t*) {
    return 0;
}
#endif

}  // namespace

void HalveRow(const uint8_t* top, const uint8_t* bottom, int width, uint8_t* out) {
    int done = HasShuffle() ? HalveRowShuffled(top, bottom, width, out) : 0;
    top += 6 * static_cast<size_t>(done);
    bottom += 6 * static_cast<size_t>(done);
    out += 3 * static_cast<size_t>(done);
    for (int x = done; x < width; ++x, top += 6, bottom += 6, out += 3) {
        out[0] = static_cast<uint8_t>((top[0] + top[3] + bottom[0] + bottom[3]) >> 2);
        out[1] = static_cast<uint8_t>((top[1] + top[4] + bottom[1] + bottom[4]) >> 2);
        out[2] = static_cast<uint8_t>((top[2] + top[5] + bottom[2] + bottom[5]) >> 2);
    }
}

namespace {
// One 2 x 2 halving of an RGB image into a packed one of width / 2 x height / 2.
void Halve(const uint8_t* from, int pitch, int w, int h, uint8_t* to) {
    for (int y = 0; y < h; ++y) {
        const uint8_t* top = from + static_cast<size_t>(2 * y) * pitch;
        HalveRow(top, top + pitch, w, to + static_cast<size_t>(y) * w * 3);
    }
}
}  // namespace

void ReduceImageInto(const uint8_t* pixels, int pitch, int width, int height, int times,
                     std::vector<uint8_t>& out, std::vector<uint8_t>& scratch) {
    out.clear();
    const uint8_t* from = pixels;
    for (int t = 0; t < times; ++t) {
        // The halvings take turns between the two buffers so that the last one lands in out.
        std::vector<uint8_t>& to = (times - 1 - t) % 2 == 0 ? out : scratch;
        int w = width / 2, h = height / 2;
        to.resize(static_cast<size_t>(w) * h * 3);
        Halve(from, pitch, w, h, to.data());
        from = to.data();
        width = w;
        height = h;
        pitch = w * 3;
    }
}

std::vector<uint8_t> ReduceImage(const uint8_t* pixels, int pitch, int width, int height,
                                 int times) {
    std::vector<uint8_t> out, scratch;
    ReduceImageInto(pixels, pitch, width, height, times, out, scratch);
    return out;
}

void RgbToBgr(const uint8_t* rgb, int count, uint8_t* out) {
    int p = HasShuffle() ? RgbToBgrShuffled(rgb, count, out) : 0;
    for (; p < count; ++p) {
        out[3 * p] = rgb[3 * p + 2];
        out[3 * p + 1] = rgb[3 * p + 1];
        out[3 * p + 2] = rgb[3 * p];
    }
}

BitmapFile::~BitmapFile() {
    if (fd >= 0) {
        close(fd);
    }
}

bool BitmapFile::Create(const std::string& name) {
    path = name;
    fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    return fd >= 0;
}

bool BitmapFile::WriteHeaderAndZeros(const std::vector<uint8_t>& header, uint64_t dataSize,
                                     size_t zeroChunk) {
    if (!WriteAt(0, header.data(), header.size())) {
        return false;
    }
    // A file extended by allocation or truncation reads back as zeros, without a write of
    // each byte. Allocated space also makes the later writes of the rows much cheaper.
    uint64_t end = header.size() + dataSize;
    if (end <= header.size() || fallocate(fd, 0, 0, static_cast<off_t>(end)) == 0 ||
        ftruncate(fd, static_cast<off_t>(end)) == 0) {
        return true;
    }
    std::vector<uint8_t> zeros(static_cast<size_t>(std::min<uint64_t>(zeroChunk, dataSize)), 0);
    for (uint64_t done = header.size(); done < end;) {
        size_t chunk = static_cast<size_t>(std::min<uint64_t>(zeros.size(), end - done));
        if (chunk == 0 || !WriteAt(done, zeros.data(), chunk)) {
            return false;
        }
        done += chunk;
    }
    return true;
}

bool BitmapFile::WriteAt(uint64_t offset, const uint8_t* data, size_t length) {
    if (fd < 0) {
        return false;
    }
    while (length > 0) {
        ssize_t written = pwrite(fd, data, length, static_cast<off_t>(offset));
        if (written <= 0) {
            return false;
        }
        data += written;
        offset += static_cast<uint64_t>(written);
        length -= static_cast<size_t>(written);
    }
    return true;
}

bool BitmapFile::Discard() {
    struct stat info;
    bool regular = fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    Close();
    return regular && unlink(path.c_str()) == 0;
}

bool BitmapFile::Close() {
    if (fd < 0) {
        return false;
    }
    bool ok = close(fd) == 0;
    fd = -1;
    return ok;
}
