#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "writer/ByteWriter.h"
#include "writer/UopWriter.h"

namespace writer {

// Land art record: the 1012 pixels of the 44 x 44 diamond taken row by row from a plain
// 44 x 44 pixel array (pixels outside the diamond are dropped).
std::vector<uint8_t> EncodeLandArt(const std::vector<uint16_t>& pixels);

// Static art record: header, width, height, row table and runs, from a plain width x height
// pixel array in which 0 is transparent (every other value is stored as given).
std::vector<uint8_t> EncodeStaticArt(int width, int height, const std::vector<uint16_t>& pixels);

// Builds art.mul and artidx.mul. Art ids 0..0x3FFF are land tiles; static tile t has art
// id 0x4000 + t.
class ArtWriter {
public:
    void AddLand(uint32_t id, const std::vector<uint16_t>& pixels) {
        files.Add(id, EncodeLandArt(pixels));
    }
    void AddStatic(uint32_t tile, int width, int height, const std::vector<uint16_t>& pixels) {
        files.Add(0x4000 + tile, EncodeStaticArt(width, height, pixels));
    }
    // A record as given, under a full art id.
    void AddRaw(uint32_t artId, const std::vector<uint8_t>& record) { files.Add(artId, record); }
    void SetRawEntry(uint32_t artId, int32_t lookup, int32_t length) {
        files.SetRawEntry(artId, lookup, length, 0);
    }
    // The index holds at least minEntries entries (0x10000 covers every static tile).
    void Write(const std::string& artPath, const std::string& indexPath,
               uint32_t minEntries = 0) const {
        files.Write(artPath, indexPath, minEntries);
    }
    // artLegacyMUL.uop instead: entry "build/artlegacymul/%08u.tga" of each art id holds
    // its record.
    void WriteContainer(const std::string& path, const UopLayout& layout = UopLayout()) const;

private:
    IndexedFileWriter files;
};

}  // namespace writer
