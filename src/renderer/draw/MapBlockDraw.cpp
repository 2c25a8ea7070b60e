// Drawing of a map block: the terrain pass (land cells stretched over their corner
// altitudes, or flat) and the object pass (statics in depth order).
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/Geometry.h"
#include "loaders/Texture.h"
#include "renderer/draw/Characters.h"
#include "renderer/screen/SDLScreen.h"
#include "renderer/world/DrawContext.h"
#include "renderer/world/ImageStore.h"
#include "renderer/world/MapBlock.h"
#include "renderer/world/StretchMap.h"
#include "renderer/world/StretchMapCache.h"
#include "renderer/world/StretchedCellPainter.h"
#include "renderer/world/TextureBuffer.h"

namespace {

// Land cells (tile id up to 0x3FFF) come from land art, ground-like statics from art.
void DrawFlat(TextureBuffer& images, const cEntity* e, int ox, int oy, SDL_Surface* target) {
    Texture* art = e->tileid <= 0x3FFF ? images.GetGroundTexture(e->tileid)
                                       : images.GetStaticArt(e->tileid, e->hue, e->tileflags);
    if (art) {
        DrawArt(*art, target, ox + e->screenx, oy + e->screeny);
    }
}

// Whether (x, y, w, h) touches the clip rectangle; touching edges count.
bool Touches(const SDL_Rect* clip, int x, int y, int w, int h) {
    return !(x > clip->x + clip->w || y > clip->y + clip->h || clip->x > x + w || clip->y > y + h);
}

// A ground texture `source` reads, at least as tall as wide, of rows whole texels long.
bool UsableTexture(const SDL_Surface* texture, const TexelSource& source) {
    return source.bytes && texture->pitch % source.bytes == 0 && texture->w >= 2 &&
           texture->w <= MAX_STRETCH_TEXTURE && texture->h >= texture->w;
}

}  // namespace

void LightenPixel(unsigned* pixel, short delta) {
    Uint8* bytes = reinterpret_cast<Uint8*>(pixel);
    for (int i = 0; i < 3; ++i) {
        bytes[i] = static_cast<Uint8>(std::clamp(bytes[i] + delta, 0, 255));
    }
}

SDL_Surface* GetStretchedSurface(int dTop, int dBottom, int dRight, int* cornerLights,
                                 SDL_Surface* texture, int h, int off) {
    // A top corner lower on screen than the bottom corner cannot be stretched.
    const TexelSource source(texture);
    if (!UsableTexture(texture, source) || !cornerLights || dTop > dBottom || h <= 0) {
        return nullptr;
    }
    SDL_Surface* image = SDL_CreateRGBSurface(SDL_SWSURFACE, CELL_WIDTH, h, 32, 0x000000FF,
                                              0x0000FF00, 0x00FF0000, 0xFF000000);
    if (!image) {
        return nullptr;
    }
    SDL_FillRect(image, nullptr, 0);
    StretchMap map;
    BuildStretchMap(dTop, dBottom, dRight, texture->w, source.rowTexels, h, off, &map);
    map.ForEachTexel([&](int row, int column, uint32_t index, uint32_t weights) {
        unsigned pixel = source.At(index);
        LightenPixel(&pixel, StretchLight(cornerLights, &BilinearTable[0][0][0] + 4 * weights));
        Uint8* out = static_cast<Uint8*>(image->pixels) + row * image->pitch + 4 * column;
        memcpy(out, &pixel, 4);
    });
    return image;
}

cMapblock::CornerRise cMapblock::Rise(int x, int y) const {
    const int left = vertices[y + 1][x][1];
    return {vertices[y][x][1] - left, vertices[y + 1][x + 1][1] - left,
            vertices[y][x + 1][1] - left};
}

void cMapblock::PrefetchStretched(DrawContext& context, const cGroundObject* g) const {
    SharedStretchMaps* shared = context.SharedMaps();
    if (!shared) {
        return;  // the caches of the interactive path are not asked twice
    }
    const Texture* texmap = context.images.GetGroundTexmap(texmapids[g->y][g->x]);
    const SDL_Surface* texture = texmap ? texmap->surface : nullptr;
    const TexelSource source(texture);
    if (!texture || !UsableTexture(texture, source)) {
        return;
    }
    const CornerRise rise = Rise(g->x, g->y);
    context.stretchMaps.Prefetch(rise.top, rise.bottom, rise.right, texture->w, source.rowTexels,
                                 shared);
    const size_t bytes = static_cast<size_t>(texture->pitch) * static_cast<size_t>(texture->h);
    for (size_t at = 0; at < bytes; at += 4096) {
        __builtin_prefetch(source.pixels + at);
    }
}

