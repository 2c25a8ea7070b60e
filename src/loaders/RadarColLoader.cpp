/*
 * Copies the colour table into memory during construction, so lookups never touch the file.
 */
#include "loaders/RadarColLoader.h"

#include "base/Debug.h"
#include "loaders/ByteReader.h"
#include "loaders/MulFile.h"

cRadarColLoader::cRadarColLoader(const std::string& path) {
    MulFile file;
    if (!file.Open(path)) {
        std::string message = "Could not load radar colour file: " + path;
        VLOG_REASON(message.c_str(), LEVEL_ERROR, file.OpenError());
        // `open` stays false and `colors` empty, which makes every lookup return 0.
        return;
    }
    open = true;
    // Only whole entries count; a longer file holds nothing more that is read.
    uint64_t entries = file.Size() / 2;
    // The cap is 16384 + 65536 = 81920 entries, or 163840 bytes.
    if (entries > kLandEntries + kStaticEntries) {
        entries = kLandEntries + kStaticEntries;
    }
    std::vector<uint8_t> raw(static_cast<size_t>(entries) * 2);
    // An empty file still counts as open.
    if (!raw.empty()) {
        file.ReadAt(0, raw.data(), raw.size());
    }
    ByteReader r(raw.data(), raw.size());
    colors.resize(static_cast<size_t>(entries));
    for (uint16_t& c : colors) {
        c = r.u16le();
    }
}
