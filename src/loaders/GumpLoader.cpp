#include "loaders/GumpLoader.h"

#include <vector>

#include "Debug.h"
#include "Limits.h"
#include "loaders/ByteReader.h"
#include "loaders/MulIndex.h"
#include "loaders/VerdataLoader.h"
#include "renderer/Texture.h"

cGumpLoader* pGumpLoader = nullptr;

namespace {

void LogOpenFailure(const std::string& path) {
    std::string message = "Could not load gump file: " + path;
    VLOG(message.c_str(), LEVEL_ERROR);
}
}  // namespace

cGumpLoader::cGumpLoader(std::string artPath, std::string indexPath) {
    art.Open(artPath);
    index.Open(indexPath);
    if (!art.IsOpen() || !index.IsOpen()) {
        LogOpenFailure(art.IsOpen() ? indexPath : artPath);
        art.Close();
        index.Close();
        return;
    }
    count = static_cast<uint32_t>(index.Size() / 12);
}

// A replacement in the verdata index takes the place of gumpidx.mul's entry. An image
// must start inside the file that holds it.
bool cGumpLoader::Locate(int id, Location& where) {
    if (id < 0 || static_cast<uint32_t>(id) >= count) {
        return false;
    }
    stVerdataPatch patch;
    if (pVerdataLoader) {
        patch = pVerdataLoader->FindPatch(VERDATA_FILE_GUMP, static_cast<uint32_t>(id));
    }
    if (patch.file) {
        where = Location{patch.file, patch.lookup, static_cast<uint32_t>(patch.extra)};
    } else {
        MulIndexEntry e;
        if (!ReadIndexEntry(index, static_cast<uint32_t>(id), e)) {
            return false;
        }
        where = Location{&art, e.lookup, static_cast<uint32_t>(e.extra)};
    }
    return where.lookup != -1 && where.file->Contains(where.lookup, 1);
}

bool cGumpLoader::CheckGump(int id) {
    Location where;
    return Locate(id, where);
}

// Runs of one row: (colour, count) pairs from column 0 until the width is covered. A run
// past the width is clipped; the row never takes more runs than it has columns, so runs
// of count 0 cannot keep it going, and data past the end of the file ends the row.
void cGumpLoader::DecodeRow(MulFile& file, uint64_t start, int width, uint16_t* row) {
    std::vector<uint8_t> runs(static_cast<size_t>(width) * 4);
    size_t got = file.ReadAt(start, runs.data(), runs.size());
    ByteReader r(runs.data(), got - got % 4);
    int column = 0;
    for (int n = 0; n < width && column < width && r.has(4); ++n) {
        uint16_t color = r.u16le();
        int length = r.u16le();
        for (int end = column + length < width ? column + length : width; column < end;) {
            row[column++] = color;
        }
    }
}

Texture* cGumpLoader::LoadGump(int id) {
    Location where;
    if (!Locate(id, where)) {
        return nullptr;
    }
    uint32_t width = where.extra >> 16;
    uint32_t height = where.extra & 0xFFFF;
    if (width == 0 || height == 0 || width > limits::kImageSide || height > limits::kImageSide) {
        return nullptr;
    }
    // The row table must lie inside the file; rows that start outside it stay transparent.
    std::vector<uint8_t> table = where.file->ReadRecord(where.lookup, 4 * height);
    if (table.empty()) {
        return nullptr;
    }
    Texture* texture = new Texture();
    int texWidth = static_cast<int>(width + (width & 1));
    if (!texture->Create16(texWidth, static_cast<int>(height)) || !texture->surface->pixels) {
        delete texture;
        return nullptr;
    }
    SDL_Surface* s = texture->surface;
    ByteReader rows(table.data(), table.size());
    for (uint32_t y = 0; y < height; ++y) {
        uint64_t start =
            static_cast<uint64_t>(where.lookup) + 4 * static_cast<uint64_t>(rows.u32le());
        uint16_t* row =
            reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
        DecodeRow(*where.file, start, static_cast<int>(width), row);
    }
    return texture;
}
