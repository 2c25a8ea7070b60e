/*
 * Turns block coordinates into file reads: the block number picks a fixed-size land record, or an
 * index entry that locates a run of static records. For both land and statics the diff files are
 * asked first, and the base files or the container only when the diffs do not patch the block.
 * Statics then pass through the patch store, if one is attached, before the caller receives them.
 * The constructors set width and height only after the files have opened, so a failed load leaves
 * a 0 x 0 map in which InMap rejects each block.
 */
#include "loaders/UOMap.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/Debug.h"
#include "loaders/ByteReader.h"
#include "loaders/MapContainer.h"
#include "loaders/MulIndex.h"

MapLoader* pMapLoader = nullptr;

namespace {
const uint64_t kBlockRecordSize = 196;  // 4-byte header, then 64 cells of 3 bytes
const uint64_t kBlockHeaderSize = 4;
// u16 tile id, u8 x, u8 y, i8 z and u16 hue: 2 + 1 + 1 + 1 + 2 bytes, read in that order by
// ReadFileStatics.
const uint32_t kStaticRecordSize = 7;

const char kMapMessage[] =
    "Map load error in UOMapLoader::UOMapLoader(char *, char * , char *, int)";

// The result is false in each case, so a caller can return it directly as its own failure.
bool ReportMissing(const std::string& path, const char* message, std::string& missing,
                   int errorNumber = 0) {
    missing = path;
    printf("While loading %s: \n", missing.c_str());
    VLOG_REASON(message, LEVEL_ERROR, errorNumber);
    return false;
}

// A null path counts as a failed open and is reported under an empty name.
bool OpenOrReport(MulFile& file, const char* path, const char* message, std::string& missing) {
    if (path && file.Open(path)) {
        return true;
    }
    return ReportMissing(path ? path : "", message, missing, file.OpenError());
}

}  // namespace

// A block is read again by each thread that draws or measures it: its warning is given
// the first time only.
void UOMapLoader::WarnDamagedBlock(int bx, int by, const char* what) {
    {
        // The lock guards only the set; the inner scope releases it before the message is built
        // and logged.
        std::lock_guard<std::mutex> lock(warnedLock);
        // Insert tests and records in one step, so two threads cannot both find the block new. The
        // key is the block alone: a second kind of damage in the same block stays silent.
        if (!warnedBlocks.insert(BlockNumber(bx, by)).second) {
            return;
        }
    }
    std::string message = "Damaged statics of block " + std::to_string(bx) + "/" +
                          std::to_string(by) + " in " + indexFile.Path() + ": " + what;
    VLOG(message.c_str(), LEVEL_WARNING);
}

UOMapLoader::UOMapLoader(const char* mapPath, const char* staticsPath, const char* indexPath,
                         int mapNumber) {
    if (!OpenFiles(mapPath, staticsPath, indexPath)) {
        return;
    }
    if (mapNumber == 2) {
        width = 288;
        height = 200;
    } else {
        width = 768;
        height = 512;
    }
}

UOMapLoader::UOMapLoader(const char* mapPath, const char* staticsPath, const char* indexPath,
                         Facet facet) {
    if (!OpenFiles(mapPath, staticsPath, indexPath)) {
        return;
    }
    // GetHeldBlocks divides the size of the map file, so this has to come after OpenFiles.
    FacetGeometry geometry = FacetGeometryFor(facet.number, GetHeldBlocks());
    width = geometry.width;
    height = geometry.height;
}

UOMapLoader::UOMapLoader(const ContainerPath& map, const char* staticsPath, const char* indexPath,
                         Facet facet)
    : container(std::make_unique<MapContainer>()) {
    if (!container->Open(map.path, facet.number)) {
        container.reset();
        ReportMissing(map.classic, kMapMessage, missingFile);
        return;
    }
    if (!OpenStatics(staticsPath, indexPath)) {
        return;
    }
    FacetGeometry geometry = FacetGeometryFor(facet.number, GetHeldBlocks());
    width = geometry.width;
    height = geometry.height;
}

bool UOMapLoader::OpenFiles(const char* mapPath, const char* staticsPath, const char* indexPath) {
    // The && stops at the first failure, so a later file cannot overwrite the name kept in
    // missingFile.
    return OpenOrReport(mapFile, mapPath, kMapMessage, missingFile) &&
           OpenStatics(staticsPath, indexPath);
}

bool UOMapLoader::OpenStatics(const char* staticsPath, const char* indexPath) {
    return OpenOrReport(
               staticsFile, staticsPath,
               "Static load error in UOMapLoader::UOMapLoader(char *, char * , char *, int)",
               missingFile) &&
           OpenOrReport(indexFile, indexPath,
                        "Static index load error in UOMapLoader::UOMapLoader(char *, char * , "
                        "char *, int)",
                        missingFile);
}

