/*
 * Draws a terrain cell as a 44-pixel-wide image of a square texture, stretched to the heights of
 * its corners and lit by four corner lights. BuildStretchMap turns a shape into a list of texels
 * with their pixel positions and light weights, and StretchMapCache keeps those lists by shape.
 * CompositeStretched lights and writes them, while StretchedCellPainter keeps the finished pixels
 * of evenly lit cells and hands the rest to CompositeStretched. CalcBilinearTable must have run
 * before anything is lit.
 */
#include "renderer/StretchMap.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>

#include "Geometry.h"
#include "renderer/MapBlock.h"
#include "renderer/SDLScreen.h"
#include "renderer/Texture.h"

namespace {

const size_t MAX_CACHED_MAPS = 4096;

// Records the texel of one image pixel, as the image of a cell is walked.
struct TexelRecorder {
    StretchMap* map;
    int h;
    int size;
    int pitch;
    int last;
    int shift;  // log2 of size when it is a power of two, else -1

    // value / size for value >= 0; textures are 64 or 128 texels wide.
    int Scaled(int value) const { return shift >= 0 ? value >> shift : value / size; }

    void Put(int column, int row, float texX, float texY) const {
        // Pixels outside the image are dropped, but texel positions outside the texture are
        // clamped, since the summed float steps can run past either edge.
        if (row < 0 || row >= h || column < 0 || column >= CELL_WIDTH) {
            return;
        }
        int tx = std::clamp(static_cast<int>(texX), 0, last);
        int ty = std::clamp(static_cast<int>(texY), 0, last);
        StretchTexel t;
        t.row = row;
        t.column = static_cast<uint16_t>(column);
        // The index of a BilinearTable entry, 32 * i + j. For size 64, tx = 0 and ty = 63 give i =
        // j = 2016 / 64 = 31 and so 1023, the last entry; tx = 63 and ty = 0 give 0.
        t.weights = static_cast<uint16_t>(32 * Scaled((last - tx) * 32) + Scaled(ty * 32));
        // Texture rows are read bottom up, at four bytes per texel: ty = 0 takes the last row,
        // which for size 64 and pitch 256 starts at byte 16128.
        t.texOffset = static_cast<uint32_t>((last - ty) * pitch + 4 * tx);
        map->texels.push_back(t);
    }
};

int PowerOfTwoShift(int size) {
    // Ends at 30 so that 1 << shift stays within int. 64 gives 6; 48, zero and negative sizes give
    // -1, which makes Scaled divide.
    for (int shift = 0; shift < 31; ++shift) {
        if (size == 1 << shift) {
            return shift;
        }
    }
    return -1;
}

bool Fits16(int v) {
    return v >= -32768 && v <= 32767;
}

}  // namespace

namespace {

// The walk down one column of the cell image: rows first..last, the texel position
// moving by `step` per row.
struct ColumnWalk {
    int first;
    int last;
    float texX;
    float texY;
    float step;
};

}  // namespace

