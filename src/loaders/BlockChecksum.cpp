/*
 * Packs a block's cells, then seven bytes per static, into one buffer and hashes it in a single
 * pass, so the same statics in another order give another checksum.
 */
#include "loaders/BlockChecksum.h"

#include <cstring>
#include <memory>
#include <vector>

#include "base/Checksum.h"
#include "loaders/MapTypes.h"
#include "loaders/UOMap.h"

namespace {
// Bytes of a static that count: tile (2), x, y, z (1 each), hue (2).
const size_t kStaticBytes = 7;
}  // namespace

uint64_t BlockChecksum(MapLoader& map, int bx, int by) {
    MulBlock block;
    // Bytes the loader leaves unwritten must be zero, or equal blocks could hash differently.
    memset(&block, 0, sizeof block);
    map.LoadMapBlock(bx, by, &block);
    int count = 0;
    std::unique_ptr<staticinfo[]> statics(map.LoadStatics(bx, by, count));
    // A null statics array counts as zero entries, whatever count says.
    std::vector<uint8_t> bytes(sizeof block +
                               kStaticBytes * static_cast<size_t>(statics ? count : 0));
    memcpy(bytes.data(), &block, sizeof block);
    uint8_t* at = bytes.data() + sizeof block;
    for (int i = 0; statics && i < count; ++i, at += kStaticBytes) {
        const staticinfo& s = statics[i];
        uint16_t tile = s.tileid;
        uint16_t hue = s.hue;
        // Low byte first, field by field, keeping struct padding and the object id out: tile
        // 0x0EED becomes ED, 0E.
        const uint8_t values[kStaticBytes] = {static_cast<uint8_t>(tile),
                                              static_cast<uint8_t>(tile >> 8),
                                              s.x,
                                              s.y,
                                              static_cast<uint8_t>(s.z),
                                              static_cast<uint8_t>(hue),
                                              static_cast<uint8_t>(hue >> 8)};
        memcpy(at, values, kStaticBytes);
    }
    return Checksum64(bytes.data(), bytes.size());
}
