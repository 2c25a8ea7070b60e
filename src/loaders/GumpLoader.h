#pragma once

#include <cstdint>
#include <string>

#include "loaders/MulFile.h"

class Texture;

// Interface images from gumpart.mul and gumpidx.mul. An index entry's extra holds the image
// size (width in the high 16 bits, height in the low 16 bits); the image is a row table of
// 4-byte-unit offsets followed by runs of (colour, count).
class cGumpLoader {
public:
    cGumpLoader(std::string artPath, std::string indexPath);
    cGumpLoader(const cGumpLoader&) = delete;
    cGumpLoader& operator=(const cGumpLoader&) = delete;

    // A new 16-bit colour-keyed Texture owned by the caller, or null.
    Texture* LoadGump(int id);
    bool CheckGump(int id);

    uint32_t GetCount() const { return count; }

private:
    struct Location {
        MulFile* file = nullptr;
        int32_t lookup = -1;
        uint32_t extra = 0;
    };

    bool Locate(int id, Location& where);
    void DecodeRow(MulFile& file, uint64_t start, int width, uint16_t* row);

    MulFile art;
    MulFile index;
    uint32_t count = 0;
};

extern cGumpLoader* pGumpLoader;
