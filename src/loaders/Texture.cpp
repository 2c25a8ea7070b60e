/*
 * Holds either an SDL surface or a view of an art record's runs, never both. Each way of filling a
 * texture first drops what it held through Release, and a failure leaves it empty and returns 0. A
 * new surface adds its bytes to texture_mem and Release takes the same amount off, so the surface
 * must not be swapped without going through these methods.
 */
#include "loaders/Texture.h"

#include <cstring>
#include <string>

#include "base/Debug.h"
#include "base/TextureMemory.h"

// A pixel layout for SDL: the masks say which bits hold each channel, and an alpha mask of 0 means
// no alpha. The flags reach SDL only when it allocates the pixels itself.
struct Texture::Format {
    Uint32 flags;
    int depth;
    Uint32 red, green, blue, alpha;
};

namespace {
int SurfaceBytes(const SDL_Surface* s) {
    return s->pitch * s->h;
}

using Format = Texture::Format;
const Format k555 = {SDL_SWSURFACE | SDL_SRCCOLORKEY, 16, 0x7C00, 0x03E0, 0x001F, 0};
const Format kRgba = {SDL_SWSURFACE, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};
const Format kOpaque555 = {SDL_SWSURFACE, 16, 0x7C00, 0x03E0, 0x001F, 0};

// A surface whose pixels come from `memory` when it has room for them (the surface then
// does not free them), else from SDL, which clears them.
SDL_Surface* NewSurface(const Format& f, int width, int height, PixelMemory* memory) {
    if (width < 0 || height < 0) {
        return nullptr;
    }
    if (memory && width > 0 && height > 0) {
        // Rows rounded up to four bytes, as the library lays out surfaces of its own.
        int pitch = (width * (f.depth / 8) + 3) & ~3;
        // A 16-bit row 5 pixels wide takes (10 + 3) & ~3 = 12 bytes, so 7 rows ask for 84. A null
        // result is no failure: SDL allocates below instead.
        void* pixels = memory->Allocate(static_cast<size_t>(pitch) * static_cast<size_t>(height));
        if (pixels) {
            // The surface only borrows these pixels, so they must outlive it. They are not cleared
            // here.
            return SDL_CreateRGBSurfaceFrom(pixels, width, height, f.depth, pitch, f.red, f.green,
                                            f.blue, f.alpha);
        }
    }
    return SDL_CreateRGBSurface(f.flags, width, height, f.depth, f.red, f.green, f.blue, f.alpha);
}
}  // namespace

Texture::~Texture() {
    Release();
}

void Texture::Release() {
    if (surface) {
        // The size is read from the surface, so this comes before the free.
        texture_mem -= SurfaceBytes(surface);
        SDL_FreeSurface(surface);
        surface = nullptr;
    }
    runs = StaticArtRecord();
}

void Texture::ViewRuns(const StaticArtRecord& record) {
    Release();
    // Only the record's pointer is copied; its bytes must stay alive while the runs are in use.
    // They are not counted in texture_mem.
    runs = record;
}

int Texture::GetWidth() const {
    // The width of a run view is rounded up to even: 43 gives 44, and 44 stays. An empty texture
    // gives 0.
    return surface ? surface->w : static_cast<int>((runs.width + 1) & ~1u);
}

int Texture::GetHeight() const {
    return surface ? surface->h : static_cast<int>(runs.height);
}

int Texture::Create32(int width, int height, PixelMemory* memory) {
    return CreateTexels(kRgba, width, height, memory);
}

int Texture::Create555(int width, int height, PixelMemory* memory) {
    return CreateTexels(kOpaque555, width, height, memory);
}

int Texture::View555(const void* pixels, int width, int height) {
    const Format& f = kOpaque555;
    // The rows must be packed without padding, 2 * width bytes apart: 10 bytes for width 5, where
    // NewSurface would use 12. The caller keeps ownership of the pixels.
    SDL_Surface* view =
        width > 0 && height > 0 && pixels
            ? SDL_CreateRGBSurfaceFrom(const_cast<void*>(pixels), width, height, f.depth, 2 * width,
                                       f.red, f.green, f.blue, f.alpha)
            : nullptr;
    return TakeTexels(view);
}

int Texture::CreateTexels(const Format& format, int width, int height, PixelMemory* memory) {
    return TakeTexels(width > 0 && height > 0 ? NewSurface(format, width, height, memory)
                                              : nullptr);
}

int Texture::TakeTexels(SDL_Surface* made) {
    // The new surface already exists here, so the old and new ones briefly overlap. Releasing
    // after the assignment would free the new one and leak the old.
    Release();
    surface = made;
    if (!surface) {
        VLOG("Out of Memory in Texture::LoadFromData ()", LEVEL_ERROR);
        return 0;
    }
    texture_mem += SurfaceBytes(surface);
    return 1;
}

int Texture::LoadFromData(void* pixels, int width, int height, int bpp) {
    if (bpp != 32) {
        Release();
        return 0;
    }
    if (!Create32(width, height)) {
        return 0;
    }
    const uint8_t* src = static_cast<const uint8_t*>(pixels);
    uint8_t* dst = static_cast<uint8_t*>(surface->pixels);
    for (int y = 0; y < height; ++y) {
        // Source rows are packed while surface rows are `pitch` apart, hence one copy per row.
        memcpy(dst + y * surface->pitch, src + static_cast<size_t>(y) * width * 4,
               static_cast<size_t>(width) * 4);
    }
    return 1;
}

int Texture::Create16(int width, int height, PixelMemory* memory) {
    Release();
    surface = NewSurface(k555, width, height, memory);
    if (!surface) {
        VLOG("Out of Memory in Texture::Create16 ()", LEVEL_ERROR);
        return 0;
    }
    // Pixels of value 0 become transparent. The key is set here because a surface made over
    // `memory` never receives the format's flags.
    SDL_SetColorKey(surface, SDL_SRCCOLORKEY, 0);
    texture_mem += SurfaceBytes(surface);
    return 1;
}

int Texture::LoadFromData16(void* pixels, int width, int height, int /*bpp*/) {
    Release();
    surface = NewSurface(k555, width, height, nullptr);
    if (!surface) {
        VLOG("Out of Memory in Texture::LoadFromData16 ()", LEVEL_ERROR);
        return 0;
    }
    SDL_SetColorKey(surface, SDL_SRCCOLORKEY, 0);
    texture_mem += SurfaceBytes(surface);
    const uint8_t* src = static_cast<const uint8_t*>(pixels);
    uint8_t* dst = static_cast<uint8_t*>(surface->pixels);
    for (int y = 0; y < height; ++y) {
        // At width 5, row 2 is read from byte 20 and, with a pitch of 12, written at byte 24.
        memcpy(dst + y * surface->pitch, src + static_cast<size_t>(y) * width * 2,
               static_cast<size_t>(width) * 2);
    }
    return 1;
}

int Texture::LoadFromFile(const char* name) {
    Release();
    // A null name becomes empty text, since a std::string cannot be built from null.
    std::string message = std::string("Error loading texture: ") + (name ? name : "");
    VLOG(message.c_str(), LEVEL_ERROR);
    return 0;
}