// Each column is one anti-diagonal of the texture: the left half runs from the left
// corner to the top and bottom corners, the right half on to the right corner. The
// columns are walked side by side, row by row, so that the texels come out in the order
// of the image's memory; each column's positions are summed as if it were walked alone.
void BuildStretchMap(int dTop, int dBottom, int dRight, int size, int pitch, int h, int off,
                     StretchMap* map) {
    // Clearing keeps the vector's capacity, so a buffer handed over by StretchMapCache is reused
    // without a new allocation.
    map->texels.clear();
    // Most shapes cover about half of their 44 x h image.
    map->texels.reserve(static_cast<size_t>(CELL_WIDTH) * std::max(h, 0) / 2 + CELL_WIDTH);
    map->height = h;
    const TexelRecorder writer{map, h, size, pitch, size - 1, PowerOfTwoShift(size)};
    const float scale = static_cast<float>(size) / 22.0f;
    float start = 0.0f;
    float end = 0.0f;
    ColumnWalk columns[CELL_WIDTH];
    const float topStep = static_cast<float>(dTop) / 22.0f;
    const float bottomStep = static_cast<float>(dBottom) / 22.0f;
    for (int i = 0; i < CELL_STEP; ++i) {
        float texY = static_cast<float>(i) * scale;
        // The first and last row both count, hence the + 1; a count of zero, with the end one row
        // above the start, would divide by zero. With dTop = -22, dBottom = 22 and size 64, column
        // 2 spans rows -2 to 2, so count is 5, texY is 5.82 and the step is 1.16.
        float count = (end - start) + 1.0f;
        if (count == 0.0f) {
            count = 0.0001f;
        }
        columns[i] = {static_cast<int>(start), static_cast<int>(end), 0.0f, texY, texY / count};
        start += topStep;
        end += bottomStep;
    }
    // The left half leaves start at dTop and end at dBottom. Over the next 22 columns these steps
    // bring both to dRight, where the edges meet.
    const float topRightStep = static_cast<float>(dTop - dRight) / 22.0f;
    const float bottomRightStep = static_cast<float>(dBottom - dRight) / 22.0f;
    for (int i = CELL_STEP; i < CELL_WIDTH; ++i) {
        // Starting at size - 2 keeps texY above texX in every right-hand column: for size 64 the
        // last one starts at texX = 61.09 and texY = 62, so the distance to walk stays positive.
        float texY = static_cast<float>(size - 2);
        float texX = static_cast<float>(i - CELL_STEP) * scale;
        float step = (texY - texX) / ((end - start) + 1.0f);
        columns[i] = {static_cast<int>(start), static_cast<int>(end), texX, texY, step};
        start -= topRightStep;
        end -= bottomRightStep;
    }
    // The row range has to cover all columns, as their top and bottom edges may peak anywhere
    // along the width.
    int top = columns[0].first;
    int bottom = columns[0].last;
    for (const ColumnWalk& c : columns) {
        top = std::min(top, c.first);
        bottom = std::max(bottom, c.last);
    }
    for (int y = top; y <= bottom; ++y) {
        for (int i = 0; i < CELL_WIDTH; ++i) {
            ColumnWalk& c = columns[i];
            // A column whose last row lies above its first fails this test on every row and yields
            // no pixel.
            if (y < c.first || y > c.last) {
                continue;
            }
            writer.Put(i, y - off, c.texX, c.texY);
            // The position advances even if Put dropped the pixel; otherwise cut-off rows would
            // shift the texture in the rows below them.
            c.texX += c.step;
            c.texY -= c.step;
        }
    }
}

const StretchMap& StretchMapCache::Get(int dTop, int dBottom, int dRight, int size, int pitch) {
    int off = 0;
    int h = CalcStretchHeight(dTop, dBottom, dRight, off);
    // The key has 16 bits for each of the three heights and for size. Pitch has no room in it, so
    // only maps with tightly packed rows, where size implies the pitch, are looked up.
    bool keyable = Fits16(dTop) && Fits16(dBottom) && Fits16(dRight) && size > 0 &&
                   size <= 0xFFFF && pitch == 4 * size;
    // Going through uint16_t first keeps a negative height in its own field: -1 becomes 0xFFFF
    // instead of spreading ones over the fields above.
    uint64_t key = keyable ? (static_cast<uint64_t>(static_cast<uint16_t>(dTop)) |
                              static_cast<uint64_t>(static_cast<uint16_t>(dBottom)) << 16 |
                              static_cast<uint64_t>(static_cast<uint16_t>(dRight)) << 32 |
                              static_cast<uint64_t>(size) << 48)
                           : ~0ull;
    if (keyable) {
        auto found = maps.find(key);
        if (found != maps.end()) {
            return found->second;
        }
    }
    // A full cache is emptied as a whole, and so it is for a shape without a key, which drops any
    // earlier map under the shared key ~0. References returned by earlier calls end here, so a
    // caller must be done with its map before the next Get.
    if (maps.size() >= MAX_CACHED_MAPS || !keyable) {
        for (auto& held : maps) {
            // The texel buffers are set aside, not freed, and serve the next maps to be built.
            spare.push_back(std::move(held.second.texels));
        }
        maps.clear();
    }
    StretchMap& map = maps[key];
    if (!spare.empty()) {
        map.texels = std::move(spare.back());
        spare.pop_back();
    }
    BuildStretchMap(dTop, dBottom, dRight, size, pitch, h, off, &map);
    return map;
}

