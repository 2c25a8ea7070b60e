/*
 * Paints a rectangle of map cells into an RGB buffer, one pixel per cell. Draw walks the 8x8
 * blocks that the rectangle touches; ColorBlock fills one block's colours and land heights,
 * letting TopStatics replace the colour where a static lies on top, and PutBlock writes the part
 * of the block inside the rectangle. One BlockColors is reused throughout, since ColorBlock
 * overwrites all 64 cells each time. Answers on whether a static has art are kept across calls.
 */
#include "renderer/RadarMap.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "loaders/ArtLoader.h"
#include "loaders/RadarColLoader.h"
#include "loaders/UOMap.h"
#include "renderer/Texture.h"

namespace {
const int kBlockSide = 8;
const int kStaticArtBase = 0x4000;

// The block holding cell c: c >> 3 rounded toward minus infinity, also for negative c.
int64_t BlockOf(int64_t c) {
    // Plain division truncates toward zero and would put cell -1 in block 0. Here -1 and -8 both
    // give -1, and -9 gives -(16 / 8) = -2.
    return c >= 0 ? c / kBlockSide : -((-c + kBlockSide - 1) / kBlockSide);
}
}  // namespace

RadarRgb RadarColorToRgb(uint16_t color) {
    return RadarRgb{static_cast<uint8_t>(((color >> 10) & 31) << 3),
                    static_cast<uint8_t>(((color >> 5) & 31) << 3),
                    static_cast<uint8_t>((color & 31) << 3)};
}

uint8_t ShadeChannel(uint8_t c, int z) {
    // 128 is the neutral factor: z = 0 keeps c, z = -128 gives black, and c = 200 at z = 64 gives
    // 300, capped to 255.
    int factor = std::clamp(128 + z, 0, 255);
    return static_cast<uint8_t>(std::min(255, c * factor / 128));
}

RadarMap::RadarMap(MapLoader& source, const cRadarColLoader& radarColors, cArtLoader* artLoader,
                   bool shadeByAltitude)
    : map(source),
      colors(radarColors),
      art(artLoader),
      shade(shadeByAltitude),
      shows(cRadarColLoader::kStaticEntries, -1) {}

bool RadarMap::Shows(uint16_t tile) {
    if (!art) {
        return true;
    }
    // -1 means not asked yet. A failed load is stored as 0, so the art is tried once per tile.
    int8_t& known = shows[tile];
    if (known < 0) {
        std::unique_ptr<Texture> image(art->LoadArt(kStaticArtBase + tile));
        known = image ? 1 : 0;
    }
    return known == 1;
}

void RadarMap::TopStatics(const staticinfo* statics, int count, BlockColors& out) {
    int top[64];
    std::fill(top, top + 64, INT_MIN);
    for (int i = 0; i < count; ++i) {
        const staticinfo& s = statics[i];
        if (s.x >= kBlockSide || s.y >= kBlockSide) {
            continue;
        }
        int cell = s.y * kBlockSide + s.x;
        // Equal heights pass, so the later static in the list wins a tie. Shows comes last because
        // it may load art, and a tile it rejects leaves top untouched.
        if (s.z < out.landZ[cell] || s.z < top[cell] || !Shows(s.tileid)) {
            continue;
        }
        top[cell] = s.z;
        out.color[cell] = colors.GetStaticColor(s.tileid);
    }
}

void RadarMap::ColorBlock(int bx, int by, BlockColors& out) {
    MulBlock block;
    memset(&block, 0, sizeof block);
    map.LoadMapBlock(bx, by, &block);
    for (int c = 0; c < 64; ++c) {
        out.color[c] = colors.GetLandColor(block.cells[c].tileid);
        out.landZ[c] = block.cells[c].z;
    }
    int count = 0;
    std::unique_ptr<staticinfo[]> statics(map.LoadStatics(bx, by, count));
    if (statics) {
        TopStatics(statics.get(), count, out);
    }
}

RadarRgb RadarMap::CellRgb(const BlockColors& block, int cell) const {
    RadarRgb rgb = RadarColorToRgb(block.color[cell]);
    if (shade) {
        // The height is the land's, even where a static gave the colour.
        int z = block.landZ[cell];
        rgb = RadarRgb{ShadeChannel(rgb.r, z), ShadeChannel(rgb.g, z), ShadeChannel(rgb.b, z)};
    }
    return rgb;
}

void RadarMap::PutBlock(const BlockColors& block, int64_t bx, int64_t by, const Window& w) const {
    const int64_t left = std::max(w.x0, bx * kBlockSide);
    const int64_t right = std::min(w.x1, bx * kBlockSide + kBlockSide - 1);
    const int64_t top = std::max(w.y0, by * kBlockSide);
    const int64_t bottom = std::min(w.y1, by * kBlockSide + kBlockSide - 1);
    for (int64_t y = top; y <= bottom; ++y) {
        uint8_t* out =
            w.rgb + static_cast<size_t>(y - w.y0) * w.pitch + 3 * static_cast<size_t>(left - w.x0);
        int cell = static_cast<int>((y - by * kBlockSide) * kBlockSide + (left - bx * kBlockSide));
        for (int64_t x = left; x <= right; ++x, ++cell, out += 3) {
            RadarRgb c = CellRgb(block, cell);
            out[0] = c.r;
            out[1] = c.g;
            out[2] = c.b;
        }
    }
}

void RadarMap::Draw(int x0, int y0, int width, int height, uint8_t* rgb, size_t pitch) {
    if (width <= 0 || height <= 0) {
        return;
    }
    // The edges are inclusive and held in 64 bits, so x0 + width - 1 cannot overflow near INT_MAX.
    const Window w{x0, y0, int64_t{x0} + width - 1, int64_t{y0} + height - 1, rgb, pitch};
    BlockColors block;
    // Column by column: the blocks of one column lie back to back in the map file.
    for (int64_t bx = BlockOf(w.x0); bx <= BlockOf(w.x1); ++bx) {
        for (int64_t by = BlockOf(w.y0); by <= BlockOf(w.y1); ++by) {
            ColorBlock(static_cast<int>(bx), static_cast<int>(by), block);
            PutBlock(block, bx, by, w);
        }
    }
}
