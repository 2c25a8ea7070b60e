/*
 * Builds skill records and hands them to an indexed file writer, shifting one-based skill ids to
 * zero-based entries.
 */
#include "writer/SkillWriter.h"

#include <stdexcept>

namespace writer {

std::vector<uint8_t> SkillRecord(uint8_t flag, const std::string& name) {
    ByteWriter w;
    w.u8(flag).raw(name.data(), name.size()).u8(0);
    return w.bytes;
}

void SkillWriter::Add(uint16_t skillId, uint8_t flag, const std::string& name) {
    // Id 0 would wrap to entry 4294967295 in the subtraction below.
    if (skillId == 0) {
        throw std::invalid_argument("skill ids start at 1");
    }
    files.Add(skillId - 1u, SkillRecord(flag, name));
}

void SkillWriter::AddAll(const std::vector<std::string>& names) {
    for (size_t i = 0; i < names.size(); ++i) {
        // The first name gets id 1 and so lands in entry 0.
        Add(static_cast<uint16_t>(i + 1), 0, names[i]);
    }
}

void SkillWriter::Write(const std::string& mulPath, const std::string& idxPath,
                        uint32_t minEntries) const {
    files.Write(mulPath, idxPath, minEntries);
}

}  // namespace writer
