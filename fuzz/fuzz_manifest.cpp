// Web map manifests: fuzzed bytes decoded as they come and again with their last eight
// bytes made the checksum of the rest, so that the mutations reach past the checksum. A
// manifest that decodes encodes back to the same bytes, and its changed tiles stay inside
// the picture.

#include <cstdlib>
#include <string>

#include "FuzzUtil.h"
#include "base/Checksum.h"
#include "output/MapManifest.h"

namespace {

void Decode(const uint8_t* data, size_t size) {
    MapManifest manifest;
    std::string why;
    if (!DecodeManifest(data, size, manifest, why)) {
        return;
    }
    if (EncodeManifest(manifest) != std::string(reinterpret_cast<const char*>(data), size)) {
        abort();
    }
    MapManifest changed = manifest;
    for (MapManifest::Block& block : changed.blocks) {
        block.checksum = ~block.checksum;
    }
    for (const TileIndex& tile : ChangedTiles(manifest, changed, 2, 5, 3)) {
        if (tile.x < 0 || tile.x >= 5 || tile.y < 0 || tile.y >= 3) {
            abort();
        }
    }
}

}  // namespace

VARNEL_FUZZ_TARGET(manifest) {
    Decode(data, size);
    if (size >= 8) {
        fuzz::Bytes fixed(data, data + size);
        uint64_t sum = Checksum64(fixed.data(), size - 8);
        for (int i = 0; i < 8; ++i) {
            fixed[size - 8 + static_cast<size_t>(i)] = static_cast<uint8_t>(sum >> (8 * i));
        }
        Decode(fixed.data(), fixed.size());
    }
    return 0;
}

VARNEL_FUZZ_SEEDS(manifest) {
    MapManifest m;
    m.settings = "DETAIL 2\nFACET 0\n";
    m.files = {{"art.mul", 1234, 0x1122334455667788ull}, {"tiledata.mul", 99, 7}};
    m.picture = {900, 700, 300, -20};
    m.minBlockX = 4;
    m.minBlockY = 5;
    m.maxBlockX = 6;
    m.maxBlockY = 6;
    m.blocks.resize(6);
    for (size_t k = 0; k < m.blocks.size(); ++k) {
        m.blocks[k] = {k * 77, -10, static_cast<int32_t>(-40 - k), 200, 230, -5, 3, 190, 220};
    }
    std::string bytes = EncodeManifest(m);
    return {fuzz::Bytes(bytes.begin(), bytes.end())};
}
