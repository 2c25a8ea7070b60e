#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "loaders/MulFile.h"
#include "loaders/MulIndex.h"
#include "loaders/UopFile.h"

class Texture;

// Interface images from gumpart.mul and gumpidx.mul. An index entry's extra holds the image
// size (width in the high 16 bits, height in the low 16 bits); the image is a row table of
// 4-byte-unit offsets followed by runs of (colour, count).
class cGumpLoader {
public:
    cGumpLoader(std::string artPath, std::string indexPath);
    // Gumps from a container (gumpartLegacyMUL.uop): entry "build/gumpartlegacymul/%08u.tga"
    // holds the i32 width and i32 height, then the image as gumpart.mul does.
    explicit cGumpLoader(const ContainerPath& container);
    cGumpLoader(const cGumpLoader&) = delete;
    cGumpLoader& operator=(const cGumpLoader&) = delete;

    // A new 16-bit colour-keyed Texture owned by the caller, or null.
    Texture* LoadGump(int id);
    bool CheckGump(int id);

    uint32_t GetCount() const { return count; }

private:
    // Where an image lies: at lookup in a file, or (from a container) in memory.
    struct Location {
        MulFile* file = nullptr;
        int32_t lookup = -1;
        uint32_t extra = 0;
        bool inMemory = false;
        std::vector<uint8_t> image;
    };

    bool Locate(int id, Location& where);
    bool LocateInContainer(int id, Location& where);
    // Reads length bytes at `at` of the image into dst; bytes past its file or past the
    // image in memory read as zeros. Returns the count really read.
    static size_t ReadImageBytes(const Location& where, uint64_t at, uint8_t* dst, size_t length);
    static void DecodeRow(const Location& where, uint64_t start, int width, uint16_t* row);

    IndexedFile files;  // gumpart.mul and gumpidx.mul
    UopFile container;  // in place of them when open
    uint32_t count = 0;
};

extern cGumpLoader* pGumpLoader;
