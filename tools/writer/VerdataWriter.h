#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace writer {

// Builds a verdata file: a u32 entry count, one 20-byte entry per patch (u32 file id, u32
// block id, i32 offset, i32 length, i32 extra), then the patches' records in the order they
// were added. File id 4 patches art, 12 gumps.
class VerdataWriter {
public:
    // Block `block` of file `file` is replaced by `record`.
    void Add(uint32_t file, uint32_t block, const std::vector<uint8_t>& record, int32_t extra = 0);

    std::vector<uint8_t> Bytes() const;
    void Write(const std::string& path) const;

private:
    struct Patch {
        uint32_t file;
        uint32_t block;
        std::vector<uint8_t> record;
        int32_t extra;
    };
    std::vector<Patch> patches;
};

}  // namespace writer
