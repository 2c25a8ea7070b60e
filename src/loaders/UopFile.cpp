#include "loaders/UopFile.h"

#include <zlib.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <unordered_set>

#include "base/Debug.h"
#include "base/Limits.h"
#include "loaders/ByteReader.h"

namespace {

const uint32_t kMagic = UopFile::kMagic;
const uint32_t kSignature = UopFile::kSignature;
const uint64_t kHeaderSize = UopFile::kHeaderSize;
const uint64_t kTableHeaderSize = UopFile::kTableHeaderSize;
const uint64_t kEntrySize = UopFile::kEntrySize;
const uint16_t kFlagStored = UopFile::kFlagStored;
const uint16_t kFlagZlib = UopFile::kFlagZlib;
// zlib followed by a transform that newer clients use for gumps; not read here.
const uint16_t kFlagZlibTransformed = 3;
// Deflate codes at most 258 bytes in 2 bits: no stream inflates by more than this.
const uint64_t kMaxInflateRatio = 1032;
// Table entries read at once while walking a table.
const uint64_t kSlotsPerRead = 4096;
// Damaged entries a warning names one by one; the rest are counted.
const size_t kNamedDamage = 3;

// Lookup3's mixing of three words, and its final mix.
inline uint32_t Rot(uint32_t x, int k) {
    return (x << k) | (x >> (32 - k));
}

void Mix(uint32_t& a, uint32_t& b, uint32_t& c) {
    a -= c, a ^= Rot(c, 4), c += b;
    b -= a, b ^= Rot(a, 6), a += c;
    c -= b, c ^= Rot(b, 8), b += a;
    a -= c, a ^= Rot(c, 16), c += b;
    b -= a, b ^= Rot(a, 19), a += c;
    c -= b, c ^= Rot(b, 4), b += a;
}

void Final(uint32_t& a, uint32_t& b, uint32_t& c) {
    c ^= b, c -= Rot(b, 14);
    a ^= c, a -= Rot(c, 11);
    b ^= a, b -= Rot(a, 25);
    c ^= b, c -= Rot(b, 16);
    a ^= c, a -= Rot(c, 4);
    b ^= a, b -= Rot(a, 14);
    c ^= b, c -= Rot(b, 24);
}

uint64_t U64(ByteReader& r) {
    uint64_t low = r.u32le();
    return low | static_cast<uint64_t>(r.u32le()) << 32;
}

std::string Hex(uint64_t value) {
    char text[24];
    snprintf(text, sizeof text, "0x%016" PRIX64, value);
    return text;
}

// One entry of a table as the file has it.
struct TableEntry {
    int64_t offset;
    int32_t headerLength;
    int32_t storedSize;
    int32_t size;
    uint64_t hash;
    uint16_t flag;
};

TableEntry ReadTableEntry(ByteReader& r) {
    TableEntry e;
    e.offset = static_cast<int64_t>(U64(r));
    e.headerLength = r.i32le();
    e.storedSize = r.i32le();
    e.size = r.i32le();
    e.hash = U64(r);
    r.u32le();  // Adler-32 of the data, not checked
    e.flag = r.u16le();
    return e;
}

// What makes an entry unreadable; empty when it is sound.
std::string Damage(const TableEntry& e, uint64_t fileSize) {
    if (e.flag != kFlagStored && e.flag != kFlagZlib) {
        return "unknown flag " + std::to_string(e.flag);
    }
    if (e.offset < 0 || e.headerLength < 0 || e.storedSize < 0 || e.size < 0) {
        return "negative offset or size";
    }
    uint64_t stored = static_cast<uint64_t>(e.storedSize);
    uint64_t size = e.flag == kFlagZlib ? static_cast<uint64_t>(e.size) : stored;
    if (stored > limits::kContainerEntryBytes || size > limits::kContainerEntryBytes) {
        return "larger than 64 MiB";
    }
    uint64_t start = static_cast<uint64_t>(e.offset) + static_cast<uint64_t>(e.headerLength);
    if (start > fileSize || stored > fileSize - start) {
        return "data outside the file";
    }
    if (e.flag == kFlagZlib && size / kMaxInflateRatio > stored) {
        return "compressed data too short for its size";
    }
    return "";
}

// The entries left out of one file, reported in one warning each for damaged entries and
// for entries in a form this program does not read.
class LeftOut {
public:
    void Damaged(uint64_t table, uint64_t slot, uint64_t hash, const std::string& what) {
        if (damaged++ < kNamedDamage) {
            details += (details.empty() ? "" : "; ") + std::string("table ") +
                       std::to_string(table) + " entry " + std::to_string(slot) + " (hash " +
                       Hex(hash) + "): " + what;
        }
    }
    void Transformed() { ++transformed; }
    size_t DamagedCount() const { return damaged; }
    size_t TransformedCount() const { return transformed; }

