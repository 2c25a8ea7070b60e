/*
 * Makes a recoloured copy of a static image and leaves the source unchanged. A 16-bit surface is
 * copied row by row and then recoloured; a run record is copied whole and recoloured inside its
 * runs, or decoded into a surface when there is no memory for the copy. The caller owns the
 * returned Texture, which is empty rather than null when no image could be made.
 */
#include "renderer/world/HuedArt.h"

#include <cstring>
#include <memory>

namespace {

// The pitch is in bytes and may exceed the pixels of a row, so the width cannot stand in for it.
uint16_t* Row(SDL_Surface* s, int y) {
    return reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(s->pixels) +
                                       static_cast<size_t>(y) * static_cast<size_t>(s->pitch));
}

// Recolours the opaque (non-zero) pixels of a colour-keyed 16-bit surface in place.
void RecolourSurface(SDL_Surface* s, const StaticHues::Ramp& ramp, bool partial) {
    for (int y = 0; y < s->h; ++y) {
        uint16_t* row = Row(s, y);
        for (int x = 0; x < s->w; ++x) {
            if (row[x] != 0) {
                row[x] = StaticHues::Recolour(row[x], ramp, partial);
            }
        }
    }
}

// Recolours the pixels of every run of a whole record, in place.
void RecolourRuns(uint8_t* data, const StaticArtRecord& record, const StaticHues::Ramp& ramp,
                  bool partial) {
    for (uint32_t y = 0; y < record.height; ++y) {
        ByteReader r(nullptr, 0);
        if (!record.RowStart(y, &r)) {
            continue;
        }
        auto run = [&](uint32_t, const uint8_t* pixels, uint16_t count) {
            // The walk reads the source record, so `pixels` points into record.data; the same
            // offset leads to the pixel in `data`. This holds only while `data` is a byte-for-byte
            // copy of the whole record.
            uint8_t* p = data + (pixels - record.data);
            for (uint16_t i = 0; i < count; ++i, p += 2) {
                // Pixels are put together from two bytes, low byte first, so a run may start at an
                // odd address: 0x34 0x12 reads as 0x1234.
                const uint16_t c =
                    StaticHues::Recolour(static_cast<uint16_t>(p[0] | p[1] << 8), ramp, partial);
                p[0] = static_cast<uint8_t>(c);
                p[1] = static_cast<uint8_t>(c >> 8);
            }
        };
        WalkStaticRow(r, record.width, run, [](uint32_t, uint16_t, ByteReader&) { return false; });
    }
}

// A transparent colour-keyed 16-bit image, or null.
std::unique_ptr<Texture> SurfaceLike(int width, int height, PixelMemory* memory) {
    auto made = std::make_unique<Texture>();
    if (!made->Create16(width, height, memory)) {
        return nullptr;
    }
    return made;
}

Texture* HuedSurface(const SDL_Surface* from, const StaticHues::Ramp& ramp, bool partial,
                     PixelMemory* memory) {
    std::unique_ptr<Texture> made = SurfaceLike(from->w, from->h, memory);
    if (!made) {
        return new Texture();
    }
    SDL_Surface* to = made->surface;
    // Only the pixels are copied, two bytes each, as the two surfaces may differ in pitch.
    const size_t bytes = 2 * static_cast<size_t>(from->w);
    for (int y = 0; y < from->h; ++y) {
        memcpy(Row(to, y),
               static_cast<const uint8_t*>(from->pixels) + static_cast<size_t>(y) * from->pitch,
               bytes);
    }
    RecolourSurface(to, ramp, partial);
    return made.release();
}

Texture* HuedRuns(const StaticArtRecord& runs, const StaticHues::Ramp& ramp, bool partial,
                  PixelMemory* memory) {
    // Without `memory`, or once it is full, the result becomes a surface, its width rounded up to
    // even: 45 gives 46, 44 stays 44.
    void* copy = memory ? memory->Allocate(runs.size) : nullptr;
    if (!copy) {
        // No room for the copy: the runs decoded into a surface of their own.
        std::unique_ptr<Texture> made = SurfaceLike(static_cast<int>((runs.width + 1) & ~1u),
                                                    static_cast<int>(runs.height), memory);
        if (!made) {
            return new Texture();
        }
        DecodeStaticArt(runs, static_cast<uint8_t*>(made->surface->pixels),
                        static_cast<size_t>(made->surface->pitch));
        RecolourSurface(made->surface, ramp, partial);
        return made.release();
    }
    uint8_t* data = static_cast<uint8_t*>(memcpy(copy, runs.data, runs.size));
    RecolourRuns(data, runs, ramp, partial);
    // The copy has the same layout, so only the data pointer changes.
    StaticArtRecord record = runs;
    record.data = data;
    auto made = std::make_unique<Texture>();
    made->ViewRuns(record);
    return made.release();
}

}  // namespace

Texture* MakeHuedArt(const Texture& art, const StaticHues::Ramp& ramp, bool partial,
                     PixelMemory* memory) {
    if (art.surface && art.surface->format->BytesPerPixel == 2) {
        return HuedSurface(art.surface, ramp, partial, memory);
    }
    if (!art.surface && art.Runs()) {
        return HuedRuns(*art.Runs(), ramp, partial, memory);
    }
    return new Texture();
}
