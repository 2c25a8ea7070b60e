#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "loaders/MapTypes.h"
#include "loaders/UopFile.h"

// The blocks of a map held in a container (mapNLegacyMUL.uop): entry k, named
// "build/mapNlegacymul/%08u.dat", holds blocks 4096 k to 4096 k + 4095 as in mapN.mul, 196
// bytes each (a 4-byte header, then the 64 cells). The entries are looked up once, when the
// container opens; a block is then found by offset arithmetic. Stored entries are read in
// place, compressed ones inflated once, on first use, and kept. Reads may come from several
// threads at once.
class MapContainer {
public:
    static constexpr uint32_t kBlocksPerEntry = 4096;
    // Entries looked for: far more blocks than the largest map holds.
    static constexpr uint32_t kMaxEntries = 1024;

    // False when the file is absent or not a container. `fileNumber` is the N of the names.
    bool Open(const std::string& path, int fileNumber);
    const std::string& Path() const { return file.Path(); }

    // Blocks held from block 0 on without a gap: whole block records of entries 0, 1, ...
    // up to the first entry that is missing or not full.
    uint64_t HeldBlocks() const { return heldBlocks; }

    // The 64 cells of block `number`; zeros where the entries do not hold them.
    void ReadBlock(uint32_t number, MulBlock* out);

private:
    // One entry of the map: the blocks it holds, and for a compressed entry its inflated
    // payload, made by the first read that needs it.
    struct Part {
        UopFile::Entry entry;
        bool present = false;
        std::string name;
        std::once_flag inflate;
        std::vector<uint8_t> inflated;
    };

    const std::vector<uint8_t>& Inflated(Part& part);

    UopFile file;
    std::deque<Part> parts;
    uint64_t heldBlocks = 0;
};
