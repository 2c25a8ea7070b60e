#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "loaders/MulIndex.h"
#include "loaders/Texture.h"

// Reads the square ground textures of texmaps.mul / texidx.mul: 64 x 64, or 128 x 128 when
// the entry's extra field is 1, 16-bit 5-5-5 pixels turned into 32-bit opaque colours.
class cGroundTextureLoader {
public:
    cGroundTextureLoader(std::string texturePath, std::string indexPath);

    // Texture `id` as a new 32-bit Texture owned by the caller, or null; its pixels from
    // `memory` when given and it has room.
    Texture* LoadTexture(int id, PixelMemory* memory = nullptr);
    // The same texture as an opaque 16-bit 5-5-5 Texture (no colour key): the file's
    // colours as they are, half the memory of the 32-bit one.
    Texture* LoadTexture555(int id, PixelMemory* memory = nullptr);
    // The same 5-5-5 texture with its pixels left in place in the mapped texture file: no
    // copy, and bit 15 as the file has it (it carries no colour). Valid only while this
    // loader lives. Where the file is not mapped, a copy as LoadTexture555 makes.
    Texture* ViewTexture555(int id, PixelMemory* memory = nullptr);

    uint32_t GetCount() const { return count; }

    // One file pixel (5-5-5) as a 32-bit word: red lowest, alpha 0xFF highest.
    static uint32_t ConvertPixel(uint16_t c);

private:
    enum class Texels { Rgba32, Rgb555 };

    // Where the file's colours of texture `id` (side x side) lie; false when it has none.
    bool Locate(int id, int* side, uint64_t* offset);
    Texture* Load(int id, PixelMemory* memory, Texels texels);

    IndexedFile files;  // texmaps.mul and texidx.mul
    uint32_t count = 0;
};

extern cGroundTextureLoader* pGroundTextureLoader;
