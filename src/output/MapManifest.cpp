/*
 * Stores what a web map was made from and compares two such manifests to find what has to be drawn
 * again. EncodeManifest and DecodeManifest turn a manifest into bytes and back: a mark, the
 * version, settings, files, picture and block range, the blocks, and a checksum over all before
 * it. WholePictureChange has to be asked first; when it gives a reason, the two manifests cannot
 * be compared block by block. When it gives none, both have the same block range and picture,
 * which ChangedTiles relies on to index them alike and turn changed blocks into tiles.
 */
#include "output/MapManifest.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <vector>

#include "base/Checksum.h"
#include "base/Geometry.h"
#include "output/OutputFile.h"

const char kManifestName[] = "varnel-manifest";

namespace {

const char kMark[] = "VARNEL-MANIFEST\n";
// Without the zero byte that ends the literal, which is not written to the file.
const size_t kMarkBytes = sizeof kMark - 1;
// A 64-bit checksum, four 32-bit values and four 16-bit ones: 8 + 16 + 8 = 32 bytes. It must agree
// with what EncodeManifest writes and ReadBlocks takes for each block.
const size_t kBlockBytes = 8 + 4 * 4 + 4 * 2;

// Lowest byte first, whatever the machine's own order: 0x0102 in 2 bytes becomes 02 01. Bits above
// `bytes` bytes are dropped, so the value has to fit.
void Append(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

void AppendI32(std::string& out, int32_t value) {
    // Going through uint32_t keeps the bit pattern of a negative number: -1 is written as four
    // bytes FF.
    Append(out, static_cast<uint32_t>(value), 4);
}

// Reads little-endian values from the bytes; past the end it fails, for good.
class Cursor {
public:
    Cursor(const uint8_t* bytes, size_t length) : data(bytes), size(length) {}

    // Comparing with what is left, rather than adding to pos, cannot overflow on a huge count from
    // a damaged file; pos never passes size.
    bool Has(uint64_t count) const { return ok && count <= size - pos; }
    // A failed read gives 0 and leaves pos alone, and every later read fails too. Callers can thus
    // take several values in a row and ask Ok once.
    uint64_t Take(int bytes) {
        if (!Has(static_cast<uint64_t>(bytes))) {
            ok = false;
            return 0;
        }
        uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            value |= static_cast<uint64_t>(data[pos + static_cast<size_t>(i)]) << (8 * i);
        }
        pos += static_cast<size_t>(bytes);
        return value;
    }
    // Undoes AppendI32: the four bytes become an unsigned value, then the signed one with the same
    // bits.
    int32_t I32() { return static_cast<int32_t>(static_cast<uint32_t>(Take(4))); }
    std::string Text(uint64_t count) {
        if (!Has(count)) {
            ok = false;
            return std::string();
        }
        std::string text(reinterpret_cast<const char*>(data + pos), static_cast<size_t>(count));
        pos += static_cast<size_t>(count);
        return text;
    }
    size_t Left() const { return size - pos; }
    bool Ok() const { return ok; }

private:
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    bool ok = true;
};

// Reads the parts after the version into `m`; false with `why` set at the first problem.
bool ReadFiles(Cursor& in, MapManifest& m, std::string& why) {
    uint32_t count = static_cast<uint32_t>(in.Take(4));
    // The count is limited before the loop, so that a damaged one cannot make the list grow
    // without bound.
    if (!in.Ok() || count > manifest_limits::kFiles) {
        why = "its list of files is damaged";
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        MapManifest::File file;
        uint32_t length = static_cast<uint32_t>(in.Take(2));
        // If the length itself could not be read it is 0 here, and the Ok test below reports the
        // early end.
        if (length > manifest_limits::kNameBytes) {
            why = "a file name is longer than any file name it writes";
            return false;
        }
        file.name = in.Text(length);
        file.size = in.Take(8);
        file.checksum = in.Take(8);
        if (!in.Ok()) {
            why = "its list of files ends early";
            return false;
        }
        m.files.push_back(std::move(file));
    }
    return true;
}

// Reads the picture, the block range and the blocks, which have to fill the rest of the bytes up
// to the checksum.
bool ReadBlocks(Cursor& in, MapManifest& m, std::string& why) {
    m.picture.width = in.I32();
    m.picture.height = in.I32();
    m.picture.offsetX = in.I32();
    m.picture.offsetY = in.I32();
    m.minBlockX = in.I32();
    m.minBlockY = in.I32();
    m.maxBlockX = in.I32();
    m.maxBlockY = in.I32();
    if (!in.Ok() || m.maxBlockX < m.minBlockX || m.maxBlockY < m.minBlockY) {
        why = "its block range is damaged";
        return false;
    }
    // Widened to 64 bits before subtracting, as the span of two int32_t values may not fit in 32.
    // Both ends count: x from 0 to 3 and y from -1 to 1 give 4 * 3 = 12 blocks.
    uint64_t count = (uint64_t(int64_t{m.maxBlockX} - m.minBlockX) + 1) *
                     (uint64_t(int64_t{m.maxBlockY} - m.minBlockY) + 1);
    // Twelve blocks need 12 * 32 + 8 = 392 bytes left, the 8 being the checksum at the end.
    // Checked before the resize, so memory is taken only for blocks whose bytes are there.
    if (count > manifest_limits::kBlocks || in.Left() != count * kBlockBytes + 8) {
        why = "its size does not match its block range";
        return false;
    }
    m.blocks.resize(static_cast<size_t>(count));
    for (MapManifest::Block& b : m.blocks) {
        b.checksum = in.Take(8);
        b.x = in.I32();
        b.y = in.I32();
        b.w = in.I32();
        b.h = in.I32();
        // The cast to int16_t brings back the sign of an offset that was written as its 16-bit
        // pattern.
        b.boundsX = static_cast<int16_t>(in.Take(2));
        b.boundsY = static_cast<int16_t>(in.Take(2));
        b.boundsW = static_cast<uint16_t>(in.Take(2));
        b.boundsH = static_cast<uint16_t>(in.Take(2));
    }
    return in.Ok();
}

}  // namespace

