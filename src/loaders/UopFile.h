#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "loaders/ContainerPath.h"
#include "loaders/MulFile.h"

// The hash a container finds an entry's lower-case name by: Bob Jenkins' lookup3
// hashlittle2 with both initial values 0, taken as (b << 32) | c.
uint64_t UopHash(const std::string& name);

// A read-only container of named entries (.uop). The header and the whole chain of entry
// tables are checked once, when the file is opened: entries that are damaged or stored in a
// form this program does not read are left out, with one warning per file. Lookups by name
// hash are then answered from memory and payloads are read (and inflated) on demand. Once
// open, it may be read from several threads at once.
//
// Layout, little-endian: a 0x28-byte header (magic 0x0050594D, version 4 or 5, 0xFD23EC43,
// u64 offset of the first table, u32 table capacity, u32 file count, 12 bytes unused); each
// table is an i32 entry count and the i64 offset of the next table (0 ends the chain), then
// `capacity` entries of 34 bytes: i64 data offset (0: unused), i32 header length, i32
// compressed size, i32 decompressed size, u64 name hash, u32 Adler-32, i16 flag (0 stored,
// 1 zlib). A payload starts at data offset + header length.
class UopFile {
public:
    struct Entry {
        uint64_t offset = 0;      // of the payload in the file
        uint32_t storedSize = 0;  // bytes in the file
        uint32_t size = 0;        // bytes of the payload, inflated
        bool zlib = false;
    };

    // The layout's constants, shared with the writer.
    static constexpr uint32_t kMagic = 0x0050594D;
    static constexpr uint32_t kSignature = 0xFD23EC43;
    static constexpr uint64_t kHeaderSize = 0x28;
    static constexpr uint64_t kTableHeaderSize = 12;  // i32 entry count, i64 next table
    static constexpr uint64_t kEntrySize = 34;
    static constexpr uint16_t kFlagStored = 0;
    static constexpr uint16_t kFlagZlib = 1;

    UopFile() = default;
    UopFile(const UopFile&) = delete;
    UopFile& operator=(const UopFile&) = delete;

    // False, with an error naming the file, when it cannot be opened or is not a
    // container; the container then holds nothing.
    bool Open(const std::string& path);
    bool IsOpen() const { return file.IsOpen(); }
    const std::string& Path() const { return file.Path(); }

    // The entry under that name hash; null when the container does not hold it.
    const Entry* Find(uint64_t hash) const;
    size_t EntryCount() const { return entries.size(); }
    // Every hash held, in no particular order.
    std::vector<uint64_t> Hashes() const;

    // What opening left out, for reports: entries that are damaged, entries stored in a
    // form this program does not read, and why the walk of the tables stopped early (empty
    // when every table was read).
    size_t DamagedEntries() const { return damagedEntries; }
    size_t UnreadEntries() const { return unreadEntries; }
    const std::string& ChainDamage() const { return chainDamage; }

    // The whole payload of an entry, inflated when compressed. False, with a warning naming
    // the file and the entry's `name`, when the data cannot be read whole or does not
    // inflate to exactly its size.
    bool Read(const Entry& entry, const std::string& name, std::vector<uint8_t>& out);

    // The file, for reading stored payloads in place.
    MulFile& File() { return file; }

private:
    bool ReadHeader(uint64_t& firstTable, uint32_t& capacity);
    void ReadTables(uint64_t firstTable, uint32_t capacity);

    MulFile file;
    std::unordered_map<uint64_t, Entry> entries;
    size_t damagedEntries = 0;
    size_t unreadEntries = 0;
    std::string chainDamage;
};
