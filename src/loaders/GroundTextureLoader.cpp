#include "loaders/GroundTextureLoader.h"

#include <vector>

#include "Debug.h"
#include "loaders/ByteReader.h"
#include "loaders/Color555.h"
#include "loaders/MulIndex.h"

cGroundTextureLoader* pGroundTextureLoader = nullptr;

cGroundTextureLoader::cGroundTextureLoader(std::string texturePath, std::string indexPath) {
    textures.Open(texturePath);
    index.Open(indexPath);
    const std::string* missing = !textures.IsOpen() ? &texturePath
                                 : !index.IsOpen()  ? &indexPath
                                                    : nullptr;
    if (missing) {
        std::string message = "Could not load ground texture file: " + *missing;
        VLOG(message.c_str(), LEVEL_ERROR);
        textures.Close();
        index.Close();
        return;
    }
    uint64_t entries = index.Size() / 12;
    count = entries > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(entries);
}

uint32_t cGroundTextureLoader::ConvertPixel(uint16_t c) {
    return Color555ToRgba(c);
}

Texture* cGroundTextureLoader::LoadTexture(int id) {
    if (id < 0 || static_cast<uint32_t>(id) >= count) {
        return nullptr;
    }
    MulIndexEntry entry;
    if (!ReadIndexEntry(index, static_cast<uint32_t>(id), entry) || entry.lookup == -1) {
        return nullptr;
    }
    // Textures are 64 x 64, or 128 x 128 when extra is 1, and must be exactly that long.
    int side = entry.extra == 1 ? 128 : 64;
    if (entry.length != side * side * 2) {
        return nullptr;
    }
    std::vector<uint8_t> raw = textures.ReadRecord(entry.lookup, entry.length);
    if (raw.empty()) {
        std::string message =
            "Damaged ground texture " + std::to_string(id) + ": data outside the texture file";
        VLOG(message.c_str(), LEVEL_WARNING);
        return nullptr;
    }
    Texture* texture = new Texture();
    if (!texture->Create32(side, side)) {
        delete texture;
        return nullptr;
    }
    ByteReader r(raw.data(), raw.size());
    uint8_t* rows = static_cast<uint8_t*>(texture->surface->pixels);
    for (int y = 0; y < side; ++y) {
        uint32_t* row =
            reinterpret_cast<uint32_t*>(rows + static_cast<size_t>(y) * texture->surface->pitch);
        for (int x = 0; x < side; ++x) {
            row[x] = ConvertPixel(r.u16le());
        }
    }
    return texture;
}