// Does not test the range itself: bx and by must lie within the manifest's block range.
const MapManifest::Block& MapManifest::At(int bx, int by) const {
    return blocks[Index(bx, by)];
}

std::string EncodeManifest(const MapManifest& m) {
    std::string out(kMark, kMarkBytes);
    // Only a guess at the size to save reallocations; the names of the files may make the string
    // longer.
    out.reserve(kMarkBytes + 64 + m.settings.size() + m.blocks.size() * kBlockBytes);
    Append(out, MapManifest::kVersion, 4);
    Append(out, m.settings.size(), 4);
    out += m.settings;
    Append(out, m.files.size(), 4);
    for (const MapManifest::File& file : m.files) {
        // A name's length has two bytes, so a name must stay under 65536 bytes, and within
        // manifest_limits::kNameBytes to be read back.
        Append(out, file.name.size(), 2);
        out += file.name;
        Append(out, file.size, 8);
        Append(out, file.checksum, 8);
    }
    for (int32_t v : {m.picture.width, m.picture.height, m.picture.offsetX, m.picture.offsetY,
                      m.minBlockX, m.minBlockY, m.maxBlockX, m.maxBlockY}) {
        AppendI32(out, v);
    }
    for (const MapManifest::Block& b : m.blocks) {
        Append(out, b.checksum, 8);
        for (int32_t v : {b.x, b.y, b.w, b.h}) {
            AppendI32(out, v);
        }
        for (uint16_t v : {static_cast<uint16_t>(b.boundsX), static_cast<uint16_t>(b.boundsY),
                           b.boundsW, b.boundsH}) {
            Append(out, v, 2);
        }
    }
    // Covers every byte so far, the mark and version included, and must be appended last.
    Append(out, Checksum64(out.data(), out.size()), 8);
    return out;
}

// `out` is assigned only after everything has been read, so a failure leaves the caller's manifest
// as it was; `why` then holds the reason, worded to follow a mention of the manifest.
bool DecodeManifest(const uint8_t* data, size_t size, MapManifest& out, std::string& why) {
    if (size < kMarkBytes + 4 || memcmp(data, kMark, kMarkBytes) != 0) {
        why = "it is not a manifest of Varnel";
        return false;
    }
    Cursor in(data + kMarkBytes, size - kMarkBytes);
    uint32_t version = static_cast<uint32_t>(in.Take(4));
    // Tested before the checksum, so that a file of another version is reported as that and not as
    // damaged.
    if (version != MapManifest::kVersion) {
        why = "it is of format version " + std::to_string(version) + ", not " +
              std::to_string(MapManifest::kVersion);
        return false;
    }
    // The size test comes first because size - 8 and data + size - 8 are only valid with that many
    // bytes. The least is the mark, the version, the settings' length and the checksum.
    if (size < kMarkBytes + 8 + 8 ||
        Checksum64(data, size - 8) != Cursor(data + size - 8, 8).Take(8)) {
        why = "its checksum does not match its bytes";
        return false;
    }
    MapManifest m;
    uint32_t length = static_cast<uint32_t>(in.Take(4));
    if (length > manifest_limits::kSettingsBytes) {
        why = "its settings are longer than any it writes";
        return false;
    }
    m.settings = in.Text(length);
    if (!in.Ok()) {
        why = "it ends early";
        return false;
    }
    if (!ReadFiles(in, m, why) || !ReadBlocks(in, m, why)) {
        return false;
    }
    out = std::move(m);
    return true;
}

