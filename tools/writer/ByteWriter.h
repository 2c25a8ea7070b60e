#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace writer {

// Little-endian byte builder for client data records.
class ByteWriter {
public:
    ByteWriter& u8(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    ByteWriter& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    ByteWriter& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    ByteWriter& i8(int8_t v) { return u8(static_cast<uint8_t>(v)); }
    ByteWriter& i16(int16_t v) { return u16(static_cast<uint16_t>(v)); }
    ByteWriter& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    ByteWriter& raw(const void* data, size_t n) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + n);
        return *this;
    }
    ByteWriter& raw(const std::vector<uint8_t>& data) { return raw(data.data(), data.size()); }
    ByteWriter& zeros(size_t n) {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }
    // Overwrites 4 bytes at an earlier position (a count or offset known only later).
    void patch32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
        }
    }
    size_t size() const { return bytes.size(); }

    std::vector<uint8_t> bytes;
};

// Writes a whole file; throws std::runtime_error naming the file when it cannot.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// A file written piece by piece at given offsets. Regions never written stay holes of a
// sparse file (read back as zeros), so a full-size map costs only the blocks written.
class SparseFile {
public:
    explicit SparseFile(const std::string& path);
    ~SparseFile();
    SparseFile(const SparseFile&) = delete;
    SparseFile& operator=(const SparseFile&) = delete;

    void WriteAt(uint64_t offset, const void* data, size_t n);
    void WriteAt(uint64_t offset, const std::vector<uint8_t>& data) {
        WriteAt(offset, data.data(), data.size());
    }
    // Makes the file exactly this long (holes included).
    void SetSize(uint64_t size);

private:
    int fd;
    std::string path;
};

// A data file and its index of 12-byte entries (lookup, length, extra), as used by art,
// ground textures, gumps, animations and skills. Entries never added stay empty
// (lookup -1, length -1).
class IndexedFileWriter {
public:
    void Add(uint32_t id, const std::vector<uint8_t>& record, int32_t extra = 0);
    // An entry whose lookup and length are given as they are (for damaged-file tests).
    void SetRawEntry(uint32_t id, int32_t lookup, int32_t length, int32_t extra);
    // Writes both files; the index holds at least `minEntries` entries.
    void Write(const std::string& dataPath, const std::string& indexPath,
               uint32_t minEntries = 0) const;
    // Each entry whose record lies in the data, in id order (for containers).
    using RecordVisitor =
        std::function<void(uint32_t id, const std::vector<uint8_t>& record, int32_t extra)>;
    void ForEachRecord(const RecordVisitor& visit) const;

private:
    struct Entry {
        int32_t lookup = -1, length = -1, extra = 0;
    };
    std::vector<Entry> entries;
    std::vector<uint8_t> data;
};

}  // namespace writer
