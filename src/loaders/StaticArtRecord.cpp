#include "loaders/StaticArtRecord.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const size_t kHeaderBytes = 8;

// Copies `count` little-endian pixels, each marked opaque by bit 15 (so that black is not
// the colour key), eight at a time where SSE2 is there.
void CopyOpaque(const uint8_t* in, uint16_t count, uint16_t* out) {
    uint16_t i = 0;
#if defined(__SSE2__)
    const __m128i opaque = _mm_set1_epi16(static_cast<short>(0x8000));
    for (; i + 8 <= count; i += 8) {
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(c, opaque));
    }
#endif
    for (; i < count; ++i) {
        out[i] = static_cast<uint16_t>(in[2 * i] | in[2 * i + 1] << 8 | 0x8000);
    }
}

// Decodes the runs of one row into dst, clipped to `width` columns. False when the row's
// data is damaged: a run past the width or past the end of the record keeps the pixels
// before that point.
bool DecodeStaticRow(ByteReader& r, uint16_t* dst, uint32_t width) {
    return WalkStaticRow(
        r, width,
        [dst](uint32_t column, const uint8_t* pixels, uint16_t count) {
            CopyOpaque(pixels, count, dst + column);
        },
        [dst, width](uint32_t column, uint16_t count, ByteReader& rest) {
            for (uint16_t i = 0; i < count; ++i, ++column) {
                const uint16_t pixel = rest.u16le();
                if (!rest.ok() || column >= width) {
                    return false;
                }
                dst[column] = pixel | 0x8000;
            }
            return false;  // a run not whole is past the width or the record
        });
}

}  // namespace

bool StaticArtRecord::RowStart(uint32_t y, ByteReader* runs) const {
    ByteReader table(data, size);
    table.seek(kHeaderBytes + 2 * size_t{y});
    const uint16_t start = table.u16le();
    *runs = ByteReader(data, size);
    return table.ok() && runs->seek(kHeaderBytes + 2 * size_t{height} + 2 * size_t{start});
}

bool ReadStaticArtHeader(const uint8_t* data, size_t size, StaticArtRecord* record) {
    ByteReader r(data, size);
    r.skip(4);
    const uint16_t width = r.u16le();
    const uint16_t height = r.u16le();
    if (!r.ok() || width == 0 || height == 0) {
        return false;
    }
    *record = {data, size, width, height};
    return true;
}

bool StaticArtIsWhole(const StaticArtRecord& record) {
    for (uint32_t y = 0; y < record.height; ++y) {
        ByteReader r(nullptr, 0);
        auto none = [](uint32_t, const uint8_t*, uint16_t) {};
        auto damaged = [](uint32_t, uint16_t, ByteReader&) { return false; };
        if (!record.RowStart(y, &r) || !WalkStaticRow(r, record.width, none, damaged)) {
            return false;
        }
    }
    return true;
}

bool DecodeStaticArt(const StaticArtRecord& record, uint8_t* rows, size_t pitch) {
    bool whole = true;
    for (uint32_t y = 0; y < record.height; ++y) {
        ByteReader r(nullptr, 0);
        uint16_t* row = reinterpret_cast<uint16_t*>(rows + y * pitch);
        if (!record.RowStart(y, &r) || !DecodeStaticRow(r, row, record.width)) {
            whole = false;
        }
    }
    return whole;
}
