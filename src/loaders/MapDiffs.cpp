#include "loaders/MapDiffs.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "base/Debug.h"
#include "base/Limits.h"
#include "loaders/ByteReader.h"
#include "loaders/MulIndex.h"

namespace {

const uint64_t kBlockRecordSize = 196;  // 4-byte header, then 64 cells of 3 bytes
const uint64_t kBlockHeaderSize = 4;
const uint64_t kListEntrySize = 4;
const uint64_t kIndexEntrySize = 12;
const uint32_t kStaticRecordSize = 7;
const uint32_t kNone = 0xFFFFFFFF;

std::string NameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// The skipped entries of one file: how many, and why the first was skipped.
class SkippedEntries {
public:
    explicit SkippedEntries(const std::string& file) : path(file) {}

    void Add(uint64_t entry, const std::string& why, uint64_t entries = 1) {
        if (count == 0) {
            first = "entry " + std::to_string(entry) + ": " + why;
        }
        count += entries;
    }
    // One warning for the file, when anything was skipped.
    void Report() const {
        if (count == 0) {
            return;
        }
        std::string message = "Damaged diff entries skipped in " + path + ": " +
                              std::to_string(count) + " (the first, " + first + ")";
        VLOG(message.c_str(), LEVEL_WARNING);
    }

private:
    std::string path;
    std::string first;
    uint64_t count = 0;
};

uint32_t ListEntry(MulFile& list, uint64_t k) {
    uint8_t raw[kListEntrySize];
    list.ReadAt(k * kListEntrySize, raw, sizeof raw);
    return ByteReader(raw, sizeof raw).u32le();
}

// Why a list entry names no block of the facet; empty when it does.
std::string OutsideFacet(uint32_t number, uint64_t blocks) {
    return number < blocks ? std::string()
                           : "block number " + std::to_string(number) + " outside the facet's " +
                                 std::to_string(blocks) + " blocks";
}

// Where a statics index entry's records lie in a statics file of `dataSize` bytes; the
// reason it is damaged, or empty. Offset 0xFFFFFFFF or length 0 or 0xFFFFFFFF: no statics.
std::string StaticsSpanOf(const MulIndexEntry& entry, const MulFile& data,
                          MapDiffs::StaticsSpan& span) {
    span = MapDiffs::StaticsSpan();
    uint32_t offset = static_cast<uint32_t>(entry.lookup);
    uint32_t length = static_cast<uint32_t>(entry.length);
    if (offset == kNone || length == 0 || length == kNone) {
        return "";
    }
    if (length % kStaticRecordSize != 0) {
        return "length " + std::to_string(length) + " not a multiple of 7";
    }
    if (length / kStaticRecordSize > limits::kStaticsPerBlock) {
        return std::to_string(length / kStaticRecordSize) + " statics, more than a block holds";
    }
    if (static_cast<uint64_t>(offset) + length > data.Size()) {
        return "statics outside " + NameOf(data.Path());
    }
    span.offset = offset;
    span.count = length / kStaticRecordSize;
    return "";
}

// Calls take(k, number) for each list entry k below `held` (the entries its data holds)
// whose block number lies in the facet; the others are skipped: outside the facet, or past
// the end of the data (`missing` says so).
template <class Take>
void ForEachListed(MulFile& list, uint64_t held, uint64_t blocks, const std::string& missing,
                   SkippedEntries& skipped, Take take) {
    uint64_t entries = list.Size() / kListEntrySize;
    for (uint64_t k = 0; k < std::min(entries, held); ++k) {
        uint32_t number = ListEntry(list, k);
        std::string why = OutsideFacet(number, blocks);
        if (why.empty()) {
            take(k, number);
        } else {
            skipped.Add(k, why);
        }
    }
    if (entries > held) {
        skipped.Add(held, missing, entries - held);
    }
}

}  // namespace

MapDiffPaths MapDiffPathsFor(const std::string& folder, int facet) {
    const std::string n = std::to_string(facet);
    MapDiffPaths p;
    p.landList = folder + "mapdifl" + n + ".mul";
    p.land = folder + "mapdif" + n + ".mul";
    p.staticsList = folder + "stadifl" + n + ".mul";
    p.staticsIndex = folder + "stadifi" + n + ".mul";
    p.statics = folder + "stadif" + n + ".mul";
    return p;
}

void MapDiffs::Open(const MapDiffPaths& paths, FacetGeometry geometry) {
    OpenLand(paths, geometry.Blocks());
    OpenStatics(paths, geometry.Blocks());
}

void MapDiffs::OpenLand(const MapDiffPaths& paths, uint64_t blocks) {
    MulFile list;
    if (!list.Open(paths.landList)) {
        return;
    }
    landData.Open(paths.land);  // when missing, every entry lies past its end
    uint64_t held = landData.Size() / kBlockRecordSize;
    SkippedEntries skipped(paths.landList);
    ForEachListed(list, held, blocks, "no block for it in " + NameOf(paths.land), skipped,
                  [&](uint64_t k, uint32_t number) {
                      land[number] = k * kBlockRecordSize + kBlockHeaderSize;
                  });
    skipped.Report();
}

void MapDiffs::OpenStatics(const MapDiffPaths& paths, uint64_t blocks) {
    MulFile list;
    if (!list.Open(paths.staticsList)) {
        return;
    }
    MulFile index(paths.staticsIndex);
    staticsData.Open(paths.statics);
    // Index entries are numbered by 32 bits: a longer list is past the end of its index.
    uint64_t held = std::min<uint64_t>(index.Size() / kIndexEntrySize, UINT32_MAX);
    SkippedEntries listSkipped(paths.staticsList);
    SkippedEntries indexSkipped(paths.staticsIndex);
    ForEachListed(list, held, blocks, "no index entry for it in " + NameOf(paths.staticsIndex),
                  listSkipped, [&](uint64_t k, uint32_t number) {
                      MulIndexEntry entry;
                      ReadIndexEntry(index, static_cast<uint32_t>(k), entry);
                      StaticsSpan span;
                      std::string why = StaticsSpanOf(entry, staticsData, span);
                      if (why.empty()) {
                          statics[number] = span;
                      } else {
                          indexSkipped.Add(k, why);
                      }
                  });
    listSkipped.Report();
    indexSkipped.Report();
}

bool MapDiffs::ReadLand(uint32_t number, MulBlock* out) {
    auto it = land.find(number);
    if (it == land.end()) {
        return false;
    }
    landData.ReadAt(it->second, out, sizeof *out);
    return true;
}

bool MapDiffs::FindStatics(uint32_t number, StaticsSpan& span) const {
    auto it = statics.find(number);
    if (it == statics.end()) {
        return false;
    }
    span = it->second;
    return true;
}
