// Containers (.uop): the name hash, the reader against the writer, and damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "CapturedLog.h"
#include "TestUtil.h"
#include "base/Limits.h"
#include "loaders/UopFile.h"
#include "writer/ByteWriter.h"
#include "writer/UopWriter.h"

namespace {

using writer::UopWriter;
using Bytes = std::vector<uint8_t>;

TEST(UopHash, KnownVectors) {
    struct {
        const char* name;
        uint64_t hash;
    } const cases[] = {
        {"build/map0legacymul/00000000.dat", 0xDBB7AFA433A3764Bull},
        // lookup3's own vector: c = 0x17770551, b = 0xCE7226E6.
        {"Four score and seven years ago", 0xCE7226E617770551ull},
        // No bytes, no mixing: both words keep their start value.
        {"", 0xDEADBEEFDEADBEEFull},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UopHash(c.name), c.hash) << c.name;
    }
}

// A payload of `size` bytes that differ from entry to entry and compress somewhat.
Bytes Payload(size_t size, int seed) {
    Bytes p(size);
    // Each value repeats seven times, which gives zlib something to shrink; with seed 1 the first
    // seven bytes are 31 and the next seven 32.
    for (size_t i = 0; i < size; ++i) {
        p[i] = static_cast<uint8_t>((i / 7 + static_cast<size_t>(seed) * 31) & 0xFF);
    }
    return p;
}

std::string Name(int i) {
    return "build/test/" + std::to_string(i) + ".bin";
}

// The payload under `name`; false when the container does not give it.
bool ReadNamed(UopFile& file, const std::string& name, Bytes& out) {
    // The container is searched by hash alone; the name goes along to Read, where it can be used
    // in messages about a damaged entry. When the hash is not found, `out` is left as it was.
    const UopFile::Entry* e = file.Find(UopHash(name));
    return e && file.Read(*e, name, out);
}

TEST(UopFile, ReadsBackWhatTheWriterWrote) {
    struct Case {
        uint32_t capacity;
        uint32_t version;
        uint32_t headerLength;
        int entries;
        // The entry count divided by the capacity, rounded up: 7 entries at 3 a table need 3
        // tables.
        size_t tables;
    } const cases[] = {
        {100, 5, 0, 7, 1},
        {3, 4, 0, 7, 3},  // several tables, the last one part full
        {1, 5, 12, 4, 4},
        {2, 5, 8, 6, 3},  // payloads behind entry headers
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "capacity " << c.capacity << ", header " << c.headerLength);
        CapturedLog log;
        UopWriter w(c.capacity, c.version);
        w.SetHeaderLength(c.headerLength);
        std::vector<Bytes> payloads;
        for (int i = 0; i < c.entries; ++i) {
            // Sizes 0, 1, 1000, ...; stored and compressed alternately.
            payloads.push_back(Payload(i < 2 ? static_cast<size_t>(i) : 1000u * i, i));
            w.Add(Name(i), payloads.back(), i % 2 == 1);
        }
        EXPECT_EQ(w.TableCount(), c.tables);
        w.Write(log.dir / "test.uop");
        UopFile file;
        ASSERT_TRUE(file.Open(log.dir / "test.uop"));
        EXPECT_EQ(file.EntryCount(), static_cast<size_t>(c.entries));
        for (int i = 0; i < c.entries; ++i) {
            Bytes got;
            ASSERT_TRUE(ReadNamed(file, Name(i), got)) << i;
            EXPECT_EQ(got, payloads[static_cast<size_t>(i)]) << i;
            EXPECT_EQ(file.Find(UopHash(Name(i)))->zlib, i % 2 == 1);
        }
        // One number past the last entry written, so a lookup that misses must give null.
        EXPECT_EQ(file.Find(UopHash(Name(c.entries))), nullptr);
        EXPECT_EQ(log.Text(), "");
    }
}

// Three sound entries, then the damage of one case.
struct DamageCase {
    const char* name;
    // Runs on the writer after a, b and c are added and before the file is written.
    std::function<void(UopWriter&)> build;  // more entries, tweaks, ...
    std::function<void(Bytes&)> damage;     // on the written file's bytes
    // The result expected from Open. When it is false the container must hold no entries and no
    // payload is asked for.
    bool opens;
    // Of a, b and c, those not listed here must still read back whole. Other names are tried only
    // when they are listed.
    std::vector<std::string> unreadable;  // names that give no payload
    std::vector<std::string> log;         // texts the log holds
};

// The 300 bytes are the true size behind the cases that declare 299, 301 or 10 << 20 bytes for the
// same compressed data.
const Bytes kSound = Payload(300, 1);

void Nothing(Bytes&) {}
void NoMore(UopWriter&) {}

// The offset of the table after the one at `table`, as the file says.
size_t NextTable(const Bytes& b, size_t table) {
    // The offset is stored as eight little-endian bytes, four bytes into the table, so the loop
    // goes from the highest byte down: 00 02 followed by zeros gives 0x200. A table outside the
    // bytes makes at() throw.
    size_t next = 0;
    for (int i = 7; i >= 0; --i) {
        next = next << 8 | b.at(table + 4 + static_cast<size_t>(i));
    }
    return next;
}

