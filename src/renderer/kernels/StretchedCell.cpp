/*
 * Draws stretched ground cells, lit from their four corners. For each pixel a StretchMap gives a
 * texel index and a weight index; the TexelSource supplies the colour, and the weights blend the
 * corner lights into one amount added to red, green and blue. CompositeStretched drops cells
 * outside the clip rectangle, then picks the active kernel or the pixel-by-pixel path by the
 * target's format. CalcBilinearTable must run before the first draw, since both the weights and so
 * the light come from its table.
 */
#include "renderer/kernels/StretchedCell.h"

#include <algorithm>

#include "base/Geometry.h"
#include "renderer/kernels/Kernels.h"

float BilinearTable[32][32][4];

// A step is 1/32, so fractions run from 0 to 31/32 and an entry's four weights add up to 1. For i
// = 8 and j = 16, fy is 0.25 and fx 0.5, giving 0.125, 0.125, 0.375 and 0.375.
void CalcBilinearTable() {
    for (int i = 0; i < 32; ++i) {
        float fy = static_cast<float>(i) * 0.03125f;
        for (int j = 0; j < 32; ++j) {
            float fx = static_cast<float>(j) * 0.03125f;
            BilinearTable[i][j][0] = fx * fy;
            BilinearTable[i][j][1] = (1.0f - fx) * fy;
            BilinearTable[i][j][2] = fx * (1.0f - fy);
            BilinearTable[i][j][3] = (1.0f - fx) * (1.0f - fy);
        }
    }
}

// Keeps a pointer into the surface, which must therefore outlive this object. On an early return
// bytes stays 0, which CompositeStretched takes as nothing to draw.
TexelSource::TexelSource(const SDL_Surface* texture) {
    if (!texture || !texture->pixels) {
        return;
    }
    const SDL_PixelFormat* f = texture->format;
    if (f->BytesPerPixel == 4) {
        bytes = 4;
    } else if (f->BytesPerPixel == 2 && f->Rmask == 0x7C00 && f->Gmask == 0x03E0 &&
               f->Bmask == 0x001F && !(texture->flags & SDL_SRCCOLORKEY)) {
        // A colour-keyed surface does not get here, because At converts a texel without testing it
        // against a key.
        bytes = 2;
    } else {
        return;
    }
    pixels = static_cast<const uint8_t*>(texture->pixels);
    // The pitch may include padding, so it gives the row step: 256 bytes at 2 a texel are 128
    // texels.
    rowTexels = texture->pitch / bytes;
}

bool PackedRgb24(const SDL_Surface* s) {
    const SDL_PixelFormat* f = s->format;
    return f->BytesPerPixel == 3 && f->Rmask == 0x0000FF && f->Gmask == 0x00FF00 &&
           f->Bmask == 0xFF0000 && SDL_BYTEORDER == SDL_LIL_ENDIAN;
}

namespace {

void StoreMapped(SDL_Surface* target, uint8_t* p, const uint8_t rgb[3]) {
    Uint32 value = SDL_MapRGB(target->format, rgb[0], rgb[1], rgb[2]);
    switch (target->format->BytesPerPixel) {
        case 1:
            *p = static_cast<Uint8>(value);
            break;
        case 2: {
            Uint16 v16 = static_cast<Uint16>(value);
            // A byte copy works whatever the alignment of p.
            memcpy(p, &v16, 2);
            break;
        }
        case 3:
#if SDL_BYTEORDER == SDL_BIG_ENDIAN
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

// A target of any other format: pixel by pixel, each tested against the clip rectangle.
void CompositeMapped(const StretchMap& map, const TexelSource& source, const int* lights,
                     SDL_Surface* target, int x, int y) {
    const SDL_Rect& clip = target->clip_rect;
    uint8_t* pixels = static_cast<uint8_t*>(target->pixels);
    const int bpp = target->format->BytesPerPixel;
    map.ForEachTexel([&](int row, int column, uint32_t index, uint32_t weights) {
        const int tx = x + column;
        const int ty = y + row;
        if (tx < clip.x || tx >= clip.x + clip.w || ty < clip.y || ty >= clip.y + clip.h) {
            return;
        }
        uint8_t lit[4];
        LitTexel(source, index, weights, lights, lit);
        if (lit[3] != 0) {
            StoreMapped(target, pixels + static_cast<ptrdiff_t>(ty) * target->pitch + tx * bpp,
                        lit);
        }
    });
}

}  // namespace

void CompositeStretched(const StretchMap& map, const TexelSource& source, const int* lights,
                        SDL_Surface* target, int x, int y) {
    const SDL_Rect& clip = target->clip_rect;
    const int x0 = clip.x, y0 = clip.y, x1 = clip.x + clip.w, y1 = clip.y + clip.h;
    if (!source.bytes || x >= x1 || x + CELL_WIDTH <= x0 || y >= y1 || y + map.height <= y0) {
        return;
    }
    // The pixel pointer is read only after the lock; if locking fails, nothing is drawn and
    // nothing needs unlocking.
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) {
        return;
    }
    if (PackedRgb24(target)) {
        // The clip in the cell's own columns and rows, ends exclusive: with x = -10 and a clip
        // starting at 0, drawing starts at column 10.
        const kernels::CellClip cell = {std::max(x0 - x, 0), std::min(x1 - x, CELL_WIDTH),
                                        std::max(y0 - y, 0), std::min(y1 - y, map.height)};
        kernels::Active().stretchedCell(map, source, lights, cell,
                                        static_cast<uint8_t*>(target->pixels), target->pitch, x, y);
    } else {
        CompositeMapped(map, source, lights, target, x, y);
    }
    if (SDL_MUSTLOCK(target)) {
        SDL_UnlockSurface(target);
    }
}
