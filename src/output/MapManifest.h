#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What a web map written with --update was made from, kept beside its tiles as
// varnel-manifest, so that the next --update can tell which tiles the edits since then
// reach. Little-endian:
//   16 bytes "VARNEL-MANIFEST\n", u32 format version (1)
//   u32 n, n bytes: the settings that shape the picture, one "KEY value" line each
//   u32 n, n files: u16 name length, name, u64 size, u64 checksum
//   i32 x 4: the full-detail picture's width, height and the offsets of block
//            (minBlockX, maxBlockY)'s origin in it
//   i32 x 4: the blocks minBlockX, minBlockY, maxBlockX, maxBlockY (a non-empty range)
//   per block, x-major (bx, then by): u64 checksum, i32 x 4 draw extent (x, y, w, h),
//            i16 x 2, u16 x 2 bounds (x, y, w, h)
//   u64: checksum of every byte before it
// Everything is checked on reading: the mark, version, every count and length against the
// caps and the bytes left, the size exactly, the last checksum.
struct MapManifest {
    static constexpr uint32_t kVersion = 1;

    // A file that shapes the picture: its name in the client folder, size and checksum.
    struct File {
        std::string name;
        uint64_t size = 0;
        uint64_t checksum = 0;
        bool operator==(const File& o) const {
            return name == o.name && size == o.size && checksum == o.checksum;
        }
    };
    // A block: the checksum of its land and statics as drawn, the block-local box its
    // drawing can reach, and its bounds (16-bit, as the block keeps them; width 0: a block
    // outside the map).
    struct Block {
        uint64_t checksum = 0;
        int32_t x = 0, y = 0, w = 0, h = 0;
        int16_t boundsX = 0, boundsY = 0;
        uint16_t boundsW = 0, boundsH = 0;
    };
    struct Picture {
        int32_t width = 0, height = 0, offsetX = 0, offsetY = 0;
        bool operator==(const Picture& o) const {
            return width == o.width && height == o.height && offsetX == o.offsetX &&
                   offsetY == o.offsetY;
        }
    };

    std::string settings;
    std::vector<File> files;
    Picture picture;
    int32_t minBlockX = 0, minBlockY = 0, maxBlockX = -1, maxBlockY = -1;
    std::vector<Block> blocks;  // x-major over the range

    int BlocksHigh() const { return maxBlockY - minBlockY + 1; }
    // The block (bx, by) of the range.
    const Block& At(int bx, int by) const;
    Block& At(int bx, int by) { return blocks[Index(bx, by)]; }
    size_t Index(int bx, int by) const {
        return static_cast<size_t>(bx - minBlockX) * static_cast<size_t>(BlocksHigh()) +
               static_cast<size_t>(by - minBlockY);
    }
};

// Caps against damaged manifests.
namespace manifest_limits {
const uint32_t kSettingsBytes = 1 << 16;
const uint32_t kFiles = 256;
const uint32_t kNameBytes = 1024;
const uint64_t kBlocks = uint64_t{1} << 24;
}  // namespace manifest_limits

// The manifest's name in a map folder.
extern const char kManifestName[];

// The manifest as bytes.
std::string EncodeManifest(const MapManifest& manifest);
// The manifest of `size` bytes at `data`; false (`why` says what is wrong, out unchanged)
// when they are not a whole manifest of this version.
bool DecodeManifest(const uint8_t* data, size_t size, MapManifest& out, std::string& why);

enum class ManifestState { Read, Missing, Damaged };
// The manifest of the map folder `folder`: Missing when it has none, Damaged (`why` says
// how) when it cannot be read or is not a manifest of this version.
ManifestState ReadManifest(const std::string& folder, MapManifest& out, std::string& why);
// Writes the manifest into `folder` under a temporary name and renames it into place;
// false when that fails (errno says why).
bool WriteManifest(const std::string& folder, const MapManifest& manifest);
// The same with the manifest's bytes (EncodeManifest).
bool WriteManifestBytes(const std::string& folder, const std::string& bytes);

// What differs between the old and the new manifest in what shapes the whole picture
// (settings, files, the picture's size, the block range), as one sentence; empty when
// nothing does (the blocks may still differ).
std::string WholePictureChange(const MapManifest& old, const MapManifest& now);

// The size and checksum of the file at `path`; false when it cannot be read.
bool IdentifyFile(const std::string& path, uint64_t& size, uint64_t& checksum);

// A deepest-zoom tile of a web map.
struct TileIndex {
    int x = 0, y = 0;
    bool operator<(const TileIndex& o) const { return y != o.y ? y < o.y : x < o.x; }
    bool operator==(const TileIndex& o) const { return x == o.x && y == o.y; }
};

// The deepest-zoom tiles (of 256 pixels at `detail`, within tilesWide x tilesHigh) that the
// blocks changed between `old` and `now` can reach, sorted by row, then column. `old` and
// `now` describe the same picture (WholePictureChange is empty). A block counts as changed
// when its checksum or its extent differs; its drawing, and that of the blocks west, north
// and north-west of it (which read the altitudes of its first cells), are marked where
// they reached before and where they reach now.
std::vector<TileIndex> ChangedTiles(const MapManifest& old, const MapManifest& now, int detail,
                                    int tilesWide, int tilesHigh);
