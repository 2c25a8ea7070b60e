// Drawing of a map block: the terrain pass (land cells stretched over their corner
// altitudes, or flat) and the object pass (statics in depth order).
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "renderer/Characters.h"
#include "renderer/MapBlock.h"
#include "renderer/SDLScreen.h"
#include "renderer/Texture.h"
#include "renderer/TextureBuffer.h"

namespace {

const int CELL_WIDTH = 44;
const int HALF_WIDTH = 22;

}  // namespace

// Blits a whole image with its top-left at (x, y). Positions are checked in 32 bits
// before they go into the media library's 16-bit rectangle, so far-off images are
// skipped rather than wrapped onto the surface.
void BlitWhole(SDL_Surface* image, SDL_Surface* target, int x, int y) {
    if (!image || !target) {
        return;
    }
    if (x >= target->w || y >= target->h || x + image->w <= 0 || y + image->h <= 0) {
        return;
    }
    SDL_Rect dst;
    dst.x = static_cast<Sint16>(x);
    dst.y = static_cast<Sint16>(y);
    dst.w = static_cast<Uint16>(image->w);
    dst.h = static_cast<Uint16>(image->h);
    SDL_BlitSurface(image, nullptr, target, &dst);
}

namespace {

void StorePixel(SDL_Surface* target, int x, int y, Uint32 value) {
    Uint8* p =
        static_cast<Uint8*>(target->pixels) + y * target->pitch + x * target->format->BytesPerPixel;
    switch (target->format->BytesPerPixel) {
        case 1:
            *p = static_cast<Uint8>(value);
            break;
        case 2: {
            Uint16 v16 = static_cast<Uint16>(value);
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

// Copies the pixels of a stretched image (32-bit, red lowest, alpha highest) whose alpha
// is not 0 onto the target, exactly; elsewhere the target stays as it was.
void BlitOpaque(SDL_Surface* image, SDL_Surface* target, int x, int y) {
    const SDL_Rect& clip = target->clip_rect;
    int x0 = std::max<int>(x, clip.x);
    int y0 = std::max<int>(y, clip.y);
    int x1 = std::min<int>(x + image->w, clip.x + clip.w);
    int y1 = std::min<int>(y + image->h, clip.y + clip.h);
    if (x0 >= x1 || y0 >= y1) {
        return;
    }
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) {
        return;
    }
    for (int ty = y0; ty < y1; ++ty) {
        const Uint8* row = static_cast<const Uint8*>(image->pixels) + (ty - y) * image->pitch;
        for (int tx = x0; tx < x1; ++tx) {
            const Uint8* s = row + 4 * (tx - x);
            if (s[3] != 0) {
                StorePixel(target, tx, ty, SDL_MapRGB(target->format, s[0], s[1], s[2]));
            }
        }
    }
    if (SDL_MUSTLOCK(target)) {
        SDL_UnlockSurface(target);
    }
}

// Land cells (tile id up to 0x3FFF) come from land art, ground-like statics from art.
void DrawFlat(const cEntity* e, int ox, int oy, SDL_Surface* target) {
    Texture* art = e->tileid <= 0x3FFF ? pTextureBuffer->GetGroundTexture(e->tileid)
                                       : pTextureBuffer->GetArtTexture(e->tileid);
    if (art && art->surface) {
        BlitWhole(art->surface, target, ox + e->screenx, oy + e->screeny);
    }
}

// Whether (x, y, w, h) touches the clip rectangle; touching edges count.
bool Touches(const SDL_Rect* clip, int x, int y, int w, int h) {
    return !(x > clip->x + clip->w || y > clip->y + clip->h || clip->x > x + w || clip->y > y + h);
}

// Fills one pixel of a stretched image from the texture at (texX, texY), lit from the
// four corner lights by the bilinear weights.
struct StretchWriter {
    SDL_Surface* image;
    SDL_Surface* texture;
    const int* lights;
    int size;
    int last;

    void Put(int column, int row, float texX, float texY) const {
        if (row < 0 || row >= image->h || column < 0 || column >= image->w) {
            return;
        }
        int tx = std::clamp(static_cast<int>(texX), 0, last);
        int ty = std::clamp(static_cast<int>(texY), 0, last);
        const Uint8* texRow =
            static_cast<const Uint8*>(texture->pixels) + (last - ty) * texture->pitch;
        unsigned pixel;
        memcpy(&pixel, texRow + 4 * tx, 4);
        const float* w = BilinearTable[((last - tx) * 32) / size][(ty * 32) / size];
        float light = lights[0] * w[0] + lights[1] * w[1] + lights[2] * w[2] + lights[3] * w[3];
        LightenPixel(&pixel, static_cast<short>(static_cast<int>(light)));
        Uint8* out = static_cast<Uint8*>(image->pixels) + row * image->pitch + 4 * column;
        memcpy(out, &pixel, 4);
    }
};

bool UsableTexture(const SDL_Surface* texture) {
    return texture && texture->format->BytesPerPixel == 4 && texture->w >= 2 &&
           texture->h >= texture->w && texture->pixels;
}

}  // namespace

int CalcStretchHeight(int dTop, int dBottom, int dRight, int& off) {
    off = std::min({0, dTop, dBottom, dRight});
    return std::max({0, dTop, dBottom, dRight}) - off + 1;
}

void LightenPixel(unsigned* pixel, short delta) {
    Uint8* bytes = reinterpret_cast<Uint8*>(pixel);
    for (int i = 0; i < 3; ++i) {
        bytes[i] = static_cast<Uint8>(std::clamp(bytes[i] + delta, 0, 255));
    }
}

SDL_Surface* GetStretchedSurface(int dTop, int dBottom, int dRight, int* cornerLights,
                                 SDL_Surface* texture, int h, int off) {
    if (!UsableTexture(texture) || !cornerLights) {
        return nullptr;
    }
    const int size = texture->w;
    const float scale = static_cast<float>(size) / 22.0f;
    // A top corner lower on screen than the bottom corner cannot be stretched.
    if (dTop > dBottom || h <= 0) {
        return nullptr;
    }
    SDL_Surface* image = SDL_CreateRGBSurface(SDL_SWSURFACE, CELL_WIDTH, h, 32, 0x000000FF,
                                              0x0000FF00, 0x00FF0000, 0xFF000000);
    if (!image) {
        return nullptr;
    }
    SDL_FillRect(image, nullptr, 0);
    SDL_LockSurface(texture);
    const StretchWriter writer{image, texture, cornerLights, size, size - 1};

    // Each column is one anti-diagonal of the texture: the left half runs from the left
    // corner to the top and bottom corners, the right half on to the right corner.
    float start = 0.0f;
    float end = 0.0f;
    const float topStep = static_cast<float>(dTop) / 22.0f;
    const float bottomStep = static_cast<float>(dBottom) / 22.0f;
    for (int i = 0; i < HALF_WIDTH; ++i) {
        float texY = static_cast<float>(i) * scale;
        float texX = 0.0f;
        float count = (end - start) + 1.0f;
        if (count == 0.0f) {
            count = 0.0001f;
        }
        float step = texY / count;
        for (int y = static_cast<int>(start); y <= static_cast<int>(end); ++y) {
            writer.Put(i, y - off, texX, texY);
            texX += step;
            texY -= step;
        }
        start += topStep;
        end += bottomStep;
    }
    const float topRightStep = static_cast<float>(dTop - dRight) / 22.0f;
    const float bottomRightStep = static_cast<float>(dBottom - dRight) / 22.0f;
    for (int i = HALF_WIDTH; i < CELL_WIDTH; ++i) {
        float texY = static_cast<float>(size - 2);
        float texX = static_cast<float>(i - HALF_WIDTH) * scale;
        float step = (texY - texX) / ((end - start) + 1.0f);
        for (int y = static_cast<int>(start); y <= static_cast<int>(end); ++y) {
            writer.Put(i, y - off, texX, texY);
            texX += step;
            texY -= step;
        }
        start -= topRightStep;
        end -= bottomRightStep;
    }
    SDL_UnlockSurface(texture);
    return image;
}

void cMapblock::DrawStretched(cGroundObject* g, int ox, int oy, SDL_Surface* target,
                              SDL_Rect* clip) {
    const int x = g->x;
    const int y = g->y;
    Texture* texmap = pTextureBuffer->GetGroundTexmap(tileids[y][x]);
    if (!texmap || !texmap->surface) {
        g->stretched = 0;  // no ground texture: this cell is drawn flat from now on
        DrawFlat(g, ox, oy, target);
        return;
    }
    int cornerLights[4] = {static_cast<int>(lights[y][x]), static_cast<int>(lights[y + 1][x]),
                           static_cast<int>(lights[y][x + 1]),
                           static_cast<int>(lights[y + 1][x + 1])};
    const int* top = vertices[y][x];
    const int* left = vertices[y + 1][x];
    const int* right = vertices[y][x + 1];
    const int* bottom = vertices[y + 1][x + 1];
    int dTop = top[1] - left[1];
    int dBottom = bottom[1] - left[1];
    int dRight = right[1] - left[1];
    int off = 0;
    int h = CalcStretchHeight(dTop, dBottom, dRight, off);
    int dstX = ox + top[0];
    int dstY = oy + left[1] + off;
    if (clip && !Touches(clip, dstX, dstY, CELL_WIDTH, h)) {
        return;
    }
    SDL_Surface* image =
        GetStretchedSurface(dTop, dBottom, dRight, cornerLights, texmap->surface, h, off);
    if (!image) {
        DrawFlat(g, ox, oy, target);
        return;
    }
    BlitOpaque(image, target, dstX, dstY);
    SDL_FreeSurface(image);
}

void cMapblock::RenderGround(int ox, int oy, SDL_Surface* target, SDL_Rect* clip) {
    if (!pTextureBuffer || !target || Culled(ox, oy)) {
        return;
    }
    for (cEntity* e : objects) {
        if (e->kind != KIND_GROUND) {
            continue;
        }
        cGroundObject* g = static_cast<cGroundObject*>(e);
        if (g->stretched) {
            DrawStretched(g, ox, oy, target, clip);
        } else {
            DrawFlat(g, ox, oy, target);
        }
    }
}

void cMapblock::RenderStatics(int ox, int oy, SDL_Surface* target, SDL_Rect* clip, int kinds) {
    if (!pTextureBuffer || !target || Culled(ox, oy)) {
        return;
    }
    for (const cEntity* e : objects) {
        if (!(e->kind & kinds)) {
            continue;
        }
        if (e->kind == KIND_GROUND) {
            DrawFlat(e, ox, oy, target);
        } else if (e->kind == KIND_STATIC) {
            int x = ox + e->screenx;
            int y = oy + e->screeny;
            if (clip && !Touches(clip, x, y, e->width, e->height)) {
                continue;
            }
            Texture* art = pTextureBuffer->GetArtTexture(e->tileid + 0x4000);
            if (art && art->surface) {
                BlitWhole(art->surface, target, x, y);
            }
        } else if (e->kind == KIND_CHARACTER) {
            DrawCharacter(static_cast<const cStaticCharacter*>(e)->character, ox + e->screenx,
                          oy + e->screeny, target);
        }
    }
}
