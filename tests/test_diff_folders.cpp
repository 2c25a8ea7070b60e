// Client folders with the diff files of older clients, run through the varnel executable:
// every output of a folder with diff files equals that of the folder whose map and statics
// hold the patched blocks; DIFFS 0 and --no-diffs equal the folder without them; facet 1
// of a folder without map1.mul is facet 0's files with the facet-1 diff files over them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "TestUtil.h"
#include "writer/ByteWriter.h"
#include "writer/Sha256.h"
#include "writer/WorldGen.h"

namespace {

namespace fs = std::filesystem;

// The town of the small world of seed 1, and the area drawn around it.
const int kBlockX = 308, kBlockY = 135, kBlocks = 4;

void Generate(const TempDir& dir, int facet, bool diffs) {
    writer::WorldOptions o;
    o.outDir = dir.path;
    o.seed = 1;
    o.facet = facet;
    o.blockX = kBlockX;
    o.blockY = kBlockY;
    o.blocksWide = kBlocks;
    o.blocksHigh = kBlocks;
    o.diffs = diffs;
    writer::GenerateWorld(o);
}

uint32_t Le32(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                 static_cast<uint32_t>(bytes[at + 3]) << 24);
}

void WriteAt(const std::string& path, uint64_t offset, const uint8_t* data, size_t size) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::string DiffName(const char* stem, int facet) {
    return stem + std::to_string(facet) + ".mul";
}

// Writes the facet-`facet` diff files of `dir` into the map and statics files of number `n`,
// byte by byte as the formats say, entries in list order, and removes the diff files: the
// folder then holds the patched blocks directly.
void SpliceDiffs(const TempDir& dir, int facet, int n) {
    const std::string map = dir / ("map" + std::to_string(n) + ".mul");
    const std::string statics = dir / ("statics" + std::to_string(n) + ".mul");
    const std::string index = dir / ("staidx" + std::to_string(n) + ".mul");
    std::vector<uint8_t> landList = ReadAll(dir / DiffName("mapdifl", facet));
    std::vector<uint8_t> land = ReadAll(dir / DiffName("mapdif", facet));
    for (size_t k = 0; k * 4 < landList.size(); ++k) {
        WriteAt(map, Le32(landList, k * 4) * 196ull, &land[k * 196], 196);
    }
    std::vector<uint8_t> list = ReadAll(dir / DiffName("stadifl", facet));
    std::vector<uint8_t> entries = ReadAll(dir / DiffName("stadifi", facet));
    std::vector<uint8_t> records = ReadAll(dir / DiffName("stadif", facet));
    for (size_t k = 0; k * 4 < list.size(); ++k) {
        uint32_t offset = Le32(entries, k * 12);
        uint32_t length = Le32(entries, k * 12 + 4);
        writer::ByteWriter entry;
        if (offset == 0xFFFFFFFF || length == 0 || length == 0xFFFFFFFF) {
            entry.i32(-1).i32(-1).i32(0);
        } else {
            uint64_t end = fs::file_size(statics);
            WriteAt(statics, end, &records[offset], length);
            entry.u32(static_cast<uint32_t>(end)).u32(length).u32(0);
        }
        WriteAt(index, Le32(list, k * 4) * 12ull, entry.bytes.data(), entry.size());
    }
    for (const char* stem : {"mapdifl", "mapdif", "stadifl", "stadifi", "stadif"}) {
        fs::remove(dir / DiffName(stem, facet));
    }
}

void CopyDiffs(const TempDir& from, const TempDir& to, int facet) {
    for (const char* stem : {"mapdifl", "mapdif", "stadifl", "stadifi", "stadif"}) {
        fs::copy_file(from / DiffName(stem, facet), to / DiffName(stem, facet));
    }
}

struct Output {
    const char* name;
    const char* output;
    const char* keys;
};

const Output kOutputs[] = {
    {"isometric BMP", "out.bmp", ""},
    {"radar BMP", "radar.bmp", "<STYLE>radar</STYLE>"},
    {"PNG", "out.png", "<DETAIL>1</DETAIL>"},
    {"web map", "web/", ""},
};

