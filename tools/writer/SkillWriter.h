#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "writer/ByteWriter.h"

namespace writer {

// One skill record: the flag byte, then the name and a closing NUL.
std::vector<uint8_t> SkillRecord(uint8_t flag, const std::string& name);

// skills.mul and skills.idx. Skill ids start at 1: skill id is index entry id - 1.
class SkillWriter {
public:
    void Add(uint16_t skillId, uint8_t flag, const std::string& name);
    // Names in order as skills 1, 2, 3, ... with flag 0.
    void AddAll(const std::vector<std::string>& names);
    void Write(const std::string& mulPath, const std::string& idxPath,
               uint32_t minEntries = 0) const;

    // The underlying files, for entries written as they are (damaged-file tests).
    IndexedFileWriter files;
};

}  // namespace writer
