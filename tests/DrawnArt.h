#pragma once

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "loaders/Texture.h"
#include "renderer/screen/SDLScreen.h"

// The bytes a 24-bit (or, with `bpp` 32, 32-bit) surface of w x h pixels holds after an
// image is drawn at (x, y) over a background of changing bytes, with the clip rectangle
// `clip`; `blit` draws it (DrawArt or BlitWhole).
template <class Blit>
std::vector<uint8_t> DrawnBytes(Blit blit, int w, int h, int x, int y, SDL_Rect clip,
                                int bpp = 24) {
    SDL_Surface* s =
        bpp == 24
            ? SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0x0000FF, 0x00FF00, 0xFF0000, 0)
            : SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0);
    const size_t size = static_cast<size_t>(s->pitch) * static_cast<size_t>(h);
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    memcpy(s->pixels, bytes.data(), size);
    SDL_SetClipRect(s, &clip);
    blit(s, x, y);
    memcpy(bytes.data(), s->pixels, size);
    SDL_FreeSurface(s);
    return bytes;
}

// An image drawn by DrawArt and by BlitWhole of its surface.
inline auto DrawArtOf(const Texture& t) {
    return [&t](SDL_Surface* s, int x, int y) { DrawArt(t, s, x, y); };
}
inline auto BlitSurfaceOf(const Texture& t) {
    return [&t](SDL_Surface* s, int x, int y) { BlitWhole(t.surface, s, x, y); };
}
