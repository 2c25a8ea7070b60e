#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "loaders/UOMapPatches.h"

namespace writer {

// A local static patch file: "CP#1", the record count, the offset of the first record,
// 44 reserved zero bytes, `gap` zero bytes, then the 15-byte records. Count and offset are
// written as given (the offset of a sound file is 56 + gap), so that damaged files can be
// made too.
struct PatchFile {
    std::string id = "CP#1";
    std::vector<StaticPatch> records;
    std::optional<int32_t> count;  // none: the number of records
    int32_t offset = 56;
    size_t gap = 0;

    std::vector<uint8_t> Bytes() const;
};

// One record as stored in the file.
std::vector<uint8_t> PatchRecordBytes(const StaticPatch& patch);

}  // namespace writer
