#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// Which ground texture each land tile is stretched with. By default a land tile takes the
// texture of its own id. Given the texture ids of the tile data's land entries, a tile takes
// the texture its entry names, and a tile whose entry names none (texture id 0) has no
// texture: its cells are drawn flat from its land art. Copies share the table.
class LandTextures {
public:
    LandTextures() = default;
    // textureIds[tile] for the land tiles 0..size - 1; tiles past the table have none.
    explicit LandTextures(std::vector<uint16_t> textureIds)
        : ids(std::make_shared<const std::vector<uint16_t>>(std::move(textureIds))) {}

    // The ground texture id of land tile `tile`; -1 when the tile has none.
    int TextureOf(uint16_t tile) const {
        if (!ids) {
            return tile;
        }
        int id = tile < ids->size() ? (*ids)[tile] : 0;
        return id != 0 ? id : -1;
    }
    bool ByTileData() const { return ids != nullptr; }

private:
    std::shared_ptr<const std::vector<uint16_t>> ids;  // null: by the tile's own id
};
