/*
 * Holds a map as a sorted table of the blocks touched so far and writes it as map, statics and
 * index files, or with the land in a container. World cells are split into a block number and a
 * place within an 8 x 8 block. Setters create blocks on demand through At, while the const readers
 * look them up without creating them. The table's order by number lets the writing loops go
 * through blocks in file order, which WriteContainer relies on.
 */
#include "writer/MapWriter.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "writer/ByteWriter.h"

namespace writer {

MapWriter::MapWriter(int mapNumber)
    : MapWriter(mapNumber == 2 ? 288 : 768, mapNumber == 2 ? 200 : 512) {}

MapWriter::MapWriter(int blocksWide, int blocksHigh) : width(blocksWide), height(blocksHigh) {}

// Numbers run down each column of blocks: on a map 512 high, block (1, 0) is 512. The setters
// reach this range check through At.
uint32_t MapWriter::Number(int bx, int by) const {
    if (bx < 0 || by < 0 || bx >= width || by >= height) {
        throw std::out_of_range("block outside the map");
    }
    return static_cast<uint32_t>(bx) * static_cast<uint32_t>(height) + static_cast<uint32_t>(by);
}

MapWriter::Block& MapWriter::At(int bx, int by) {
    // Creates an empty block when there is none yet; Number throws first for a bad position, so no
    // stray block is left behind.
    return blocks[Number(bx, by)];
}

void MapWriter::SetCell(int x, int y, uint16_t tile, int8_t z) {
    if (x < 0 || y < 0) {
        throw std::out_of_range("cell outside the map");
    }
    Block& b = At(x >> 3, y >> 3);
    // A block made by a static or an index entry alone has no cells. Write takes empty cells to
    // mean that the land stays a hole, so the zeros are filled in only once a cell is set.
    if (b.cells.empty()) {
        b.cells.assign(192, 0);
    }
    // Three bytes a cell, row by row: world cell (10, 17) is cell (2, 1) of its block, at (1 * 8 +
    // 2) * 3 = 30.
    size_t at = static_cast<size_t>(((y & 7) * 8 + (x & 7)) * 3);
    b.cells[at] = static_cast<uint8_t>(tile & 0xFF);
    b.cells[at + 1] = static_cast<uint8_t>(tile >> 8);
    b.cells[at + 2] = static_cast<uint8_t>(z);
}

void MapWriter::FillBlock(int bx, int by, uint16_t tile, int8_t z) {
    // Called for its range check alone, before a wildly wrong bx or by is multiplied by 8.
    Number(bx, by);
    for (int cy = 0; cy < 8; ++cy) {
        for (int cx = 0; cx < 8; ++cx) {
            SetCell(bx * 8 + cx, by * 8 + cy, tile, z);
        }
    }
}

void MapWriter::AddStatic(int x, int y, int8_t z, uint16_t tile, uint16_t hue) {
    if (x < 0 || y < 0) {
        throw std::out_of_range("cell outside the map");
    }
    Block& b = At(x >> 3, y >> 3);
    b.hasIndex = true;
    b.statics.push_back(
        StaticRecord{tile, static_cast<uint8_t>(x & 7), static_cast<uint8_t>(y & 7), z, hue});
}

std::vector<uint8_t> MapWriter::BlockCells(int bx, int by) const {
    auto it = blocks.find(Number(bx, by));
    bool set = it != blocks.end() && !it->second.cells.empty();
    return set ? it->second.cells : std::vector<uint8_t>(192, 0);
}

std::vector<StaticRecord> MapWriter::BlockStatics(int bx, int by) const {
    auto it = blocks.find(Number(bx, by));
    return it != blocks.end() ? it->second.statics : std::vector<StaticRecord>();
}

void MapWriter::SetNoStatics(int bx, int by) {
    At(bx, by).hasIndex = true;
}

void MapWriter::SetRawIndexEntry(int bx, int by, int32_t lookup, int32_t length, int32_t extra) {
    Block& b = At(bx, by);
    b.rawIndex = true;
    b.lookup = lookup;
    b.length = length;
    b.extra = extra;
}

uint32_t MapWriter::AddStaticsBytes(const std::vector<uint8_t>& bytes) {
    // A second call's bytes follow those of the first, so offsets handed out earlier stay valid.
    uint32_t at = static_cast<uint32_t>(extraStatics.size());
    extraStatics.insert(extraStatics.end(), bytes.begin(), bytes.end());
    return at;
}

// The statics file, and the index entries of all blocks that have one, in block order.
std::vector<uint8_t> MapWriter::StaticsAndIndex(std::vector<uint8_t>& index) const {
    ByteWriter statics;
    // These go first because AddStaticsBytes returned offsets counted from the start of the file.
    statics.raw(extraStatics);
    ByteWriter entry;
    for (const auto& [number, b] : blocks) {
        entry.bytes.clear();
        // A raw entry wins over added statics, whose records are then left out of the file.
        if (b.rawIndex) {
            entry.i32(b.lookup).i32(b.length).i32(b.extra);
        } else if (b.hasIndex) {
            // Taken before this block's records are appended, so it is their start. Three statics
            // give a length of 21.
            entry.u32(static_cast<uint32_t>(statics.size()))
                .u32(static_cast<uint32_t>(b.statics.size() * 7))
                .u32(0);
        } else {
            // A block with land alone keeps what the caller put in the index for it.
            continue;
        }
        for (const StaticRecord& s : b.rawIndex ? std::vector<StaticRecord>() : b.statics) {
            statics.u16(s.tile).u8(s.x).u8(s.y).i8(s.z).u16(s.hue);
        }
        std::copy(entry.bytes.begin(), entry.bytes.end(), index.begin() + number * 12);
    }
    return statics.bytes;
}

void MapWriter::Write(const std::string& mapPath, const std::string& staticsPath,
                      const std::string& indexPath) const {
    SparseFile map(mapPath);
    for (const auto& [number, b] : blocks) {
        if (!b.cells.empty()) {
            // The 4 bytes skipped are the block's header, left unwritten.
            map.WriteAt(BlockOffset(number) + 4, b.cells);
        }
    }
    map.SetSize(BlockOffset(static_cast<uint32_t>(BlockCount())));
    WriteStatics(staticsPath, indexPath);
}

void MapWriter::WriteContainer(const std::string& path, int fileNumber,
                               const UopLayout& layout) const {
    const uint64_t perEntry = 4096;
    UopWriter container(layout.tableCapacity);
    // Kept across the entries: one walk through the sorted table hands each block to the entry
    // that covers its number.
    auto block = blocks.begin();
    for (uint64_t first = 0; first < BlockCount(); first += perEntry) {
        // A map of 288 x 200 has 57600 blocks: 14 full entries and a last one of 256.
        uint64_t count = std::min(perEntry, BlockCount() - first);
        std::vector<uint8_t> payload(static_cast<size_t>(count * 196), 0);
        for (; block != blocks.end() && block->first < first + count; ++block) {
            const std::vector<uint8_t>& cells = block->second.cells;
            // A block without cells copies nothing and keeps the payload's zeros.
            std::copy(cells.begin(), cells.end(),
                      payload.begin() + static_cast<ptrdiff_t>(BlockOffset(block->first) -
                                                               BlockOffset(first) + 4));
        }
        char name[48];
        snprintf(name, sizeof name, "build/map%dlegacymul/%08u.dat", fileNumber,
                 static_cast<unsigned>(first / perEntry));
        container.Add(name, payload, layout.Compressed(container.EntryCount()));
    }
    container.Write(path);
}

void MapWriter::WriteStatics(const std::string& staticsPath, const std::string& indexPath) const {
    uint64_t blockCount = BlockCount();
    std::vector<uint8_t> index(static_cast<size_t>(blockCount) * 12, 0);
    // The marks have to be in place before StaticsAndIndex runs, as it overwrites them for blocks
    // that have an entry.
    if (markEmpty) {
        ByteWriter none;
        none.i32(-1).i32(-1).i32(0);
        for (size_t i = 0; i < blockCount; ++i) {
            std::copy(none.bytes.begin(), none.bytes.end(), index.begin() + i * 12);
        }
    }
    std::vector<uint8_t> statics = StaticsAndIndex(index);
    WriteFile(staticsPath, statics);

    SparseFile idx(indexPath);
    if (markEmpty) {
        idx.WriteAt(0, index);
    } else {
        for (const auto& [number, b] : blocks) {
            if (b.hasIndex || b.rawIndex) {
                idx.WriteAt(number * 12ull, index.data() + number * 12, 12);
            }
        }
    }
    idx.SetSize(blockCount * 12);
}

}  // namespace writer
