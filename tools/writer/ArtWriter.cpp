/*
 * Encodes land and static tile pictures and can copy the collected records into a container. Land
 * art is a bare sequence of diamond pixels, while static art stores runs of non-zero pixels behind
 * a row table. WriteContainer reads back the records that ArtWriter gathered in its indexed file
 * writer.
 */
#include "writer/ArtWriter.h"

#include <cstdio>
#include <stdexcept>

namespace writer {

namespace {
const int kLandSide = 44;
}

std::vector<uint8_t> EncodeLandArt(const std::vector<uint16_t>& pixels) {
    if (pixels.size() != static_cast<size_t>(kLandSide * kLandSide)) {
        throw std::invalid_argument("land art needs 44 x 44 pixels");
    }
    ByteWriter w;
    for (int r = 0; r < kLandSide; ++r) {
        // The diamond widens by two pixels a row down to the middle, then narrows again: row 0
        // takes columns 21 and 22, rows 21 and 22 take all 44, row 43 again 21 and 22.
        int first = r < 22 ? 21 - r : r - 22;
        int count = r < 22 ? 2 + 2 * r : 44 - 2 * (r - 22);
        for (int i = 0; i < count; ++i) {
            w.u16(pixels[static_cast<size_t>(r * kLandSide + first + i)]);
        }
    }
    return w.bytes;
}

namespace {
// Runs of one row: (columns skipped since the previous run, length, pixels), then (0, 0).
void EncodeRow(ByteWriter& w, const uint16_t* row, int width) {
    int end = 0;
    for (int x = 0; x < width;) {
        if (row[x] == 0) {
            ++x;
            continue;
        }
        int start = x;
        while (x < width && row[x] != 0) {
            ++x;
        }
        // For the row 0 0 A B 0 C this writes (2, 2) A B, then (1, 1) C.
        w.u16(static_cast<uint16_t>(start - end)).u16(static_cast<uint16_t>(x - start));
        for (int i = start; i < x; ++i) {
            w.u16(row[i]);
        }
        end = x;
    }
    // A real run has a length of at least 1, so this pair cannot be mistaken for one. A fully
    // transparent row consists of it alone.
    w.u16(0).u16(0);
}
}  // namespace

std::vector<uint8_t> EncodeStaticArt(int width, int height, const std::vector<uint16_t>& pixels) {
    if (width < 0 || height < 0 || width > 0xFFFF || height > 0xFFFF ||
        pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
        throw std::invalid_argument("static art needs width x height pixels");
    }
    ByteWriter runs;
    std::vector<uint16_t> table;
    for (int y = 0; y < height; ++y) {
        // Row starts count 16-bit words from the end of the table, and each must fit a 16-bit
        // table slot.
        size_t words = runs.size() / 2;
        if (words > 0xFFFF) {
            throw std::invalid_argument("static art too large for its row table");
        }
        table.push_back(static_cast<uint16_t>(words));
        EncodeRow(runs, pixels.data() + static_cast<size_t>(y) * width, width);
    }
    ByteWriter w;
    w.u32(0).u16(static_cast<uint16_t>(width)).u16(static_cast<uint16_t>(height));
    for (uint16_t start : table) {
        w.u16(start);
    }
    w.raw(runs.bytes);
    return w.bytes;
}

void ArtWriter::WriteContainer(const std::string& path, const UopLayout& layout) const {
    UopWriter container(layout.tableCapacity);
    files.ForEachRecord([&](uint32_t id, const std::vector<uint8_t>& record, int32_t) {
        char name[48];
        snprintf(name, sizeof name, "build/artlegacymul/%08u.tga", id);
        // The storage choice depends on how many entries were added before this one, not on the
        // id, so gaps between ids do not affect it.
        container.Add(name, record, layout.Compressed(container.EntryCount()));
    });
    container.Write(path);
}

}  // namespace writer
