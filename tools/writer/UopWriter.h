#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace writer {

// zlib stream of `data` (what a compressed container entry holds).
std::vector<uint8_t> ZlibCompress(const std::vector<uint8_t>& data);

// How the entries of a container are written: tables of `tableCapacity` entries; each entry
// stored as it is, zlib-compressed, or (kMixed) alternately, the first stored.
struct UopLayout {
    enum Storage { kStored, kZlib, kMixed };
    Storage storage = kStored;
    uint32_t tableCapacity = 100;

    bool Compressed(size_t entry) const {
        return storage == kZlib || (storage == kMixed && entry % 2 == 1);
    }
};

// Builds a container (.uop): a 0x28-byte header, then each table of `tableCapacity` entries
// followed by the payloads of its entries. Entries go into the tables in the order they
// are added.
class UopWriter {
public:
    // An entry's fields as Write puts them into its table; a tweak may change them
    // (damaged-file tests).
    struct TableEntry {
        int64_t offset = 0;
        int32_t headerLength = 0;
        int32_t storedSize = 0;
        int32_t size = 0;
        uint64_t hash = 0;
        uint32_t adler = 0;
        uint16_t flag = 0;
    };
    using Tweak = std::function<void(TableEntry&)>;

    explicit UopWriter(uint32_t tableCapacity = 100, uint32_t version = 5);

    // An entry under `name`: the payload as it is (flag 0) or zlib-compressed (flag 1).
    // Returns the entry's number.
    size_t Add(const std::string& name, const std::vector<uint8_t>& payload, bool compress);
    // An entry whose data, flag and inflated size are given as they are.
    size_t AddRaw(const std::string& name, const std::vector<uint8_t>& data, uint16_t flag,
                  int32_t size);
    // Changes entry `entry`'s table fields once the file is laid out.
    void SetTweak(size_t entry, Tweak tweak);
    // Every payload is preceded by this many bytes of entry header (0 by default).
    void SetHeaderLength(uint32_t length) { headerLength = length; }
    // The last table's next-table offset points back at table `table`: a looping chain.
    void LoopTo(size_t table) { loopTo = static_cast<int64_t>(table); }

    size_t EntryCount() const { return entries.size(); }
    size_t TableCount() const;

    // Writes the container; all-zero stretches of payloads stay holes of a sparse file.
    void Write(const std::string& path) const;

private:
    struct Entry {
        std::string name;
        std::vector<uint8_t> data;
        uint16_t flag;
        int32_t size;
        Tweak tweak;
    };

    uint32_t capacity;
    uint32_t version;
    uint32_t headerLength = 0;
    int64_t loopTo = -1;
    std::vector<Entry> entries;
};

}  // namespace writer