// The table and entry numbers in the expected texts rely on two entries per table: a and b fill
// table 0, which starts at offset 0x28 (40), c opens table 1, an added d sits beside it and an e
// starts table 2. Tweaks count entries in the order they were added, so 0 is a, 1 is b and 2 is c.
const DamageCase kDamageCases[] = {
    {"WrongMagic",
     NoMore,
     [](Bytes& b) { b[0] ^= 1; },
     false,
     {},
     {"Error", "Not a container file (no container header): ", "test.uop"}},
    {"WrongVersion", NoMore, [](Bytes& b) { b[4] = 6; }, false, {}, {"Not a container"}},
    {"WrongSignature", NoMore, [](Bytes& b) { b[8] = 0; }, false, {}, {"Not a container"}},
    {"CutInTheHeader", NoMore, [](Bytes& b) { b.resize(0x20); }, false, {}, {"Not a container"}},
    {"Empty", NoMore, [](Bytes& b) { b.clear(); }, false, {}, {"Not a container"}},
    {"CutInTheLastPayload",
     NoMore,
     [](Bytes& b) { b.resize(b.size() - 10); },
     true,
     {"c"},
     {"Damaged entries left out of ", "test.uop: 1 (table 1 entry 0 (hash ",
      "): data outside the file)"}},
    {"CutInTheSecondTable",
     NoMore,
     [](Bytes& b) { b.resize(NextTable(b, 0x28) + 12 + 10); },
     true,
     {"c"},
     {"Entry tables of ", "table cut short by the end of the file at table 1"}},
    {"TableChainLoops",
     [](UopWriter& w) { w.LoopTo(0); },
     Nothing,
     true,
     {},
     {"the chain loops back to offset 40 at table 2"}},
    {"TableChainPointsOutside",
     NoMore,
     [](Bytes& b) { b[0x28 + 4 + 7] = 0x7F; },  // the first table's next offset
     true,
     {"c"},
     {"table outside the file at table 1"}},
    {"GarbageZlib",
     [](UopWriter& w) { w.AddRaw("d", Bytes(40, 0xA5), 1, 300); },
     Nothing,
     true,
     {"d"},
     {"Damaged entry d in ", "test.uop: does not inflate to its size"}},
    {"InflatesShort",
     [](UopWriter& w) { w.AddRaw("d", writer::ZlibCompress(kSound), 1, 301); },
     Nothing,
     true,
     {"d"},
     {"Damaged entry d in", "does not inflate to its size"}},
    {"InflatesLong",
     [](UopWriter& w) { w.AddRaw("d", writer::ZlibCompress(kSound), 1, 299); },
     Nothing,
     true,
     {"d"},
     {"Damaged entry d in", "does not inflate to its size"}},
    {"CannotInflateThatFar",
     [](UopWriter& w) { w.AddRaw("d", writer::ZlibCompress(kSound), 1, 10 << 20); },
     Nothing,
     true,
     {"d"},
     {"compressed data too short for its size"}},
    {"EntryOutsideTheFile",
     [](UopWriter& w) {
         // A positive offset of 1 TiB, so the entry fails for lying outside the file and not for a
         // negative value.
         w.SetTweak(1, [](UopWriter::TableEntry& e) { e.offset = int64_t(1) << 40; });
     },
     Nothing,
     true,
     {"b"},
     {"(table 0 entry 1 (hash ", "): data outside the file)"}},
    {"NegativeSize",
     [](UopWriter& w) { w.SetTweak(0, [](UopWriter::TableEntry& e) { e.storedSize = -5; }); },
     Nothing,
     true,
     {"a"},
     {"negative offset or size"}},
    {"NegativeHeaderLength",
     [](UopWriter& w) { w.SetTweak(2, [](UopWriter::TableEntry& e) { e.headerLength = -300; }); },
     Nothing,
     true,
     {"c"},
     {"negative offset or size"}},
    {"AboveTheSizeCap",
     [](UopWriter& w) {
         // Entry a is added stored, so the flag is changed to 1, as in the zlib cases, together
         // with a size of 67108865, one byte above the cap.
         w.SetTweak(0, [](UopWriter::TableEntry& e) {
             e.flag = 1;
             e.size = (64 << 20) + 1;
         });
     },
     Nothing,
     true,
     {"a"},
     {"larger than 64 MiB"}},
    {"UnknownFlag",
     [](UopWriter& w) {
         // Two different unknown flags must share one log line that counts 2 entries and gives the
         // reason for each.
         w.AddRaw("d", kSound, 7, 300);
         w.AddRaw("e", kSound, 2, 300);
     },
     Nothing,
     true,
     {"d", "e"},
     {": 2 (", "unknown flag 7", "unknown flag 2"}},
    {"ManyDamagedNamedOnce",
     [](UopWriter& w) {
         // Of five damaged entries the log describes three and sums up the rest as 2 more, so a
         // badly broken container cannot flood it.
         for (int i = 0; i < 5; ++i) {
             w.AddRaw("bad" + std::to_string(i), kSound, 9, 300);
         }
     },
     Nothing,
     true,
     {"bad0", "bad4"},
     {": 5 (", "; and 2 more)"}},
    {"TransformedGumps",
     [](UopWriter& w) {
         // Flag 3 has a message of its own with a count, unlike flags 2 and 7, which are reported
         // as unknown.
         w.AddRaw("d", kSound, 3, 300);
         w.AddRaw("e", kSound, 3, 300);
     },
     Nothing,
     true,
     {"d", "e"},
     {"2 entries of ", "test.uop use compression flag 3, which is not read; left out"}},
};

