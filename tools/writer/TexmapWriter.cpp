/*
 * Checks a square texture, packs its pixels and files it with an extra field that tells the two
 * sizes apart.
 */
#include "writer/TexmapWriter.h"

#include <stdexcept>

namespace writer {

void TexmapWriter::Add(uint32_t id, int side, const std::vector<uint16_t>& pixels) {
    if ((side != 64 && side != 128) || pixels.size() != static_cast<size_t>(side) * side) {
        throw std::invalid_argument("textures are 64 x 64 or 128 x 128 pixels");
    }
    ByteWriter w;
    for (uint16_t p : pixels) {
        w.u16(p);
    }
    files.Add(id, w.bytes, side == 128 ? 1 : 0);
}

}  // namespace writer