// The digests of what a run wrote: the image file, or every file of a web map folder.
std::map<std::string, std::string> Written(const TempDir& dir, const std::string& output) {
    std::map<std::string, std::string> digests;
    fs::path path = dir / output;
    if (fs::is_directory(path)) {
        for (const auto& entry : fs::recursive_directory_iterator(path)) {
            if (entry.is_regular_file()) {
                digests[fs::relative(entry.path(), path).string()] =
                    writer::Sha256Hex(ReadAll(entry.path()));
            }
        }
    } else if (fs::exists(path)) {
        digests[output] = writer::Sha256Hex(ReadAll(path));
    }
    fs::remove_all(path);
    return digests;
}

struct RunResult {
    int status;
    std::string log;
    std::map<std::string, std::string> written;
};

RunResult Render(const TempDir& dir, const Output& o, int facet, const std::string& keys = "",
                 const std::string& flags = "") {
    std::ofstream(dir / "config.xml")
        << "<CONFIG><UO><MINX>" << 8 * kBlockX << "</MINX><MINY>" << 8 * kBlockY << "</MINY><MAXX>"
        << 8 * (kBlockX + kBlocks) - 1 << "</MAXX><MAXY>" << 8 * (kBlockY + kBlocks) - 1
        << "</MAXY><MULPATH>.</MULPATH><OUTPUT>" << o.output << "</OUTPUT><FACET>" << facet
        << "</FACET>" << o.keys << keys << "</UO></CONFIG>";
    RunResult run;
    run.status =
        RunIn(dir.path, std::string(VARNEL_EXE) + " --quiet " + flags + " 2>err.txt", nullptr);
    run.log = ReadText(dir / "err.txt");
    run.written = Written(dir, o.output);
    return run;
}

void ExpectSame(const RunResult& a, const RunResult& b) {
    ASSERT_EQ(a.status, 0) << a.log;
    ASSERT_EQ(b.status, 0) << b.log;
    EXPECT_EQ(a.log, "");  // --quiet: nothing but warnings and errors
    EXPECT_EQ(b.log, "");
    EXPECT_FALSE(a.written.empty());
    EXPECT_EQ(a.written, b.written);
}

TEST(DiffFolders, EveryOutputSeesThePatchedBlocks) {
    TempDir patched, direct, plain;
    Generate(patched, 0, true);
    Generate(direct, 0, true);
    SpliceDiffs(direct, 0, 0);
    Generate(plain, 0, false);
    for (const Output& o : kOutputs) {
        SCOPED_TRACE(o.name);
        RunResult withDiffs = Render(patched, o, 0);
        ExpectSame(withDiffs, Render(direct, o, 0));
        RunResult without = Render(plain, o, 0);
        ExpectSame(Render(patched, o, 0, "<DIFFS>0</DIFFS>"), without);
        ExpectSame(Render(patched, o, 0, "", "--no-diffs"), without);
        EXPECT_NE(withDiffs.written, without.written);  // the town did change
    }
}

// Facet 1 without map1.mul: map0.mul, statics0.mul and staidx0.mul with the facet-1 diff
// files over them, as a folder whose map1.mul holds the patched blocks.
TEST(DiffFolders, FacetOneIsFacetZeroWithItsDiffFiles) {
    TempDir old, direct;
    Generate(direct, 1, true);
    Generate(old, 0, false);
    CopyDiffs(direct, old, 1);
    SpliceDiffs(direct, 1, 1);
    ASSERT_FALSE(fs::exists(old / "map1.mul"));
    ExpectSame(Render(old, kOutputs[0], 1), Render(direct, kOutputs[0], 1));
}

// DIFFS with a value other than 0 or 1: a warning, and the diff files are laid over.
TEST(DiffFolders, ABadDiffsValueWarnsAndLaysTheFilesOver) {
    TempDir patched;
    Generate(patched, 0, true);
    RunResult good = Render(patched, kOutputs[1], 0);
    RunResult bad = Render(patched, kOutputs[1], 0, "<DIFFS>yes</DIFFS>");
    EXPECT_EQ(bad.status, 0);
    EXPECT_NE(bad.log.find("DIFFS \"yes\" is not a valid value; using 1"), std::string::npos)
        << bad.log;
    EXPECT_EQ(bad.written, good.written);
}

}  // namespace