void cMapblock::DrawStretched(DrawContext& context, cGroundObject* g, int ox, int oy,
                              SDL_Surface* target, SDL_Rect* clip) {
    const int x = g->x;
    const int y = g->y;
    Texture* texmap = context.images.GetGroundTexmap(texmapids[y][x]);
    if (!texmap || !texmap->surface) {
        g->stretched = 0;  // no ground texture: this cell is drawn flat from now on
        DrawFlat(context.images, g, ox, oy, target);
        return;
    }
    int cornerLights[4] = {static_cast<int>(lights[y][x]), static_cast<int>(lights[y + 1][x]),
                           static_cast<int>(lights[y][x + 1]),
                           static_cast<int>(lights[y + 1][x + 1])};
    const int* top = vertices[y][x];
    const int* left = vertices[y + 1][x];
    const CornerRise rise = Rise(x, y);
    const int dTop = rise.top;
    const int dBottom = rise.bottom;
    const int dRight = rise.right;
    int off = 0;
    int h = CalcStretchHeight(dTop, dBottom, dRight, off);
    int dstX = ox + top[0];
    int dstY = oy + left[1] + off;
    if (clip && !Touches(clip, dstX, dstY, CELL_WIDTH, h)) {
        return;
    }
    // A top corner lower on screen than the bottom corner cannot be stretched.
    const SDL_Surface* texture = texmap->surface;
    const TexelSource source(texture);
    if (!UsableTexture(texture, source) || dTop > dBottom || h <= 0) {
        DrawFlat(context.images, g, ox, oy, target);
        return;
    }
    const StretchMap& map = context.stretchMaps.Get(dTop, dBottom, dRight, texture->w,
                                                    source.rowTexels, context.SharedMaps());
    context.cellPainter.Draw(map, dTop, dBottom, dRight, texmapids[y][x],
                             context.images.GroundLoads(), source, cornerLights, target, dstX,
                             dstY);
}

void cMapblock::RenderGround(DrawContext& context, int ox, int oy, SDL_Surface* target,
                             SDL_Rect* clip) {
    if (!target || Culled(ox, oy)) {
        return;
    }
    // Each stretched cell's map and texture are asked for while the cell before it is
    // drawn: cells seldom share them with the one before, and both are seldom in the cache.
    cGroundObject* pending = nullptr;
    for (cEntity* e : objects) {
        if (e->kind != KIND_GROUND) {
            continue;
        }
        cGroundObject* g = static_cast<cGroundObject*>(e);
        if (!g->stretched) {
            if (pending) {
                DrawStretched(context, pending, ox, oy, target, clip);
                pending = nullptr;
            }
            DrawFlat(context.images, g, ox, oy, target);
            continue;
        }
        PrefetchStretched(context, g);
        if (pending) {
            DrawStretched(context, pending, ox, oy, target, clip);
        }
        pending = g;
    }
    if (pending) {
        DrawStretched(context, pending, ox, oy, target, clip);
    }
}

void cMapblock::RenderStatics(DrawContext& context, int ox, int oy, SDL_Surface* target,
                              SDL_Rect* clip, int kinds) {
    if (!target || Culled(ox, oy)) {
        return;
    }
    for (const cEntity* e : objects) {
        if (!(e->kind & kinds)) {
            continue;
        }
        if (e->kind == KIND_GROUND) {
            DrawFlat(context.images, e, ox, oy, target);
        } else if (e->kind == KIND_STATIC) {
            int x = ox + e->screenx;
            int y = oy + e->screeny;
            if (clip && !Touches(clip, x, y, e->width, e->height)) {
                continue;
            }
            Texture* art =
                context.images.GetStaticArt(e->tileid + FIRST_STATIC_ART, e->hue, e->tileflags);
            if (art) {
                DrawArt(*art, target, x, y);
            }
        } else if (e->kind == KIND_CHARACTER) {
            DrawCharacter(static_cast<const cStaticCharacter*>(e)->character, ox + e->screenx,
                          oy + e->screeny, target);
        }
    }
}
