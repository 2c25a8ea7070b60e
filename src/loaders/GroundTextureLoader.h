#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "loaders/MulFile.h"
#include "renderer/Texture.h"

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

    uint32_t GetCount() const { return count; }

    // One file pixel (5-5-5) as a 32-bit word: red lowest, alpha 0xFF highest.
    static uint32_t ConvertPixel(uint16_t c);

private:
    enum class Texels { Rgba32, Rgb555 };

    // The file's colours of texture `id` (side x side), or null.
    const uint8_t* Find(int id, int* side, std::vector<uint8_t>& spare);
    Texture* Load(int id, PixelMemory* memory, Texels texels);

    MulFile textures;
    MulFile index;
    uint32_t count = 0;
};

extern cGroundTextureLoader* pGroundTextureLoader;