UOMapLoader::~UOMapLoader() {
    delete patches;
}

void UOMapLoader::OpenDiffs(const MapDiffPaths& paths) {
    // The diffs are opened with the map's size, so this must follow a successful construction.
    if (width == 0 || height == 0) {
        return;
    }
    diffs = std::make_unique<MapDiffs>();
    diffs->Open(paths, FacetGeometry{width, height});
}

void UOMapLoader::SetPatches(UOMapPatches* store) {
    // Attaching the store already held must not delete it, or patches would point to freed memory.
    if (store != patches) {
        delete patches;
    }
    patches = store;
}

bool UOMapLoader::InMap(int bx, int by) const {
    return bx >= 0 && by >= 0 && bx < width && by < height;
}

// Callers check the coordinates first, since a negative one would wrap to a huge number. With a
// height of 512, block (2, 3) is 2 * 512 + 3 = 1027.
uint32_t UOMapLoader::BlockNumber(int bx, int by) const {
    return static_cast<uint32_t>(bx) * static_cast<uint32_t>(height) + static_cast<uint32_t>(by);
}

void UOMapLoader::LoadMapBlock(int bx, int by, MulBlock* out) {
    if (!out) {
        return;
    }
    if (!InMap(bx, by)) {
        memset(out, 0, sizeof(MulBlock));
        return;
    }
    if (diffs && diffs->ReadLand(BlockNumber(bx, by), out)) {
        return;
    }
    if (container) {
        container->ReadBlock(BlockNumber(bx, by), out);
        return;
    }
    // The 64-bit record size widens the product. Block 1027 starts at 1027 * 196 = 201292, and its
    // cells at 201296.
    uint64_t offset = BlockNumber(bx, by) * kBlockRecordSize + kBlockHeaderSize;
    // A block past the end of a short map file reads as zeros.
    mapFile.ReadAt(offset, out, sizeof(MulBlock));
}

uint64_t UOMapLoader::GetHeldBlocks() const {
    return container ? container->HeldBlocks() : mapFile.Size() / kBlockRecordSize;
}

bool UOMapLoader::FileStatics(int bx, int by, StaticsSource& source) {
    MapDiffs::StaticsSpan span;
    // A diff that patches the block has the last word even with a count of 0: the block is then
    // empty, and the index is not consulted.
    if (diffs && diffs->FindStatics(BlockNumber(bx, by), span)) {
        source = {&diffs->StaticsFile(), span.offset, span.count};
        return span.count > 0;
    }
    return IndexedStatics(bx, by, source);
}

bool UOMapLoader::IndexedStatics(int bx, int by, StaticsSource& source) {
    MulIndexEntry entry;
    if (!ReadIndexEntry(indexFile, BlockNumber(bx, by), entry)) {
        return false;  // the index ends before this block
    }
    // -1 in either field marks a block without statics and is no damage; other negative values are
    // warned about below.
    if (entry.lookup == -1 || entry.length == -1) {
        return false;
    }
    if (entry.lookup < 0 || entry.length < 0) {
        WarnDamagedBlock(bx, by, "negative lookup or length");
        return false;
    }
    uint32_t count = static_cast<uint32_t>(entry.length) / kStaticRecordSize;
    if (count > kMaxStaticsPerBlock) {
        WarnDamagedBlock(bx, by, "too many statics");
        return false;
    }
    uint64_t lookup = static_cast<uint64_t>(entry.lookup);
    // Only records lying wholly inside the statics file are taken.
    uint64_t size = staticsFile.Size();
    // The comparison keeps the unsigned subtraction from wrapping. With a 100-byte file and lookup
    // 80, (100 - 80) / 7 = 2 records fit, so a count of 5 is cut to 2.
    uint64_t fit = lookup <= size ? (size - lookup) / kStaticRecordSize : 0;
    if (count > fit) {
        WarnDamagedBlock(bx, by, "statics past the end of the statics file");
        if (fit == 0) {
            return false;
        }
        count = static_cast<uint32_t>(fit);
    }
    source = {&staticsFile, lookup, count};
    return true;
}