namespace {

// The colour of a texel lit by the corner lights; its alpha is kept.
inline void LitTexel(const uint8_t* texels, const StretchTexel& t, const int* lights,
                     uint8_t out[4]) {
    memcpy(out, texels + t.texOffset, 4);
    // The weights field counts entries of four floats, so the table is addressed as one flat
    // array: entry 1023 starts at float 4092.
    const float* w = &BilinearTable[0][0][0] + 4 * t.weights;
    short delta = StretchLight(lights, w);
    for (int c = 0; c < 3; ++c) {
        out[c] = LightenChannel(out[c], delta);
    }
}

bool PackedRgb24(const SDL_Surface* s) {
    // True if a pixel is the bytes red, green, blue in memory. The direct writers and CopyLitCell
    // depend on that order, as they skip SDL_MapRGB.
    const SDL_PixelFormat* f = s->format;
    return f->BytesPerPixel == 3 && f->Rmask == 0x0000FF && f->Gmask == 0x00FF00 &&
           f->Bmask == 0xFF0000 && SDL_BYTEORDER == SDL_LIL_ENDIAN;
}

void StoreMapped(SDL_Surface* target, uint8_t* p, const uint8_t rgb[3]) {
    Uint32 value = SDL_MapRGB(target->format, rgb[0], rgb[1], rgb[2]);
    switch (target->format->BytesPerPixel) {
        case 1:
            *p = static_cast<Uint8>(value);
            break;
        case 2: {
            Uint16 v16 = static_cast<Uint16>(value);
            // Copied bytewise, so the pixel's address needs no alignment.
            memcpy(p, &v16, 2);
            break;
        }
        case 3:
#if SDL_BYTEORDER == SDL_BIG_ENDIAN
            // No integer type has three bytes, so they are stored singly, in the order of the
            // machine's own integers.
            p[0] = static_cast<Uint8>(value >> 16);
            p[1] = static_cast<Uint8>(value >> 8);
            p[2] = static_cast<Uint8>(value);
#else
            p[0] = static_cast<Uint8>(value);
            p[1] = static_cast<Uint8>(value >> 8);
            p[2] = static_cast<Uint8>(value >> 16);
#endif
            break;
        default:
            memcpy(p, &value, 4);
            break;
    }
}

}  // namespace

namespace {

// The light deltas of `count` texels, as StretchLight computes them: the same products
// and sums in the same order, four texels at a time.
void TexelLights(const StretchTexel* t, size_t count, const int* lights, int* deltas) {
    const float* table = &BilinearTable[0][0][0];
#if defined(__SSE2__)
    const __m128 l0 = _mm_set1_ps(static_cast<float>(lights[0]));
    const __m128 l1 = _mm_set1_ps(static_cast<float>(lights[1]));
    const __m128 l2 = _mm_set1_ps(static_cast<float>(lights[2]));
    const __m128 l3 = _mm_set1_ps(static_cast<float>(lights[3]));
    // Each round stores four deltas even if fewer texels remain: 5 texels write 8 entries. The
    // caller's array must therefore have room for count rounded up to a multiple of four.
    for (size_t first = 0; first < count; first += 4, t += 4, deltas += 4) {
        // Each texel's four weights, turned into the first weights of the four texels,
        // the second ones, and so on; missing texels of the last group weigh nothing.
        __m128 w[4];
        for (size_t k = 0; k < 4; ++k) {
            w[k] = first + k < count ? _mm_loadu_ps(table + 4 * t[k].weights) : _mm_setzero_ps();
        }
        _MM_TRANSPOSE4_PS(w[0], w[1], w[2], w[3]);
        __m128 light = _mm_add_ps(_mm_mul_ps(l0, w[0]), _mm_mul_ps(l1, w[1]));
        light = _mm_add_ps(light, _mm_mul_ps(l2, w[2]));
        light = _mm_add_ps(light, _mm_mul_ps(l3, w[3]));
        // Truncated to int, then to short, sign and all.
        __m128i delta = _mm_cvttps_epi32(light);
        // Shifting up and back by 16 repeats the conversion to short: 40000 becomes -25536, as it
        // would in StretchLight's short result.
        delta = _mm_srai_epi32(_mm_slli_epi32(delta, 16), 16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(deltas), delta);
    }
#else
    for (size_t i = 0; i < count; ++i) {
        deltas[i] = StretchLight(lights, table + 4 * t[i].weights);
    }
#endif
}

// The packed 24-bit case, wholly inside the clip rectangle: no per-pixel tests but alpha.
// Lights are computed a chunk of texels ahead, four at a time.
void CompositeInside(const StretchMap& map, const uint8_t* texels, const int* lights,
                     uint8_t* origin, int pitch) {
    // Has to stay a multiple of four, because TexelLights fills deltas in whole groups.
    const size_t CHUNK = 256;
    int deltas[CHUNK];
    const size_t n = map.texels.size();
    for (size_t first = 0; first < n; first += CHUNK) {
        size_t count = std::min(CHUNK, n - first);
        const StretchTexel* t = map.texels.data() + first;
        TexelLights(t, count, lights, deltas);
        for (size_t i = 0; i < count; ++i, ++t) {
            const uint8_t* texel = texels + t->texOffset;
            // Alpha 0 is a hole: what was drawn there before stays visible.
            if (texel[3] == 0) {
                continue;
            }
            int delta = deltas[i];
            uint8_t* p = origin + static_cast<ptrdiff_t>(t->row) * pitch + 3 * t->column;
            uint8_t r = LightenChannel(texel[0], delta);
            uint8_t g = LightenChannel(texel[1], delta);
            uint8_t b = LightenChannel(texel[2], delta);
            p[0] = r;
            p[1] = g;
            p[2] = b;
        }
    }
}

}  // namespace

