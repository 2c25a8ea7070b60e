#pragma once

#include <cstdint>
#include <map>
#include <string>

class cSkillEntry {
public:
    cSkillEntry(std::string skillName, uint8_t skillFlag)
        : name(std::move(skillName)), flag(skillFlag) {}

    std::string name;
    uint8_t flag;  // the record's first byte
};

// skills.mul and skills.idx, read whole at construction; both files are closed again
// before the constructor returns. The first index entry is skill 1.
class cSkillLoader {
public:
    cSkillLoader(std::string mulPath, std::string idxPath);
    ~cSkillLoader();
    cSkillLoader(const cSkillLoader&) = delete;
    cSkillLoader& operator=(const cSkillLoader&) = delete;

    cSkillEntry* GetSkill(unsigned short id);
    size_t GetCount() const { return skills.size(); }

private:
    std::map<uint16_t, cSkillEntry*> skills;
};

extern cSkillLoader* pSkillLoader;