staticinfo* UOMapLoader::ReadFileStatics(const StaticsSource& source) {
    uint32_t count = source.count;
    std::vector<uint8_t> raw(static_cast<size_t>(count) * kStaticRecordSize);
    staticinfo* statics = new staticinfo[count];
    // With a count of 0 the source may have no file at all, so it must not be touched.
    if (!raw.empty()) {
        source.file->ReadAt(source.lookup, raw.data(), raw.size());
    }
    ByteReader r(raw.data(), raw.size());
    for (uint32_t i = 0; i < count; ++i) {
        staticinfo& s = statics[i];
        s.tileid = r.u16le();
        s.x = r.u8();
        s.y = r.u8();
        s.z = r.i8();
        s.hue = r.u16le();
        // The id is the record's position in the block; DelObject and removal patches identify
        // file statics by it.
        s.obj_id = i;
    }
    return statics;
}

// Takes over fileStatics: the caller gets back either that array, with count unchanged, or a new
// one after the old is deleted.
staticinfo* UOMapLoader::MergePatches(int bx, int by, staticinfo* fileStatics, int& count) {
    bool changed = false;
    int fileCount = count;
    int newCount = patches->GetNewStaticSize(fileCount, static_cast<unsigned int>(bx),
                                             static_cast<unsigned int>(by), changed);
    if (!changed || newCount < 0) {
        return fileStatics;
    }
    staticinfo* merged = new staticinfo[newCount];
    // Entries that ApplyPatch does not fill stay zero.
    memset(static_cast<void*>(merged), 0, sizeof(staticinfo) * static_cast<size_t>(newCount));
    patches->ApplyPatch(static_cast<unsigned int>(bx), static_cast<unsigned int>(by),
                        static_cast<unsigned int>(fileCount), static_cast<unsigned int>(newCount),
                        fileStatics, merged);
    delete[] fileStatics;
    count = newCount;
    return merged;
}

staticinfo* UOMapLoader::LoadStatics(int bx, int by, int& count) {
    if (!InMap(bx, by)) {
        return nullptr;
    }
    StaticsSource source;
    bool present = FileStatics(bx, by, source);
    // Without file statics, the work goes on only if a patch store might add some.
    if (!present && !patches) {
        return nullptr;
    }
    if (!present) {
        source.count = 0;
    }
    staticinfo* statics = ReadFileStatics(source);
    int total = static_cast<int>(source.count);
    if (patches) {
        statics = MergePatches(bx, by, statics, total);
    }
    if (!present && total == 0) {
        // A block without file statics shows up only when patches add something.
        delete[] statics;
        return nullptr;
    }
    // Set only on success, so a null result leaves the caller's count as it was.
    count = total;
    return statics;
}

unsigned int UOMapLoader::AddObject(unsigned int x, unsigned int y, int z, unsigned int tile) {
    if (!patches) {
        return 0;
    }
    StaticPatch patch{};
    patch.kind = PATCH_KIND_ADD;
    // Splits a world coordinate into block and cell: x = 1234 gives block 1234 >> 3 = 154 and cell
    // 1234 & 7 = 2.
    patch.objectid =
        patches->GetNewID(static_cast<uint16_t>(x >> 3), static_cast<uint16_t>(y >> 3));
    patch.tileid = static_cast<uint16_t>(tile);
    patch.x = static_cast<uint8_t>(x & 7);
    patch.y = static_cast<uint8_t>(y & 7);
    patch.blockx = static_cast<uint16_t>(x >> 3);
    patch.blocky = static_cast<uint16_t>(y >> 3);
    patch.z = static_cast<int16_t>(z);
    patches->AddPatch(patch);
    return patch.objectid;
}

int UOMapLoader::DelObject(unsigned int bx, unsigned int by, unsigned int objectId) {
    if (!patches || bx >= static_cast<unsigned int>(width) ||
        by >= static_cast<unsigned int>(height)) {
        return 0;
    }
    StaticsSource source;
    if (!FileStatics(static_cast<int>(bx), static_cast<int>(by), source)) {
        source.count = 0;
    }
    // Ids below the file count are file statics, hidden by a removal patch since the files are not
    // written; other ids go to DelPatch. With 10 file statics, id 4 adds a removal and id 12 is
    // passed on. The count comes from FileStatics, as in LoadStatics, so both number the statics
    // alike.
    if (objectId < source.count) {
        StaticPatch patch{};
        patch.kind = PATCH_KIND_REMOVE;
        patch.objectid = objectId;
        patch.blockx = static_cast<uint16_t>(bx);
        patch.blocky = static_cast<uint16_t>(by);
        patches->AddPatch(patch);
    } else {
        patches->DelPatch(bx, by, objectId);
    }
    return 0;
}

int UOMapLoader::Save(const char* path) {
    return patches ? patches->Save(path) : 0;
}

int UOMapLoader::Load(const char* path) {
    return patches ? patches->Load(path) : 0;
}