    void Report(const std::string& path) const {
        if (damaged > 0) {
            std::string more = damaged > kNamedDamage
                                   ? "; and " + std::to_string(damaged - kNamedDamage) + " more"
                                   : "";
            std::string message = "Damaged entries left out of " + path + ": " +
                                  std::to_string(damaged) + " (" + details + more + ")";
            VLOG(message.c_str(), LEVEL_WARNING);
        }
        if (transformed > 0) {
            std::string message = std::to_string(transformed) + " entries of " + path +
                                  " use compression flag 3, which is not read; left out";
            VLOG(message.c_str(), LEVEL_WARNING);
        }
    }

private:
    size_t damaged = 0;
    size_t transformed = 0;
    std::string details;
};

// Why the walk of the tables cannot read table t at offset `at`, with `walked` bytes of
// tables read up to and including it; empty when it can.
std::string ChainStop(uint64_t t, uint64_t at, uint64_t fileSize,
                      std::unordered_set<uint64_t>& seen, uint64_t walked, uint64_t tableBytes) {
    if (t == limits::kContainerTables) {
        return "more than " + std::to_string(limits::kContainerTables) + " tables";
    }
    if (!seen.insert(at).second) {
        return "the chain loops back to offset " + std::to_string(at);
    }
    if (at > fileSize || fileSize - at < kTableHeaderSize) {
        return "table outside the file";
    }
    if (walked > fileSize + tableBytes) {
        return "tables overlap";
    }
    return "";
}

bool Inflate(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, size_t size) {
    out.assign(size > 0 ? size : 1, 0);
    uLongf length = static_cast<uLongf>(out.size());
    int result = uncompress(out.data(), &length, in.data(), static_cast<uLong>(in.size()));
    out.resize(size);
    return result == Z_OK && length == size;
}

}  // namespace

uint64_t UopHash(const std::string& name) {
    const uint8_t* k = reinterpret_cast<const uint8_t*>(name.data());
    size_t length = name.size();
    uint32_t a, b, c;
    a = b = c = 0xDEADBEEF + static_cast<uint32_t>(length);
    while (length > 12) {
        uint32_t words[3] = {0, 0, 0};
        for (int i = 0; i < 12; ++i) {
            words[i / 4] |= static_cast<uint32_t>(k[i]) << (8 * (i % 4));
        }
        a += words[0], b += words[1], c += words[2];
        Mix(a, b, c);
        length -= 12;
        k += 12;
    }
    // The last 1..12 bytes, added little-endian; an empty name takes no final mix.
    if (length > 0) {
        uint32_t words[3] = {0, 0, 0};
        for (size_t i = 0; i < length; ++i) {
            words[i / 4] += static_cast<uint32_t>(k[i]) << (8 * (i % 4));
        }
        a += words[0], b += words[1], c += words[2];
        Final(a, b, c);
    }
    return static_cast<uint64_t>(b) << 32 | c;
}

bool UopFile::Open(const std::string& path) {
    entries.clear();
    damagedEntries = 0;
    unreadEntries = 0;
    chainDamage.clear();
    if (!file.Open(path)) {
        std::string message = "Could not load container file: " + path;
        VLOG_REASON(message.c_str(), LEVEL_ERROR, file.OpenError());
        return false;
    }
    uint64_t firstTable = 0;
    uint32_t capacity = 0;
    if (!ReadHeader(firstTable, capacity)) {
        std::string message = "Not a container file (no container header): " + path;
        VLOG(message.c_str(), LEVEL_ERROR);
        file.Close();
        return false;
    }
    ReadTables(firstTable, capacity);
    return true;
}

bool UopFile::ReadHeader(uint64_t& firstTable, uint32_t& capacity) {
    uint8_t raw[kHeaderSize];
    if (file.ReadAt(0, raw, sizeof raw) != sizeof raw) {
        return false;
    }
    ByteReader r(raw, sizeof raw);
    uint32_t magic = r.u32le();
    uint32_t version = r.u32le();
    uint32_t signature = r.u32le();
    firstTable = U64(r);
    capacity = r.u32le();
    return magic == kMagic && (version == 4 || version == 5) && signature == kSignature;
}