// GoogleTest finds this function through the namespace of DamageCase; without it a failing case
// would be printed as raw bytes.
void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.name;
}

class UopDamage : public testing::TestWithParam<DamageCase> {};

// Every case: no crash, the damaged entries missing, the sound ones still read, and the
// warning or error naming the file.
TEST_P(UopDamage, LeavesOutWhatIsDamagedAndSaysSo) {
    const DamageCase& c = GetParam();
    CapturedLog log;
    // The capacity of 2 is what the table numbers in the cases depend on.
    UopWriter w(2);
    for (const char* name : {"a", "b", "c"}) {
        // Only b is compressed, so every case has both stored and compressed entries beside the
        // damage.
        w.Add(name, kSound, name[0] == 'b');
    }
    c.build(w);
    std::string path = log.dir / "test.uop";
    w.Write(path);
    // The damage is done to the finished bytes, and the file is written again before the reader
    // opens it.
    Bytes bytes = ReadAll(path);
    c.damage(bytes);
    writer::WriteFile(path, bytes);

    UopFile file;
    ASSERT_EQ(file.Open(path), c.opens);
    EXPECT_EQ(file.EntryCount() == 0, !c.opens);
    for (const char* name : {"a", "b", "c", "d", "e", "bad0", "bad4"}) {
        bool bad = std::find(c.unreadable.begin(), c.unreadable.end(), name) != c.unreadable.end();
        // True for a, b and c only: "d" comes after 'c', and "bad0" starts with 'b' but goes on
        // after its first letter.
        bool added = name[0] <= 'c' && name[1] == 0;
        if (c.opens && (bad || added)) {
            Bytes got;
            EXPECT_EQ(ReadNamed(file, name, got), !bad) << name;
            // A failed read must leave the output empty, with no partly inflated bytes in it.
            EXPECT_EQ(got, bad ? Bytes() : kSound) << name;
        }
    }
    for (const std::string& text : c.log) {
        EXPECT_NE(log.Text().find(text), std::string::npos) << text << "\n" << log.Text();
    }
    // One line for the file's tables, one for its entries, or one for the entry that did
    // not inflate.
    EXPECT_EQ(log.Lines(), 1) << log.Text();
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Containers, UopDamage, testing::ValuesIn(kDamageCases),
                         [](const testing::TestParamInfo<DamageCase>& tested) {
                             return std::string(tested.param.name);
                         });

// The two payloads named x differ, so the bytes show which one was kept, and the count of 2 shows
// that the later one was not added.
TEST(UopFile, DuplicateNamesKeepTheFirstEntry) {
    TempDir dir;
    UopWriter w(2);
    w.Add("x", Payload(10, 1), false);
    w.Add("y", Payload(10, 2), true);
    w.Add("x", Payload(10, 3), true);  // in the second table
    w.Write(dir / "dup.uop");
    UopFile file;
    ASSERT_TRUE(file.Open(dir / "dup.uop"));
    Bytes got;
    ASSERT_TRUE(ReadNamed(file, "x", got));
    EXPECT_EQ(got, Payload(10, 1));
    EXPECT_EQ(file.EntryCount(), 2u);
}

TEST(UopFile, AChainPastTheTableCapEnds) {
    CapturedLog log;
    UopWriter w(1);
    // One entry per table and a bound that includes the cap make exactly one table too many.
    for (uint32_t i = 0; i <= limits::kContainerTables; ++i) {
        w.AddRaw(Name(static_cast<int>(i)), {1}, 0, 1);
    }
    w.Write(log.dir / "long.uop");
    UopFile file;
    ASSERT_TRUE(file.Open(log.dir / "long.uop"));
    // The file still opens with what lies before the cap: the entry of table 99999 is found, that
    // of table 100000 is not.
    EXPECT_EQ(file.EntryCount(), limits::kContainerTables);
    EXPECT_NE(file.Find(UopHash(Name(limits::kContainerTables - 1))), nullptr);
    EXPECT_EQ(file.Find(UopHash(Name(limits::kContainerTables))), nullptr);
    EXPECT_NE(log.Text().find("more than 100000 tables at table 100000"), std::string::npos)
        << log.Text();
}

}  // namespace
