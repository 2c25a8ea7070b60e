/*
 * Finds a square texture through an index and delivers it as 32-bit colours, as a 5-5-5 copy, or
 * as a view of the mapped file. Requests go through Locate first, which checks the id, the entry's
 * length and the file bounds; the row converters rely on that and check nothing themselves. Load
 * then allocates the surface and fills it row by row, and ViewTexture555 falls back to such a copy
 * where no mapping is available.
 */
#include "loaders/GroundTextureLoader.h"

#include <memory>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/Debug.h"
#include "loaders/Color555.h"
#include "loaders/MulIndex.h"

cGroundTextureLoader* pGroundTextureLoader = nullptr;

cGroundTextureLoader::cGroundTextureLoader(std::string texturePath, std::string indexPath) {
    if (!files.Open(texturePath, indexPath)) {
        VLOG_REASON(files.OpenFailure("ground texture").c_str(), LEVEL_ERROR, files.OpenError());
        // count stays 0 here, so Locate turns down every id and the load methods return null.
        return;
    }
    count = files.Entries();
}

uint32_t cGroundTextureLoader::ConvertPixel(uint16_t c) {
    return Color555ToRgba(c);
}

namespace {

size_t TextureBytes(int side) {
    return 2 * static_cast<size_t>(side) * static_cast<size_t>(side);
}

// One row of little-endian colours, whose length was checked with the record's: no
// per-pixel bounds checks. With SSE2, eight colours at a time: each channel is masked
// into place within 16-bit lanes (red and green, then blue and the opaque alpha), and
// interleaving the two halves gives the 32-bit pixels of Color555ToRgba.
void ConvertRow(const uint8_t* in, int count, uint32_t* out) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i top5 = _mm_set1_epi16(0xF8);
    const __m128i opaque = _mm_set1_epi16(static_cast<short>(0xFF00));
    for (; x + 8 <= count; x += 8) {
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * x));
        // Each shift brings a channel's five bits to bits 3..7 of its lane, which is already the
        // shift left by 3 of the scalar code: red 0x7C00 >> 7 is 0xF8. The mask then drops the
        // neighbouring channels and bit 15.
        __m128i red = _mm_and_si128(_mm_srli_epi16(c, 7), top5);
        __m128i green = _mm_and_si128(_mm_srli_epi16(c, 2), top5);
        __m128i blue = _mm_and_si128(_mm_slli_epi16(c, 3), top5);
        __m128i low = _mm_or_si128(red, _mm_slli_epi16(green, 8));
        __m128i high = _mm_or_si128(blue, opaque);
        // Each low word (red, green) is placed before its high word (blue, alpha), so the bytes in
        // memory run red, green, blue, alpha. The first unpack yields pixels x to x + 3, the
        // second x + 4 to x + 7.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_unpacklo_epi16(low, high));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 4), _mm_unpackhi_epi16(low, high));
    }
#endif
    // Handles what is left after the groups of eight, or the whole row without SSE2.
    for (; x < count; ++x) {
        out[x] = Color555ToRgba(static_cast<uint16_t>(in[2 * x] | in[2 * x + 1] << 8));
    }
}

// One row of little-endian colours as 5-5-5 pixels: bit 15 carries no colour.
void CopyRow555(const uint8_t* in, int count, uint16_t* out) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i colour = _mm_set1_epi16(0x7FFF);
    for (; x + 8 <= count; x += 8) {
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_and_si128(c, colour));
    }
#endif
    for (; x < count; ++x) {
        out[x] = static_cast<uint16_t>((in[2 * x] | in[2 * x + 1] << 8) & 0x7FFF);
    }
}

}  // namespace

bool cGroundTextureLoader::Locate(int id, int* side, uint64_t* offset) {
    if (id < 0 || static_cast<uint32_t>(id) >= count) {
        return false;
    }
    MulIndexEntry entry;
    if (!files.Entry(static_cast<uint32_t>(id), entry) || entry.lookup == -1) {
        return false;
    }
    // Textures are 64 x 64, or 128 x 128 when extra is 1, and must be exactly that long.
    *side = entry.extra == 1 ? 128 : 64;
    // The length must be 8192 bytes for side 64 or 32768 for side 128. *side is already set when
    // this fails, so callers may use the outputs only after a true result.
    if (entry.length != *side * *side * 2) {
        return false;
    }
    if (!files.data.Contains(entry.lookup, entry.length)) {
        std::string message =
            "Damaged ground texture " + std::to_string(id) + ": data outside the texture file";
        VLOG(message.c_str(), LEVEL_WARNING);
        return false;
    }
    *offset = static_cast<uint64_t>(entry.lookup);
    return true;
}

Texture* cGroundTextureLoader::LoadTexture(int id, PixelMemory* memory) {
    return Load(id, memory, Texels::Rgba32);
}

Texture* cGroundTextureLoader::LoadTexture555(int id, PixelMemory* memory) {
    return Load(id, memory, Texels::Rgb555);
}

// File colours are little-endian, so their bytes can serve directly as 16-bit pixels only on a
// machine of the same byte order; others always take the copy. `memory` matters only for that
// copy.
Texture* cGroundTextureLoader::ViewTexture555(int id, PixelMemory* memory) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    int side = 0;
    uint64_t offset = 0;
    if (!Locate(id, &side, &offset)) {
        return nullptr;
    }
    if (const uint8_t* in = files.data.Mapped(offset, TextureBytes(side))) {
        auto texture = std::make_unique<Texture>();
        // Ownership passes to the caller only on success; a failed view is deleted and gives null,
        // without trying the copy.
        return texture->View555(in, side, side) ? texture.release() : nullptr;
    }
#endif
    return LoadTexture555(id, memory);
}

Texture* cGroundTextureLoader::Load(int id, PixelMemory* memory, Texels texels) {
    int side = 0;
    uint64_t offset = 0;
    if (!Locate(id, &side, &offset)) {
        return nullptr;
    }
    std::vector<uint8_t> spare;  // used only where the file is not mapped
    // raw may point into spare, so spare has to live until the last row is converted.
    const uint8_t* raw = files.data.View(offset, TextureBytes(side), spare);
    Texture* texture = new Texture();
    bool made = texels == Texels::Rgb555 ? texture->Create555(side, side, memory)
                                         : texture->Create32(side, side, memory);
    if (!made) {
        delete texture;
        return nullptr;
    }
    uint8_t* rows = static_cast<uint8_t*>(texture->surface->pixels);
    for (int y = 0; y < side; ++y) {
        const uint8_t* in = raw + 2 * static_cast<size_t>(y) * side;
        // File rows are packed at 2 * side bytes, but surface rows are pitch bytes apart, hence
        // the separate steps.
        uint8_t* out = rows + static_cast<size_t>(y) * texture->surface->pitch;
        if (texels == Texels::Rgb555) {
            CopyRow555(in, side, reinterpret_cast<uint16_t*>(out));
        } else {
            ConvertRow(in, side, reinterpret_cast<uint32_t*>(out));
        }
    }
    return texture;
}