void CompositeStretched(const StretchMap& map, const SDL_Surface* texture, const int* lights,
                        SDL_Surface* target, int x, int y) {
    const SDL_Rect& clip = target->clip_rect;
    const int x0 = clip.x, y0 = clip.y, x1 = clip.x + clip.w, y1 = clip.y + clip.h;
    // Rejected before locking, so cells out of view cost little. The right and bottom clip edges
    // are exclusive: x = x1 is already outside.
    if (x >= x1 || x + CELL_WIDTH <= x0 || y >= y1 || y + map.height <= y0) {
        return;
    }
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) {
        return;
    }
    // The offsets in map were computed from a texture size and pitch, so the map must have been
    // built for this texture's size and pitch, with four bytes per texel.
    const uint8_t* texels = static_cast<const uint8_t*>(texture->pixels);
    uint8_t* pixels = static_cast<uint8_t*>(target->pixels);
    const int bpp = target->format->BytesPerPixel;
    const bool packed = PackedRgb24(target);
    // With the whole 44-pixel image inside the clip rectangle no single pixel needs a clip test; a
    // cell that crosses an edge takes the loop below.
    if (packed && x >= x0 && x + CELL_WIDTH <= x1 && y >= y0 && y + map.height <= y1) {
        CompositeInside(map, texels, lights,
                        pixels + static_cast<ptrdiff_t>(y) * target->pitch + 3 * x, target->pitch);
    } else {
        for (const StretchTexel& t : map.texels) {
            const int tx = x + t.column;
            const int ty = y + t.row;
            if (tx < x0 || tx >= x1 || ty < y0 || ty >= y1 || texels[t.texOffset + 3] == 0) {
                continue;
            }
            uint8_t lit[4];
            LitTexel(texels, t, lights, lit);
            uint8_t* p = pixels + static_cast<ptrdiff_t>(ty) * target->pitch + tx * bpp;
            if (packed) {
                p[0] = lit[0];
                p[1] = lit[1];
                p[2] = lit[2];
            } else {
                StoreMapped(target, p, lit);
            }
        }
    }
    if (SDL_MUSTLOCK(target)) {
        SDL_UnlockSurface(target);
    }
}

