/*
 * Paints a top-down map one 8 by 8 block at a time. For each block that meets the requested
 * window, the land tiles first give every cell a colour and an altitude, then the highest visible
 * static on a cell replaces the colour but not the altitude, and finally the cells inside the
 * window are written out as RGB bytes. Art presence and tile flags are looked up once per tile and
 * remembered between draws, so drawing changes the object even though the map stays the same.
 * SetHues has to run before Draw for hues to count.
 */
#include "renderer/draw/RadarMap.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "base/Geometry.h"
#include "loaders/ArtLoader.h"
#include "loaders/Color555.h"
#include "loaders/RadarColLoader.h"
#include "loaders/StaticHues.h"
#include "loaders/Texture.h"
#include "loaders/TileDataLoader.h"
#include "loaders/UOMap.h"

// The factor is in 128ths and the result is capped because z above 0 can overshoot: c = 200 at z =
// 64 gives 200 * 192 / 128 = 300, stored as 255.
uint8_t ShadeChannel(uint8_t c, int z) {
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
    int8_t& known = shows[tile];
    if (known < 0) {
        // The image is loaded only to learn whether it exists and is freed at the end of this
        // block.
        std::unique_ptr<Texture> image(art->LoadArt(FIRST_STATIC_ART + tile));
        known = image ? 1 : 0;
    }
    return known == 1;
}

void RadarMap::SetHues(const StaticHues* table, cTileDataLoader* tileData) {
    hues = table;
    tiledata = tileData;
    // Without hues the tables are emptied, which makes TileFlags answer 0 through its size check.
    // Reassigning also forgets flags read from an earlier tile data loader.
    flags.assign(hues ? cRadarColLoader::kStaticEntries : 0, 0);
    flagsRead.assign(flags.size(), false);
}

uint32_t RadarMap::TileFlags(uint16_t tile) {
    if (!tiledata || tile >= flags.size()) {
        return 0;
    }
    if (!flagsRead[tile]) {
        TileDataStaticEntry entry{};
        flags[tile] = tiledata->LoadEntry(tile, &entry) ? entry.flags : 0;
        // Marked as read even when the entry failed to load, so a failing tile costs one attempt
        // and keeps flags 0.
        flagsRead[tile] = true;
    }
    return flags[tile];
}

uint16_t RadarMap::StaticColor(const staticinfo& s) {
    const uint16_t color = colors.GetStaticColor(s.tileid);
    const uint16_t hue = hues && s.hue ? hues->Resolve(s.hue, TileFlags(s.tileid)) : 0;
    if (hue == 0) {
        return color;
    }
    return StaticHues::Recolour(color, hues->RampOf(hue), (hue & StaticHues::kPartial) != 0);
}

void RadarMap::TopStatics(const staticinfo* statics, int count, BlockColors& out) {
    int top[64];
    const staticinfo* shown[64] = {};
    std::fill(top, top + 64, INT_MIN);
    for (int i = 0; i < count; ++i) {
        const staticinfo& s = statics[i];
        if (s.x >= BLOCK_CELLS || s.y >= BLOCK_CELLS) {
            continue;
        }
        int cell = s.y * BLOCK_CELLS + s.x;
        // Only a strictly lower z loses, so a later static at the same z replaces the earlier one.
        // Shows comes last because it may load art, which is wasted on a static that is already
        // beaten.
        if (s.z < out.landZ[cell] || s.z < top[cell] || !Shows(s.tileid)) {
            continue;
        }
        top[cell] = s.z;
        shown[cell] = &s;
    }
    // Colours are worked out after the search, so hue and flag lookups happen only for the static
    // that won its cell.
    for (int cell = 0; cell < 64; ++cell) {
        if (shown[cell]) {
            out.color[cell] = StaticColor(*shown[cell]);
        }
    }
}

void RadarMap::ColorBlock(int bx, int by, BlockColors& out) {
    MulBlock block;
    // Zeroed first so that a block the loader leaves untouched reads as tile 0 at altitude 0.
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

void RadarMap::PutCell(const BlockColors& block, int cell, uint8_t* out) const {
    uint32_t rgba = Color555ToRgba(block.color[cell]);
    out[0] = static_cast<uint8_t>(rgba);
    out[1] = static_cast<uint8_t>(rgba >> 8);
    out[2] = static_cast<uint8_t>(rgba >> 16);
    if (shade) {
        for (int channel = 0; channel < 3; ++channel) {
            out[channel] = ShadeChannel(out[channel], block.landZ[cell]);
        }
    }
}

void RadarMap::PutBlock(const BlockColors& block, int64_t bx, int64_t by, const Window& w) const {
    // The block is clipped to the window with inclusive ends. With w.x0 = 5, block 0 contributes
    // columns 5..7, and each row then starts at cell index row * 8 + 5.
    const int64_t left = std::max(w.x0, bx * BLOCK_CELLS);
    const int64_t right = std::min(w.x1, bx * BLOCK_CELLS + BLOCK_CELLS - 1);
    const int64_t top = std::max(w.y0, by * BLOCK_CELLS);
    const int64_t bottom = std::min(w.y1, by * BLOCK_CELLS + BLOCK_CELLS - 1);
    for (int64_t y = top; y <= bottom; ++y) {
        uint8_t* out =
            w.rgb + static_cast<size_t>(y - w.y0) * w.pitch + 3 * static_cast<size_t>(left - w.x0);
        int cell =
            static_cast<int>((y - by * BLOCK_CELLS) * BLOCK_CELLS + (left - bx * BLOCK_CELLS));
        for (int64_t x = left; x <= right; ++x, ++cell, out += 3) {
            PutCell(block, cell, out);
        }
    }
}

void RadarMap::Draw(int x0, int y0, int width, int height, uint8_t* rgb, size_t pitch) {
    if (width <= 0 || height <= 0) {
        return;
    }
    // Cells past the largest int are not drawn.
    const Window w{x0,
                   y0,
                   std::min<int64_t>(int64_t{x0} + width - 1, INT_MAX),
                   std::min<int64_t>(int64_t{y0} + height - 1, INT_MAX),
                   rgb,
                   pitch};
    // FloorDiv keeps negative cells in the right block: cell -1 belongs to block -1, where plain
    // division would give 0. The cast is lossless since x1 was capped at INT_MAX.
    const int lastX = FloorDiv(static_cast<int>(w.x1), BLOCK_CELLS);
    const int lastY = FloorDiv(static_cast<int>(w.y1), BLOCK_CELLS);
    // One buffer serves all blocks, as ColorBlock overwrites all 64 colours and altitudes each
    // time.
    BlockColors block;
    // Column by column: the blocks of one column lie back to back in the map file.
    for (int bx = FloorDiv(x0, BLOCK_CELLS); bx <= lastX; ++bx) {
        for (int by = FloorDiv(y0, BLOCK_CELLS); by <= lastY; ++by) {
            ColorBlock(bx, by, block);
            PutBlock(block, bx, by, w);
        }
    }
}