// A missing file is an ordinary state and leaves `why` alone. Any other failure to open, read or
// decode is Damaged, with the reason in `why`.
ManifestState ReadManifest(const std::string& folder, MapManifest& out, std::string& why) {
    std::string path = folder + "/" + kManifestName;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        if (errno == ENOENT) {
            return ManifestState::Missing;
        }
        why = "it cannot be read: " + std::string(strerror(errno));
        return ManifestState::Damaged;
    }
    std::string bytes;
    char buffer[1 << 16];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) {
        bytes.append(buffer, static_cast<size_t>(got));
        // Bounds the memory spent on a file that is not a manifest: room for the largest number of
        // blocks and 2 MiB for the rest.
        if (bytes.size() > manifest_limits::kBlocks * kBlockBytes + (1 << 20) * 2) {
            break;  // larger than any manifest: DecodeManifest says so
        }
    }
    // Saved before close, which may set errno itself; it matters only when the last read failed.
    int error = errno;
    close(fd);
    if (got < 0) {
        why = "it cannot be read: " + std::string(strerror(error));
        return ManifestState::Damaged;
    }
    const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
    return DecodeManifest(data, bytes.size(), out, why) ? ManifestState::Read
                                                        : ManifestState::Damaged;
}

bool WriteManifest(const std::string& folder, const MapManifest& manifest) {
    return WriteManifestBytes(folder, EncodeManifest(manifest));
}

// Writes through OutputFile, and on each failure puts the reason into errno for the caller.
bool WriteManifestBytes(const std::string& folder, const std::string& bytes) {
    OutputFile file;
    if (!file.Create(folder + "/" + kManifestName)) {
        errno = file.Error();
        return false;
    }
    if (!WriteAll(file.Fd(), bytes.data(), bytes.size())) {
        // Kept across Discard, whose own system calls could overwrite the reason the write failed.
        int error = errno;
        file.Discard();
        errno = error;
        return false;
    }
    if (!file.Commit()) {
        errno = file.Error();
        return false;
    }
    return true;
}

namespace {

// The first line of `a` whose key has another value in `b` (or is missing there), as
// "KEY"; empty when every line of a is in b.
std::string FirstChangedKey(const std::string& a, const std::string& b) {
    std::istringstream lines(a);
    std::string line;
    while (std::getline(lines, line)) {
        // The line breaks on both sides make it a match of whole lines, so "scale 1" is not found
        // in "scale 10". This needs `b` to end in a line break, which the caller adds.
        if (("\n" + b).find("\n" + line + "\n") == std::string::npos) {
            // The key ends at the first space; a line without one is returned whole.
            return line.substr(0, line.find(' '));
        }
    }
    return std::string();
}

// Tells the first difference in words: a new or changed file in the order of now.files, then one
// that was dropped. Empty when both lists hold the same files, in whatever order.
std::string FileChange(const MapManifest& old, const MapManifest& now) {
    for (const MapManifest::File& file : now.files) {
        const MapManifest::File* before = nullptr;
        for (const MapManifest::File& o : old.files) {
            before = o.name == file.name ? &o : before;
        }
        if (!before) {
            return "the file " + file.name + " was not read for the map before";
        }
        if (!(*before == file)) {
            return "the file " + file.name + " changed";
        }
    }
    for (const MapManifest::File& o : old.files) {
        bool kept = false;
        for (const MapManifest::File& file : now.files) {
            kept = kept || file.name == o.name;
        }
        if (!kept) {
            return "the file " + o.name + " is no longer read";
        }
    }
    return std::string();
}

}  // namespace

std::string WholePictureChange(const MapManifest& old, const MapManifest& now) {
    if (old.settings != now.settings) {
        // Asked from the new settings first, which finds changed and added keys. A key that was
        // only removed shows up when the two are swapped.
        std::string key = FirstChangedKey(now.settings + "\n", old.settings + "\n");
        if (key.empty()) {
            key = FirstChangedKey(old.settings + "\n", now.settings + "\n");
        }
        return "the setting " + key + " changed";
    }
    std::string file = FileChange(old, now);
    if (!file.empty()) {
        return file;
    }
    // The block arrays can be compared at equal coordinates only when the ranges are equal.
    if (old.minBlockX != now.minBlockX || old.minBlockY != now.minBlockY ||
        old.maxBlockX != now.maxBlockX || old.maxBlockY != now.maxBlockY) {
        return "the block range changed";
    }
    if (!(old.picture == now.picture)) {
        return "the picture's size or placement changed";
    }
    return std::string();
}

