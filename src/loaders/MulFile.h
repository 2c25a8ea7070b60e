#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// A read-only client data file. Every read is positioned and checked against the
// file's real size: bytes past the end read as zeros, and a failed read never leaves
// the stream in a state that spoils later reads.
class MulFile {
public:
    MulFile() = default;
    explicit MulFile(const std::string& name) { Open(name); }
    ~MulFile();
    MulFile(const MulFile&) = delete;
    MulFile& operator=(const MulFile&) = delete;

    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return file != nullptr; }
    // The system's error number of the last Open that failed (errno), 0 after one that worked.
    int OpenError() const { return openError; }
    uint64_t Size() const { return size; }
    const std::string& Path() const { return path; }

    // True when [offset, offset + length) lies inside the file.
    bool Contains(int64_t offset, int64_t length) const;

    // Reads length bytes at offset into dst; what lies past the end of the file (or could
    // not be read) is zero-filled. Returns the number of bytes really read.
    size_t ReadAt(uint64_t offset, void* dst, size_t length);

    // Reads a whole record; empty when it does not lie entirely inside the file.
    std::vector<uint8_t> ReadRecord(int64_t offset, int64_t length);

    // The `length` bytes at `offset` without a copy of their own where the file is mapped
    // and holds them all: a pointer into the mapping. Otherwise they are read into `spare`
    // as ReadAt reads (zeros where the file falls short), and the pointer is into it.
    const uint8_t* View(uint64_t offset, size_t length, std::vector<uint8_t>& spare);

    // A pointer into the mapping when the file is mapped and holds all `length` bytes at
    // `offset`, else null. Valid until the file is closed.
    const uint8_t* Mapped(uint64_t offset, size_t length) const;

private:
    // Copies what the file holds of [offset, offset + length) to dst; the bytes copied.
    size_t CopyOut(uint64_t offset, void* dst, size_t length);

    FILE* file = nullptr;
    const uint8_t* mapped = nullptr;  // the whole file mapped read-only, when that worked
    uint64_t size = 0;
    std::string path;
    int openError = 0;
};