// Walks the chain of tables. It ends at a next-table offset of 0, or with a warning at a
// table outside the file, one seen before (a loop), one overlapping the tables before it
// (no sound file repeats its bytes, and the walk stays bounded by the file's size), one
// cut short by the end of the file, or after limits::kContainerTables tables.
void UopFile::ReadTables(uint64_t at, uint32_t capacity) {
    LeftOut leftOut;
    std::unordered_set<uint64_t> seen;
    uint64_t tableBytes = kTableHeaderSize + capacity * kEntrySize;
    uint64_t walked = 0;
    for (uint64_t t = 0; at != 0; ++t) {
        walked += tableBytes;
        std::string stop = ChainStop(t, at, file.Size(), seen, walked, tableBytes);
        if (!stop.empty()) {
            chainDamage = stop + " at table " + std::to_string(t);
            break;
        }
        uint8_t head[kTableHeaderSize];
        file.ReadAt(at, head, sizeof head);
        ByteReader hr(head, sizeof head);
        hr.i32le();  // entries in use; the slots themselves say which are
        uint64_t next = U64(hr);
        uint64_t fit = (file.Size() - at - kTableHeaderSize) / kEntrySize;
        uint64_t slots = std::min<uint64_t>(capacity, fit);
        std::vector<uint8_t> raw;
        for (uint64_t first = 0; first < slots; first += kSlotsPerRead) {
            uint64_t n = std::min(kSlotsPerRead, slots - first);
            raw.resize(static_cast<size_t>(n * kEntrySize));
            file.ReadAt(at + kTableHeaderSize + first * kEntrySize, raw.data(), raw.size());
            ByteReader r(raw.data(), raw.size());
            for (uint64_t i = 0; i < n; ++i) {
                TableEntry e = ReadTableEntry(r);
                if (e.offset == 0) {
                    continue;  // an unused slot
                }
                if (e.flag == kFlagZlibTransformed) {
                    leftOut.Transformed();
                    continue;
                }
                std::string damage = Damage(e, file.Size());
                if (!damage.empty()) {
                    leftOut.Damaged(t, first + i, e.hash, damage);
                    continue;
                }
                Entry entry;
                entry.offset =
                    static_cast<uint64_t>(e.offset) + static_cast<uint64_t>(e.headerLength);
                entry.storedSize = static_cast<uint32_t>(e.storedSize);
                entry.zlib = e.flag == kFlagZlib;
                entry.size = entry.zlib ? static_cast<uint32_t>(e.size) : entry.storedSize;
                entries.emplace(e.hash, entry);  // of two entries under one hash, the first wins
            }
        }
        if (slots < capacity) {
            chainDamage = "table cut short by the end of the file at table " + std::to_string(t);
            break;
        }
        at = next;
    }
    if (!chainDamage.empty()) {
        std::string message = "Entry tables of " + Path() + ": " + chainDamage +
                              "; the tables from there on are not read";
        VLOG(message.c_str(), LEVEL_WARNING);
    }
    leftOut.Report(Path());
    damagedEntries = leftOut.DamagedCount();
    unreadEntries = leftOut.TransformedCount();
}

const UopFile::Entry* UopFile::Find(uint64_t hash) const {
    auto it = entries.find(hash);
    return it == entries.end() ? nullptr : &it->second;
}

std::vector<uint64_t> UopFile::Hashes() const {
    std::vector<uint64_t> hashes;
    hashes.reserve(entries.size());
    for (const auto& [hash, entry] : entries) {
        hashes.push_back(hash);
    }
    return hashes;
}

bool UopFile::Read(const Entry& entry, const std::string& name, std::vector<uint8_t>& out) {
    std::vector<uint8_t> stored(entry.storedSize);
    const char* damage = nullptr;
    if (file.ReadAt(entry.offset, stored.data(), stored.size()) != stored.size()) {
        damage = "data cut short";
    } else if (!entry.zlib) {
        out.swap(stored);
    } else if (!Inflate(stored, out, entry.size)) {
        damage = "does not inflate to its size";
    }
    if (damage) {
        out.clear();
        std::string message = "Damaged entry " + name + " in " + Path() + ": " + damage;
        VLOG(message.c_str(), LEVEL_WARNING);
        return false;
    }
    return true;
}
