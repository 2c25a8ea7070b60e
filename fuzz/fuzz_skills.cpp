// Skills: a fuzzed index and skills file, loaded whole and looked up.

#include "FuzzUtil.h"
#include "loaders/SkillLoader.h"
#include "writer/SkillWriter.h"

// Splits the input into index and skills data, writes both to scratch files and builds the loader
// on them. The ids looked up are fixed, so they are tried even when the index is short or empty.
VARNEL_FUZZ_TARGET(skills) {
    fuzz::QuietLog();
    std::vector<fuzz::Bytes> parts = fuzz::Split(data, size, 2);
    cSkillLoader loader(fuzz::WriteScratch("skills.mul", parts[1]),
                        fuzz::WriteScratch("skills.idx", parts[0]));
    for (unsigned short id : {0, 1, 2, 3, 0xFFFF}) {
        loader.GetSkill(id);
    }
    return 0;
}

VARNEL_FUZZ_SEEDS(skills) {
    writer::SkillWriter skills;
    skills.AddAll({"Alchemy", "Anatomy", "Animal Lore"});
    skills.Add(5, 1, "Archery");
    std::string dir = fuzz::ScratchDir();
    skills.Write(dir + "/seed-skills.mul", dir + "/seed-skills.idx");
    // Index first, because the target takes parts[0] as the index.
    return {fuzz::Join(
        {fuzz::ReadBytes(dir + "/seed-skills.idx"), fuzz::ReadBytes(dir + "/seed-skills.mul")})};
}
