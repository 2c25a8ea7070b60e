#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "loaders/MulFile.h"

// Verdata table entries are 20 bytes: file id, block id, lookup, length, extra.
struct stVerdataEntry {
    uint32_t file;
    uint32_t block;
    int32_t lookup;
    int32_t length;
    int32_t extra;
};

// Where the replacement of one entry lies; file is null when there is none.
struct stVerdataPatch {
    MulFile* file = nullptr;
    int32_t lookup = 0;
    int32_t length = 0;
    int32_t extra = 0;
};

enum { VERDATA_FILE_ART = 4, VERDATA_FILE_GUMP = 12 };

class cVerdataLoader {
public:
    explicit cVerdataLoader(const std::string& path);

    // The last table entry for (file, block) wins.
    stVerdataPatch FindPatch(uint32_t file, uint32_t block);

    uint32_t GetCount() const { return static_cast<uint32_t>(entries.size()); }

private:
    MulFile verdata;
    std::vector<stVerdataEntry> entries;
};

extern cVerdataLoader* pVerdataLoader;
