/*
 * Reads a whole hue table into a map keyed by hue id, converting its colours to 32 bits on the
 * way. The constructor runs load(), which takes the file group by group and lets ReadHue consume
 * one entry at a time; getHue() then returns a pointer into the map, or null for an unknown id.
 */
#include "loaders/HueLoader.h"

#include "base/Debug.h"
#include "loaders/ByteReader.h"
#include "loaders/MulFile.h"

cHueLoader* pHueLoader = nullptr;

namespace {
// A group is its header plus its entries: 4 + 8 * 88 = 708.
const size_t kGroupSize = 708;
const size_t kGroupHeader = 4;
const size_t kEntrySize = 88;
const size_t kEntriesPerGroup = 8;
// Ids are 16-bit; entries past this many could only repeat ids already taken.
const uint64_t kMaxEntries = 0x10000;

stHue ReadHue(ByteReader& r) {
    stHue hue;
    for (uint32_t& color : hue.colors) {
        color = ConvertHueColor(r.u16le());
    }
    hue.startColor = ConvertHueColor(r.u16le());
    hue.endColor = ConvertHueColor(r.u16le());
    // The skip completes the 88-byte entry (64 + 2 + 2 + 20), leaving the reader at the next one.
    r.skip(20);  // name
    return hue;
}
}  // namespace

cHueLoader::cHueLoader(std::string fileName) {
    load(fileName);
}

bool cHueLoader::load(std::string fileName) {
    MulFile file;
    if (!file.Open(fileName)) {
        std::string message = "Couldn't open " + fileName + " in cHueLoader::load();";
        VLOG_REASON(message.c_str(), LEVEL_ERROR, file.OpenError());
        return false;
    }
    uint8_t group[kGroupSize];
    uint64_t id = 0;
    for (uint64_t offset = 0; offset < file.Size() && id < kMaxEntries; offset += kGroupSize) {
        size_t got = file.ReadAt(offset, group, kGroupSize);
        ByteReader r(group, got);
        r.skip(kGroupHeader);
        // Only entries read in full count; the file may end inside a group.
        for (size_t e = 0; e < kEntriesPerGroup && r.has(kEntrySize); ++e, ++id) {
            hues.emplace(static_cast<uint16_t>(id), ReadHue(r));
        }
        if (got < kGroupSize) {
            break;
        }
    }
    return true;
}

stHue* cHueLoader::getHue(unsigned short id) {
    auto it = hues.find(id);
    return it == hues.end() ? nullptr : &it->second;
}
