/*
 * Loads the whole patch table when constructed and answers lookups by scanning it; a file that
 * does not open or lacks its 4-byte count leaves the table empty, so no patch is found.
 */
#include "loaders/VerdataLoader.h"

#include "base/Debug.h"
#include "loaders/ByteReader.h"

cVerdataLoader* pVerdataLoader = nullptr;

cVerdataLoader::cVerdataLoader(const std::string& path) {
    if (!verdata.Open(path)) {
        std::string message = "Could not load verdata file: " + path;
        VLOG_REASON(message.c_str(), LEVEL_ERROR, verdata.OpenError());
        return;
    }
    uint8_t head[4];
    if (verdata.ReadAt(0, head, 4) != 4) {
        return;
    }
    ByteReader hr(head, 4);
    uint64_t count = hr.u32le();
    // A count that does not fit the file is cut to the entries really present.
    uint64_t fit = (verdata.Size() - 4) / 20;
    // A 104-byte file has room for (104 - 4) / 20 = 5 entries, so a stored count of 9 becomes 5.
    if (count > fit) {
        count = fit;
    }
    std::vector<uint8_t> table = verdata.ReadRecord(4, static_cast<int64_t>(count * 20));
    ByteReader r(table.data(), table.size());
    entries.resize(table.size() / 20);
    for (stVerdataEntry& e : entries) {
        e.file = r.u32le();
        e.block = r.u32le();
        e.lookup = r.i32le();
        e.length = r.i32le();
        e.extra = r.i32le();
    }
}

stVerdataPatch cVerdataLoader::FindPatch(uint32_t file, uint32_t block) {
    stVerdataPatch answer;
    for (const stVerdataEntry& e : entries) {
        if (e.file == file && e.block == block) {
            // Points at this loader's own file, so the answer must not outlive the loader.
            answer.file = &verdata;
            answer.lookup = e.lookup;
            answer.length = e.length;
            answer.extra = e.extra;
        }
    }
    return answer;
}
