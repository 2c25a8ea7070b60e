#pragma once

#include <SDL.h>

#include <cstddef>

#include "base/BufferEntry.h"
#include "loaders/StaticArtRecord.h"

// Memory for image pixels that outlives every image made in it. Allocate hands out zeroed
// bytes aligned to 16, or null when it has none left; the image then takes its own.
class PixelMemory {
public:
    virtual void* Allocate(size_t bytes) = 0;

protected:
    ~PixelMemory() = default;
};

// One image surface. Art and gumps are 16-bit 5-5-5 colour-keyed surfaces (key 0 is
// transparent); ground textures are 32-bit with red in the lowest byte, alpha highest, or,
// in the batch image store, opaque 16-bit 5-5-5 without a colour key.
class Texture : public BufferEntry {
public:
    Texture() = default;
    ~Texture() override;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    int LoadFromData(void* pixels, int width, int height, int bpp);
    // An uninitialised 32-bit surface (red lowest, alpha highest) for the caller to fill,
    // made like LoadFromData. With `memory`, the pixels are taken from it when
    // it has room (and are then zeros).
    int Create32(int width, int height, PixelMemory* memory = nullptr);
    // An uninitialised opaque 16-bit 5-5-5 surface (no colour key), made like Create32; its
    // pixels from `memory` when it has room.
    int Create555(int width, int height, PixelMemory* memory = nullptr);
    // An opaque 16-bit 5-5-5 surface over `pixels` (rows 2 * width bytes apart), which the
    // caller keeps alive and unchanged for the texture's life. The surface must only be
    // read.
    int View555(const void* pixels, int width, int height);
    // A zeroed (transparent) 16-bit surface; its pixels from `memory` when it has room.
    int Create16(int width, int height, PixelMemory* memory = nullptr);
    int LoadFromData16(void* pixels, int width, int height, int bpp);
    int LoadFromFile(const char* name);

    // A static image kept as its record's runs, drawn by DrawArt, in place of a surface:
    // `record` must be whole (StaticArtIsWhole), and its bytes stay alive and unchanged
    // for the texture's life. Sizes are those of the decoded surface (an even width).
    void ViewRuns(const StaticArtRecord& record);
    const StaticArtRecord* Runs() const { return runs.data ? &runs : nullptr; }

    int GetWidth() const;
    int GetHeight() const;

    SDL_Surface* surface = nullptr;

    struct Format;  // a surface layout

private:
    int CreateTexels(const Format& format, int width, int height, PixelMemory* memory);
    // Holds `made` (null: none could be made) in place of the current surface.
    int TakeTexels(SDL_Surface* made);
    void Release();

    StaticArtRecord runs;
};
