/*
 * Run-length codes gump pictures and stores them either as an indexed file pair or as container
 * entries. GumpFromPixels builds rows of runs and GumpBytes lays them out behind a row table. The
 * picture size is not part of those bytes: Add packs it into the index entry's extra, and
 * WriteContainer unpacks it again in front of each image.
 */
#include "writer/GumpWriter.h"

#include <cstdio>
#include <stdexcept>

namespace writer {

GumpImage GumpFromPixels(uint16_t width, uint16_t height, const std::vector<uint16_t>& pixels) {
    if (pixels.size() != static_cast<size_t>(width) * height) {
        throw std::invalid_argument("gump pixel count does not match its size");
    }
    GumpImage image{width, height, {}};
    for (size_t y = 0; y < height; ++y) {
        std::vector<GumpRun> row;
        for (size_t x = 0; x < width; ++x) {
            uint16_t c = pixels[y * width + x];
            // Transparent pixels form runs like any other colour, so a row's counts add up to the
            // width: A A 0 B gives (A, 2), (0, 1), (B, 1).
            if (!row.empty() && row.back().color == c && row.back().count < 0xFFFF) {
                ++row.back().count;
            } else {
                row.push_back(GumpRun{c, 1});
            }
        }
        image.rows.push_back(row);
    }
    return image;
}

GumpImage SolidGump(uint16_t width, uint16_t height, uint16_t color) {
    return GumpFromPixels(width, height,
                          std::vector<uint16_t>(static_cast<size_t>(width) * height, color));
}

std::vector<uint8_t> GumpBytes(const GumpImage& image) {
    ByteWriter w;
    w.zeros(4 * image.rows.size());
    for (size_t y = 0; y < image.rows.size(); ++y) {
        // The table takes one unit per row and each run one more, so the division is exact. With 3
        // rows, the first starts at 3; if it has two runs, the second starts at 5.
        w.patch32(4 * y, static_cast<uint32_t>(w.size() / 4));
        for (const GumpRun& run : image.rows[y]) {
            w.u16(run.color).u16(run.count);
        }
    }
    return w.bytes;
}

void GumpWriter::Add(uint32_t id, const GumpImage& image) {
    files.Add(id, GumpBytes(image), GumpExtra(image.width, image.height));
}

void GumpWriter::Write(const std::string& artPath, const std::string& idxPath,
                       uint32_t minEntries) const {
    files.Write(artPath, idxPath, minEntries);
}

void GumpWriter::WriteContainer(const std::string& path, const UopLayout& layout) const {
    UopWriter container(layout.tableCapacity);
    files.ForEachRecord([&](uint32_t id, const std::vector<uint8_t>& record, int32_t extra) {
        char name[48];
        snprintf(name, sizeof name, "build/gumpartlegacymul/%08u.tga", id);
        ByteWriter payload;
        // Made unsigned before the shift, so that a width of 0x8000 or more does not come out
        // negative. An extra of 0x00640032 gives width 100 and height 50.
        uint32_t size = static_cast<uint32_t>(extra);
        payload.i32(static_cast<int32_t>(size >> 16)).i32(static_cast<int32_t>(size & 0xFFFF));
        payload.raw(record);
        container.Add(name, payload.bytes, layout.Compressed(container.EntryCount()));
    });
    container.Write(path);
}

}  // namespace writer
