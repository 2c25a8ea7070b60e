#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "writer/UopWriter.h"

namespace writer {

// One static as stored in statics0.mul (7 bytes).
struct StaticRecord {
    uint16_t tile;
    uint8_t x;  // cell within the block
    uint8_t y;
    int8_t z;
    uint16_t hue;
};

// Builds mapN.mul, staticsN.mul and staidxN.mul from a description in world cells. Only
// blocks with content are written: the map file is sparse (untouched blocks read as tile 0
// at z 0), so a full-size map costs only its written blocks.
class MapWriter {
public:
    // Map number 2 is 288 x 200 blocks; any other 768 x 512.
    explicit MapWriter(int mapNumber = 1);
    // A map of any size in blocks (the facets: 896 or 768 x 512, 288 x 200, 320 x 256,
    // 181 x 181, 160 x 512).
    MapWriter(int blocksWide, int blocksHigh);

    int Width() const { return width; }
    int Height() const { return height; }

    // Land tile and altitude of world cell (x, y). Throws std::out_of_range off the map.
    void SetCell(int x, int y, uint16_t tile, int8_t z);
    // Every cell of block (bx, by).
    void FillBlock(int bx, int by, uint16_t tile, int8_t z);
    // A static at world cell (x, y); statics of a block keep the order they were added in.
    void AddStatic(int x, int y, int8_t z, uint16_t tile, uint16_t hue = 0);
    // The block's statics index entry says "present, none" (length 0).
    void SetNoStatics(int bx, int by);
    // The block's statics index entry as given, whatever the block holds (damaged files).
    void SetRawIndexEntry(int bx, int by, int32_t lookup, int32_t length, int32_t extra = 0);
    // Raw bytes placed at the start of the statics file, before the blocks' records
    // (targets for raw index entries). Returns their offset.
    uint32_t AddStaticsBytes(const std::vector<uint8_t>& bytes);

    // By default index entries of blocks without statics are written as -1 (no statics),
    // which writes the whole index. When false they stay holes (lookup 0, length 0).
    void SetMarkEmptyBlocks(bool mark) { markEmpty = mark; }

    // Writes the three files; the map file has the full size of the map.
    void Write(const std::string& mapPath, const std::string& staticsPath,
               const std::string& indexPath) const;

    // The statics files only: with WriteContainer, a map whose blocks are in a container.
    void WriteStatics(const std::string& staticsPath, const std::string& indexPath) const;
    // The map blocks as a container (mapNLegacyMUL.uop, N being fileNumber) instead of the
    // map file: entry k, "build/mapNlegacymul/%08u.dat", holds blocks 4096 k to
    // 4096 k + 4095 as the map file does (the last entry ends with the map).
    void WriteContainer(const std::string& path, int fileNumber,
                        const UopLayout& layout = UopLayout()) const;

    // Block (bx, by) as it will be written: its 192 bytes of cells (zeros for a block never
    // set) and its statics in order.
    std::vector<uint8_t> BlockCells(int bx, int by) const;
    std::vector<StaticRecord> BlockStatics(int bx, int by) const;

    static uint64_t BlockOffset(uint32_t blockNumber) { return blockNumber * 196ull; }

private:
    struct Block {
        std::vector<uint8_t> cells;  // 192 bytes once a cell is set
        std::vector<StaticRecord> statics;
        bool hasIndex = false;  // statics or SetNoStatics
        bool rawIndex = false;
        int32_t lookup = -1, length = -1, extra = 0;
    };
    uint32_t Number(int bx, int by) const;
    Block& At(int bx, int by);
    std::vector<uint8_t> StaticsAndIndex(std::vector<uint8_t>& index) const;
    uint64_t BlockCount() const { return static_cast<uint64_t>(width) * height; }

    int width;
    int height;
    bool markEmpty = true;
    std::map<uint32_t, Block> blocks;
    std::vector<uint8_t> extraStatics;
};

}  // namespace writer
