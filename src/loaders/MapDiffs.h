#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "base/FacetGeometry.h"
#include "loaders/MapTypes.h"
#include "loaders/MulFile.h"

// The diff files with which older clients patch facet N, all little-endian:
//   mapdiflN.mul   32-bit block numbers;   mapdifN.mul   196-byte blocks as in mapN.mul,
//                                          the k-th for the k-th number
//   stadiflN.mul   32-bit block numbers;   stadifiN.mul  12-byte index entries (offset,
//                                          length, extra) into stadifN.mul, the k-th for
//                                          the k-th number; stadifN.mul 7-byte statics
// Block numbers count as in the map file: bx * height + by.
struct MapDiffPaths {
    std::string landList, land;                      // mapdiflN.mul, mapdifN.mul
    std::string staticsList, staticsIndex, statics;  // stadiflN.mul, stadifiN.mul, stadifN.mul
};

// The five paths of facet `facet` in `folder` (empty, or ending in a separator).
MapDiffPaths MapDiffPathsFor(const std::string& folder, int facet);

// A facet's diff files, looked up once when they open: which blocks they patch and where
// each patch lies. Land and statics are separate; a folder may have either pair alone.
// When a list names a block more than once, the later entry wins. Entries that cannot be
// right (a block number outside the facet, a list entry past the end of its data or
// index file, an index entry outside the statics file, a length that is not a whole number
// of records or more statics than a block may hold) are skipped, with one warning per file
// naming how many and the first. What is kept is at most one entry per block of the
// facet. Reads afterwards may come from several threads at once.
class MapDiffs {
public:
    // Where a patched block's statics lie in the statics diff file; count 0 for none.
    struct StaticsSpan {
        uint64_t offset = 0;
        uint32_t count = 0;
    };

    // Reads the lists of the files present for a facet of `geometry`; missing files patch
    // nothing. May be called once.
    void Open(const MapDiffPaths& paths, FacetGeometry geometry);

    // Blocks patched (each counted once).
    size_t LandBlocks() const { return land.size(); }
    size_t StaticsBlocks() const { return statics.size(); }

    // True when block `number`'s land is patched; `out` then holds the diff's cells.
    bool ReadLand(uint32_t number, MulBlock* out);
    // True when block `number`'s statics are patched; `span` then says where they lie in
    // StaticsFile(), wholly inside it.
    bool FindStatics(uint32_t number, StaticsSpan& span) const;
    MulFile& StaticsFile() { return staticsData; }

private:
    void OpenLand(const MapDiffPaths& paths, uint64_t blocks);
    void OpenStatics(const MapDiffPaths& paths, uint64_t blocks);

    MulFile landData;
    MulFile staticsData;
    std::unordered_map<uint32_t, uint64_t> land;  // block number: offset of its cells
    std::unordered_map<uint32_t, StaticsSpan> statics;
};
