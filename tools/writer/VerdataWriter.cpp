/*
 * Keeps patches in memory and lays them out as one table of fixed-size entries with the records
 * behind it, so each record's offset is known before the record is written.
 */
#include "writer/VerdataWriter.h"

#include "writer/ByteWriter.h"

namespace writer {

namespace {
const uint32_t kEntrySize = 20;
}  // namespace

void VerdataWriter::Add(uint32_t file, uint32_t block, const std::vector<uint8_t>& record,
                        int32_t extra) {
    patches.push_back({file, block, record, extra});
}

std::vector<uint8_t> VerdataWriter::Bytes() const {
    ByteWriter w;
    w.u32(static_cast<uint32_t>(patches.size()));
    // Records start right after the count and the table: with two patches the first is at 4 + 2 *
    // 20 = 44, and the next follows at 44 plus its length.
    uint32_t at = 4 + kEntrySize * static_cast<uint32_t>(patches.size());
    for (const Patch& p : patches) {
        int32_t length = static_cast<int32_t>(p.record.size());
        w.u32(p.file).u32(p.block).i32(static_cast<int32_t>(at)).i32(length).i32(p.extra);
        at += static_cast<uint32_t>(length);
    }
    for (const Patch& p : patches) {
        w.raw(p.record);
    }
    return w.bytes;
}

void VerdataWriter::Write(const std::string& path) const {
    WriteFile(path, Bytes());
}

}  // namespace writer
