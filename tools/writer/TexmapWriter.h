#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "writer/ByteWriter.h"

namespace writer {

// Builds texmaps.mul and texidx.mul: square textures of 64 x 64 (extra 0) or 128 x 128
// (extra 1) 16-bit 5-5-5 pixels, row after row.
class TexmapWriter {
public:
    // side is 64 or 128; pixels holds side x side values.
    void Add(uint32_t id, int side, const std::vector<uint16_t>& pixels);
    // A texture of one colour.
    void AddSolid(uint32_t id, int side, uint16_t colour) {
        Add(id, side, std::vector<uint16_t>(static_cast<size_t>(side) * side, colour));
    }
    // A record and extra field as given (mismatched sizes).
    void AddRaw(uint32_t id, const std::vector<uint8_t>& record, int32_t extra) {
        files.Add(id, record, extra);
    }
    void SetRawEntry(uint32_t id, int32_t lookup, int32_t length, int32_t extra) {
        files.SetRawEntry(id, lookup, length, extra);
    }
    void Write(const std::string& texmapsPath, const std::string& indexPath,
               uint32_t minEntries = 0) const {
        files.Write(texmapsPath, indexPath, minEntries);
    }

private:
    IndexedFileWriter files;
};

}  // namespace writer
