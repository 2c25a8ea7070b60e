/*
 * Checks how skill records come back from a skills.mul and skills.idx pair, for well-formed files
 * and for odd or damaged ones. Each test builds the pair in a temporary directory with the writer,
 * sometimes overriding raw records or index entries, and then loads it and looks skills up by id.
 * Index entries count from 0 and skill ids from 1, so entry k is skill k + 1.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "TestUtil.h"
#include "loaders/SkillLoader.h"
#include "writer/ByteWriter.h"
#include "writer/SkillWriter.h"

namespace {

struct SkillFiles {
    // Must stay declared before the two paths, since members are initialised in declaration order
    // and both paths are built from it.
    TempDir dir;
    std::string mul = dir / "skills.mul";
    std::string idx = dir / "skills.idx";
};

TEST(Skills, IdsStartAtOneAndEmptyEntriesAreSkipped) {
    SkillFiles f;
    writer::SkillWriter w;
    w.Add(1, 0, "Alchemy");
    w.Add(3, 1, "Archery");
    w.files.SetRawEntry(1, -1, 8, 0);  // skill 2 marked missing
    w.Write(f.mul, f.idx);
    cSkillLoader loader(f.mul, f.idx);
    EXPECT_EQ(loader.GetCount(), 2u);
    ASSERT_NE(loader.GetSkill(1), nullptr);
    EXPECT_EQ(loader.GetSkill(1)->name, "Alchemy");
    EXPECT_EQ(loader.GetSkill(1)->flag, 0);
    ASSERT_NE(loader.GetSkill(3), nullptr);
    EXPECT_EQ(loader.GetSkill(3)->name, "Archery");
    EXPECT_EQ(loader.GetSkill(3)->flag, 1);
    EXPECT_EQ(loader.GetSkill(0), nullptr);
    EXPECT_EQ(loader.GetSkill(2), nullptr);
    EXPECT_EQ(loader.GetSkill(4), nullptr);
}

// Records given byte for byte, and the entry that results (or none).
TEST(Skills, RecordContents) {
    struct Case {
        const char* what;
        std::vector<uint8_t> record;
        bool present;
        uint8_t flag;
        std::string name;
    } cases[] = {
        {"flag only", {7}, true, 7, ""},
        {"NUL inside the name", {1, 'A', 'b', 0, 'x', 'y', 0}, true, 1, "Ab"},
        {"no NUL at all", {2, 'A', 'b', 'c'}, true, 2, "Abc"},
        {"empty record", {}, false, 0, ""},
    };
    for (const Case& c : cases) {
        SkillFiles f;
        writer::SkillWriter w;
        // Stored as raw bytes, bypassing the writer's own flag and name arguments, so a record can
        // lack its NUL or be empty.
        w.files.Add(0, c.record);
        w.Write(f.mul, f.idx);
        cSkillLoader loader(f.mul, f.idx);
        const cSkillEntry* skill = loader.GetSkill(1);
        ASSERT_EQ(skill != nullptr, c.present) << c.what;
        if (skill) {
            EXPECT_EQ(skill->flag, c.flag) << c.what;
            EXPECT_EQ(skill->name, c.name) << c.what;
        }
    }
}

TEST(Skills, PartialIndexEntryIsIgnored) {
    SkillFiles f;
    writer::SkillWriter w;
    w.AddAll({"One", "Two"});
    w.Write(f.mul, f.idx);
    {
        // The inner scope closes the stream, which flushes the extra bytes before the loader opens
        // the index.
        std::ofstream out(f.idx, std::ios::binary | std::ios::app);
        // The explicit count is needed because the literal holds NULs. Eleven bytes are one short
        // of an entry's three 4-byte fields.
        out.write("\0\0\0\0\3\0\0\0\0\0\0", 11);  // lookup 0, length 3, cut short
    }
    cSkillLoader loader(f.mul, f.idx);
    EXPECT_EQ(loader.GetCount(), 2u);
    EXPECT_EQ(loader.GetSkill(3), nullptr);
    ASSERT_NE(loader.GetSkill(2), nullptr);
    EXPECT_EQ(loader.GetSkill(2)->name, "Two");
}

TEST(Skills, DamagedEntries) {
    struct Case {
        const char* what;
        int32_t lookup;
        int32_t length;
        bool present;
        std::string name;
    } cases[] = {
        // skills.mul holds "\x05Healing\0" (9 bytes).
        {"record running past the end", 0, 40, true, "Healing"},
        {"short record", 0, 5, true, "Heal"},
        {"record cut by the end of the file", 4, 40, true, "ing"},
        {"lookup past the end", 1000, 6, true, ""},
        {"length -1", 0, -1, false, ""},
        {"negative lookup", -5, 6, false, ""},
        {"negative length", 0, -6, false, ""},
        {"longest record", 0, 1024, true, "Healing"},
        {"record over 1 KiB", 0, 1025, false, ""},
        {"length beyond any name", 0, 0x7FFFFFFF, false, ""},
    };
    for (const Case& c : cases) {
        SkillFiles f;
        writer::SkillWriter w;
        w.Add(1, 5, "Healing");
        // Entry 1 is skill 2, pointed into the bytes written for skill 1. With lookup 4 the flag
        // byte is the 'l' of "Healing", which leaves "ing" as the name.
        w.files.SetRawEntry(1, c.lookup, c.length, 0);
        w.Write(f.mul, f.idx);
        cSkillLoader loader(f.mul, f.idx);
        const cSkillEntry* skill = loader.GetSkill(2);
        ASSERT_EQ(skill != nullptr, c.present) << c.what;
        if (skill) {
            EXPECT_EQ(skill->name, c.name) << c.what;
        }
        // A damaged entry must not cost its intact neighbour.
        EXPECT_NE(loader.GetSkill(1), nullptr) << c.what;
    }
}

}  // namespace
