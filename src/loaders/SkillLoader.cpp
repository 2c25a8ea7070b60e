#include "loaders/SkillLoader.h"

#include <cstring>
#include <vector>

#include "base/Debug.h"
#include "base/Limits.h"
#include "loaders/ByteReader.h"
#include "loaders/MulFile.h"
#include "loaders/MulIndex.h"

cSkillLoader* pSkillLoader = nullptr;

namespace {
// Index entries are read in chunks rather than one by one.
const uint64_t kChunkEntries = 1024;

// The record's first byte is the flag; the name is what follows, up to a NUL. The buffer's
// last byte is never filled, so the name always ends inside it. Bytes past the end of the
// file read as zeros.
cSkillEntry* ReadSkill(MulFile& data, const MulIndexEntry& e) {
    std::vector<char> buffer(static_cast<size_t>(e.length), 0);
    uint8_t flag = 0;
    data.ReadAt(static_cast<uint64_t>(e.lookup), &flag, 1);
    if (e.length > 1) {
        data.ReadAt(static_cast<uint64_t>(e.lookup) + 1, buffer.data(), buffer.size() - 1);
    }
    return new cSkillEntry(std::string(buffer.data(), strnlen(buffer.data(), buffer.size())), flag);
}

// Empty markers, and records without even their flag byte or longer than any name, give
// no skill.
bool UsableEntry(const MulIndexEntry& e) {
    return IndexEntryPresent(e) && e.lookup >= 0 && e.length > 0 &&
           e.length <= limits::kSkillRecordBytes;
}
}  // namespace

cSkillLoader::cSkillLoader(std::string mulPath, std::string idxPath) {
    IndexedFile files;
    if (!files.Open(mulPath, idxPath)) {
        VLOG_REASON(files.OpenFailure("skill").c_str(), LEVEL_ERROR, files.OpenError());
        return;
    }
    uint64_t count = files.index.Size() / 12;
    std::vector<uint8_t> chunk;
    for (uint64_t first = 0; first < count; first += kChunkEntries) {
        uint64_t n = count - first < kChunkEntries ? count - first : kChunkEntries;
        chunk.assign(n * 12, 0);
        files.index.ReadAt(first * 12, chunk.data(), chunk.size());
        ByteReader r(chunk.data(), chunk.size());
        for (uint64_t i = first; i < first + n; ++i) {
            MulIndexEntry e{r.i32le(), r.i32le(), r.i32le()};
            if (!UsableEntry(e)) {
                continue;
            }
            cSkillEntry* skill = ReadSkill(files.data, e);
            // Ids are 16-bit; after a wrap the first entry of an id stays.
            if (!skills.emplace(static_cast<uint16_t>(i + 1), skill).second) {
                delete skill;
            }
        }
    }
}

cSkillLoader::~cSkillLoader() {
    for (auto& entry : skills) {
        delete entry.second;
    }
}

cSkillEntry* cSkillLoader::GetSkill(unsigned short id) {
    auto it = skills.find(id);
    return it == skills.end() ? nullptr : it->second;
}
