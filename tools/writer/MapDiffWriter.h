#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "writer/MapWriter.h"

namespace writer {

// The five diff files of a facet, as bytes.
struct MapDiffFiles {
    std::vector<uint8_t> landList;      // mapdiflN.mul: 32-bit block numbers
    std::vector<uint8_t> land;          // mapdifN.mul: 196-byte blocks
    std::vector<uint8_t> staticsList;   // stadiflN.mul: 32-bit block numbers
    std::vector<uint8_t> staticsIndex;  // stadifiN.mul: 12-byte entries (offset, length, extra)
    std::vector<uint8_t> statics;       // stadifN.mul: 7-byte statics

    // Writes the files of facet `facet` into `folder`: the land pair when it has entries,
    // the statics files when they do (a folder may have one kind alone).
    void Write(const std::string& folder, int facet) const;
};

// Builds a facet's diff files entry by entry, in the order given (a later entry for a
// block wins when read). Block numbers are bx * height + by, not checked, so that damaged
// files can be made too.
class MapDiffWriter {
public:
    // The 192 bytes of cells, as MapWriter::BlockCells gives them.
    void AddLand(uint32_t number, const std::vector<uint8_t>& cells);
    // A statics entry pointing at these records (none: an entry of length 0).
    void AddStatics(uint32_t number, const std::vector<StaticRecord>& records);
    // A statics entry as given, whatever the statics file holds.
    void AddRawStatics(uint32_t number, uint32_t offset, uint32_t length, uint32_t extra = 0);

    // Land and statics of block (bx, by) as `patched` holds them.
    void CopyBlock(const MapWriter& patched, int bx, int by);

    const MapDiffFiles& Files() const { return files; }

private:
    MapDiffFiles files;
};

}  // namespace writer