namespace {

const size_t MAX_CACHED_CELLS = 4096;

bool FitsBits(int v, int bits) {
    // The range of a signed number of that many bits: 12 gives -2048 to 2047.
    return v >= -(1 << (bits - 1)) && v < (1 << (bits - 1));
}

void BuildLitCell(const StretchMap& map, const SDL_Surface* texture, const int* lights,
                  LitCell* cell) {
    const uint8_t* texels = static_cast<const uint8_t*>(texture->pixels);
    cell->rgb.assign(static_cast<size_t>(CELL_WIDTH) * map.height * 3, 0);
    // Drawn pixels are marked separately, because a texel that is lit to black looks the same as
    // the zero fill in rgb.
    std::vector<uint8_t> drawn(static_cast<size_t>(CELL_WIDTH) * map.height, 0);
    for (const StretchTexel& t : map.texels) {
        if (texels[t.texOffset + 3] == 0) {
            continue;
        }
        uint8_t lit[4];
        LitTexel(texels, t, lights, lit);
        size_t at = static_cast<size_t>(t.row) * CELL_WIDTH + t.column;
        memcpy(&cell->rgb[3 * at], lit, 3);
        drawn[at] = 1;
    }
    cell->spans.clear();
    for (int row = 0; row < map.height; ++row) {
        const uint8_t* line = &drawn[static_cast<size_t>(row) * CELL_WIDTH];
        for (int c = 0; c < CELL_WIDTH;) {
            if (!line[c]) {
                ++c;
                continue;
            }
            int first = c;
            // The end is exclusive: drawn columns 3, 4 and 5 become the span 3 to 6. A hole splits
            // a row into two spans.
            while (c < CELL_WIDTH && line[c]) {
                ++c;
            }
            cell->spans.push_back({row, static_cast<uint16_t>(first), static_cast<uint16_t>(c)});
        }
    }
}

void CopyLitCell(const LitCell& cell, SDL_Surface* target, int x, int y) {
    const SDL_Rect& clip = target->clip_rect;
    const int x0 = clip.x, y0 = clip.y, x1 = clip.x + clip.w, y1 = clip.y + clip.h;
    uint8_t* pixels = static_cast<uint8_t*>(target->pixels);
    for (const LitCell::Span& s : cell.spans) {
        int ty = y + s.row;
        // Both limits are target columns, and first - x leads back to the cell's own column. With
        // x = -10, x0 = 0 and a span of 4 to 30, pixels 0 to 19 are copied from cell column 10 on.
        int first = std::max(x + s.first, x0);
        int end = std::min(x + s.end, x1);
        if (ty < y0 || ty >= y1 || first >= end) {
            continue;
        }
        memcpy(pixels + static_cast<ptrdiff_t>(ty) * target->pitch + 3 * first,
               &cell.rgb[3 * (static_cast<size_t>(s.row) * CELL_WIDTH + (first - x))],
               3 * static_cast<size_t>(end - first));
    }
}

}  // namespace

void StretchedCellPainter::Draw(const StretchMap& map, int dTop, int dBottom, int dRight,
                                int texmapId, const SDL_Surface* texture, const int* lights,
                                SDL_Surface* target, int x, int y) {
    bool even = lights[0] == lights[1] && lights[1] == lights[2] && lights[2] == lights[3];
    // Equal lights let one number stand for all four in the key. Each value must fit its field, or
    // two different cells could share a key, and targets that need locking are left out because
    // CopyLitCell writes without a lock.
    if (!even || !PackedRgb24(target) || SDL_MUSTLOCK(target) || !FitsBits(dTop, 12) ||
        !FitsBits(dBottom, 12) || !FitsBits(dRight, 12) || !FitsBits(lights[0], 12) ||
        texmapId < 0 || texmapId > 0xFFFF) {
        CompositeStretched(map, texture, lights, target, x, y);
        return;
    }
    // Four 12-bit fields and the 16-bit texture id fill the 64 bits; masking turns -1 into 0xFFF.
    // The map itself is not part of the key, so it must be the one belonging to these heights and
    // this texture.
    uint64_t key =
        static_cast<uint64_t>(dTop & 0xFFF) | static_cast<uint64_t>(dBottom & 0xFFF) << 12 |
        static_cast<uint64_t>(dRight & 0xFFF) << 24 |
        static_cast<uint64_t>(lights[0] & 0xFFF) << 36 | static_cast<uint64_t>(texmapId) << 48;
    // Cells hold colours copied from textures, so a changed load count drops them all before the
    // lookup, and none is reused with pixels from before a load.
    if (textureLoads != Texture::LoadCount()) {
        textureLoads = Texture::LoadCount();
        cells.clear();
    }
    auto found = cells.find(key);
    if (found == cells.end()) {
        // Emptied before the insertion, so the iterator to the new cell stays valid for the copy
        // below.
        if (cells.size() >= MAX_CACHED_CELLS) {
            cells.clear();
        }
        found = cells.emplace(key, LitCell()).first;
        BuildLitCell(map, texture, lights, &found->second);
    }
    CopyLitCell(found->second, target, x, y);
}
