/*
 * Collects replacement blocks of a facet in byte buffers and writes them out as files. Each entry
 * appends its block number to a list and its content to a parallel buffer, so the nth number
 * belongs to the nth land block or statics index entry. CopyBlock takes both kinds from a
 * MapWriter.
 */
#include "writer/MapDiffWriter.h"

#include <stdexcept>

#include "writer/ByteWriter.h"

namespace writer {

namespace {

void Append(std::vector<uint8_t>& to, const ByteWriter& w) {
    to.insert(to.end(), w.bytes.begin(), w.bytes.end());
}

void AppendNumber(std::vector<uint8_t>& list, uint32_t number) {
    ByteWriter w;
    w.u32(number);
    Append(list, w);
}

}  // namespace

void MapDiffFiles::Write(const std::string& folder, int facet) const {
    const std::string n = std::to_string(facet);
    if (!landList.empty()) {
        WriteFile(folder + "/mapdifl" + n + ".mul", landList);
        WriteFile(folder + "/mapdif" + n + ".mul", land);
    }
    if (!staticsList.empty()) {
        WriteFile(folder + "/stadifl" + n + ".mul", staticsList);
        WriteFile(folder + "/stadifi" + n + ".mul", staticsIndex);
        WriteFile(folder + "/stadif" + n + ".mul", statics);
    }
}

void MapDiffWriter::AddLand(uint32_t number, const std::vector<uint8_t>& cells) {
    // Checked before anything is appended, so a refused block leaves the list and the land in
    // step.
    if (cells.size() != 192) {
        throw std::invalid_argument("a block has 192 bytes of cells");
    }
    AppendNumber(files.landList, number);
    ByteWriter block;
    block.u32(0).raw(cells);  // the 4-byte header is not read
    Append(files.land, block);
}

void MapDiffWriter::AddStatics(uint32_t number, const std::vector<StaticRecord>& records) {
    ByteWriter data;
    for (const StaticRecord& s : records) {
        data.u16(s.tile).u8(s.x).u8(s.y).i8(s.z).u16(s.hue);
    }
    // The entry has to come before the records: its offset is the present size of the statics,
    // which is where the records go next.
    AddRawStatics(number, static_cast<uint32_t>(files.statics.size()),
                  static_cast<uint32_t>(data.size()));
    Append(files.statics, data);
}

void MapDiffWriter::AddRawStatics(uint32_t number, uint32_t offset, uint32_t length,
                                  uint32_t extra) {
    AppendNumber(files.staticsList, number);
    ByteWriter entry;
    entry.u32(offset).u32(length).u32(extra);
    Append(files.staticsIndex, entry);
}

void MapDiffWriter::CopyBlock(const MapWriter& patched, int bx, int by) {
    // On a map 512 blocks high, block (2, 3) is 2 * 512 + 3 = 1027. A block off the map makes
    // BlockCells throw before anything is added.
    uint32_t number = static_cast<uint32_t>(bx) * static_cast<uint32_t>(patched.Height()) +
                      static_cast<uint32_t>(by);
    AddLand(number, patched.BlockCells(bx, by));
    AddStatics(number, patched.BlockStatics(bx, by));
}

}  // namespace writer
