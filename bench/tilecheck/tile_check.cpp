// Compares a web map tile with the pixels of a BMP at an offset: tile pixel (x, y) against
// BMP pixel (x + DX, y + DY); pixels of the tile outside the BMP must be black. A tile
// file that does not exist is a black tile (black tiles are not written).
//
// Usage: varnel-tile-check TILE BMP DX DY
// Prints "equal" or how many pixels differ and the first of them. Exit status: 0 equal,
// 1 different, 2 a file could not be read.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "ImageFiles.h"

namespace {

const int TILE = 256;

// The expected pixel at tile pixel (x, y): the BMP's, black outside it.
const uint8_t* Expected(const RgbImage& bmp, int x, int y) {
    static const uint8_t black[3] = {0, 0, 0};
    bool inside = x >= 0 && y >= 0 && x < bmp.width && y < bmp.height;
    return inside ? bmp.At(x, y) : black;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "Usage: %s TILE BMP DX DY\n", argv[0]);
        return 2;
    }
    const std::string tilePath = argv[1];
    const int dx = atoi(argv[3]), dy = atoi(argv[4]);
    RgbImage tile;
    if (std::filesystem::exists(tilePath)) {
        tile = ReadTile(tilePath);
    } else {
        tile.width = tile.height = TILE;
        tile.pixels.assign(3 * size_t(TILE) * TILE, 0);
    }
    RgbImage bmp = ReadBmp(argv[2]);
    if (tile.width != TILE || tile.height != TILE || bmp.width < 0) {
        fprintf(stderr, "%s or %s cannot be read as a tile and a BMP\n", argv[1], argv[2]);
        return 2;
    }
    long differing = 0;
    int firstX = -1, firstY = -1;
    for (int y = 0; y < TILE; ++y) {
        for (int x = 0; x < TILE; ++x) {
            if (memcmp(tile.At(x, y), Expected(bmp, x + dx, y + dy), 3) != 0 && differing++ == 0) {
                firstX = x;
                firstY = y;
            }
        }
    }
    if (differing == 0) {
        printf("equal\n");
        return 0;
    }
    const uint8_t* t = tile.At(firstX, firstY);
    const uint8_t* b = Expected(bmp, firstX + dx, firstY + dy);
    printf("%ld pixels differ; the first at (%d, %d): tile %d,%d,%d, BMP %d,%d,%d\n", differing,
           firstX, firstY, t[0], t[1], t[2], b[0], b[1], b[2]);
    return 1;
}