// Reads the file a mebibyte at a time, so its size does not matter for memory. `size` and
// `checksum` are set only on success.
bool IdentifyFile(const std::string& path, uint64_t& size, uint64_t& checksum) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        return false;
    }
    ChecksumStream sum;
    std::vector<char> buffer(1 << 20);
    // Counted from the bytes read, so that size and checksum describe the same content.
    uint64_t total = 0;
    ssize_t got;
    while ((got = read(fd, buffer.data(), buffer.size())) > 0) {
        sum.Add(buffer.data(), static_cast<size_t>(got));
        total += static_cast<uint64_t>(got);
    }
    close(fd);
    if (got < 0) {
        return false;
    }
    size = total;
    checksum = sum.Value();
    return true;
}

namespace {

// Rounds down where C++ division rounds towards zero: -1 by 512 gives -1, not 0. Otherwise pixels
// just left of or above the picture would land in tile 0. `b` must be positive.
int64_t FloorDiv64(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Compares the checksum and the extent; the four bounds fields take no part.
bool BlockChanged(const MapManifest::Block& a, const MapManifest::Block& b) {
    return a.checksum != b.checksum || a.x != b.x || a.y != b.y || a.w != b.w || a.h != b.h;
}

// Marks the tiles the extent `e` of the block with its origin at (ox, oy) covers.
void MarkExtent(const MapManifest::Block& e, int64_t ox, int64_t oy, int64_t tileSpan,
                int tilesWide, int tilesHigh, std::vector<char>& marked) {
    if (e.w <= 0 || e.h <= 0) {
        return;
    }
    // The last pixel is included, hence the - 1: with tiles of 512, an extent from 500 of width 12
    // ends at 511 and covers tile 0 only, while width 13 reaches tile 1.
    int64_t x0 = FloorDiv64(ox + e.x, tileSpan), x1 = FloorDiv64(ox + e.x + e.w - 1, tileSpan);
    int64_t y0 = FloorDiv64(oy + e.y, tileSpan), y1 = FloorDiv64(oy + e.y + e.h - 1, tileSpan);
    // Clamped to the grid, so parts of an extent outside the picture mark nothing and the index
    // stays within `marked`.
    for (int64_t ty = std::max<int64_t>(y0, 0); ty <= std::min<int64_t>(y1, tilesHigh - 1); ++ty) {
        for (int64_t tx = std::max<int64_t>(x0, 0); tx <= std::min<int64_t>(x1, tilesWide - 1);
             ++tx) {
            marked[static_cast<size_t>(ty * tilesWide + tx)] = 1;
        }
    }
}

}  // namespace

// Both manifests must have the same block range and picture, as only those of `now` are used for
// the positions. The result has each tile once, row by row.
std::vector<TileIndex> ChangedTiles(const MapManifest& old, const MapManifest& now, int detail,
                                    int tilesWide, int tilesHigh) {
    std::vector<char> marked(static_cast<size_t>(tilesWide) * static_cast<size_t>(tilesHigh), 0);
    // Each step of `detail` doubles the span: 256 at 0, 512 at 1, 1024 at 2.
    const int64_t tileSpan = int64_t{256} << detail;  // full-detail pixels of a tile
    auto mark = [&](int bx, int by) {
        // Only the lower ends need a test: the callers below subtract from coordinates within the
        // range, so the upper ends are not passed.
        if (bx < now.minBlockX || by < now.minBlockY) {
            return;
        }
        // Block (minBlockX, maxBlockY) sits at the picture's offsets; +bx goes right and
        // down, +by left and down, a block step each.
        int64_t dbx = bx - now.minBlockX, dby = now.maxBlockY - by;
        int64_t ox = BLOCK_STEP * (dbx + dby) + now.picture.offsetX;
        int64_t oy = BLOCK_STEP * (dbx - dby) + now.picture.offsetY;
        // Both extents count: the old one for tiles that still show what was there, the new one
        // for tiles that will show it now.
        for (const MapManifest* m : {&old, &now}) {
            MarkExtent(m->At(bx, by), ox, oy, tileSpan, tilesWide, tilesHigh, marked);
        }
    };
    for (int bx = now.minBlockX; bx <= now.maxBlockX; ++bx) {
        for (int by = now.minBlockY; by <= now.maxBlockY; ++by) {
            if (BlockChanged(old.At(bx, by), now.At(bx, by))) {
                // The two bits of n select the block itself, then its neighbours (bx - 1, by),
                // (bx, by - 1) and (bx - 1, by - 1), whose tiles are marked along with it.
                for (int n = 0; n < 4; ++n) {
                    mark(bx - (n & 1), by - (n >> 1));
                }
            }
        }
    }
    std::vector<TileIndex> tiles;
    for (size_t i = 0; i < marked.size(); ++i) {
        if (marked[i]) {
            // Turns the index back into column and row: with 4 tiles across, index 6 is column 2
            // of row 1.
            tiles.push_back({static_cast<int>(i % static_cast<size_t>(tilesWide)),
                             static_cast<int>(i / static_cast<size_t>(tilesWide))});
        }
    }
    return tiles;
}
