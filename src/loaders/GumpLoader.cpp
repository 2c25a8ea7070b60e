#include "loaders/GumpLoader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/Debug.h"
#include "base/Limits.h"
#include "loaders/ByteReader.h"
#include "loaders/MulIndex.h"
#include "loaders/Texture.h"
#include "loaders/VerdataLoader.h"

cGumpLoader* pGumpLoader = nullptr;

namespace {
// Gump ids a container may hold.
const uint32_t kContainerGumpIds = 0x10000;
}  // namespace

cGumpLoader::cGumpLoader(std::string artPath, std::string indexPath) {
    if (!files.Open(artPath, indexPath)) {
        VLOG_REASON(files.OpenFailure("gump").c_str(), LEVEL_ERROR, files.OpenError());
        return;
    }
    count = files.Entries();
}

cGumpLoader::cGumpLoader(const ContainerPath& path) {
    // A container that cannot be read is reported by the container.
    count = container.Open(path.path) ? kContainerGumpIds : 0;
}

// The entry's first 8 bytes are the image size, the extra of gumpidx.mul's entry.
bool cGumpLoader::LocateInContainer(int id, Location& where) {
    char name[48];
    snprintf(name, sizeof name, "build/gumpartlegacymul/%08u.tga", static_cast<unsigned>(id));
    const UopFile::Entry* entry = container.Find(UopHash(name));
    if (!entry || !container.Read(*entry, name, where.image) || where.image.size() < 8) {
        return false;
    }
    ByteReader r(where.image.data(), 8);
    int32_t width = r.i32le();
    int32_t height = r.i32le();
    bool fits = width >= 0 && height >= 0 && width <= 0xFFFF && height <= 0xFFFF;
    where.extra = fits ? static_cast<uint32_t>(width) << 16 | static_cast<uint32_t>(height) : 0;
    where.image.erase(where.image.begin(), where.image.begin() + 8);
    where.inMemory = true;
    where.lookup = 0;
    return !where.image.empty();
}

// A replacement in the verdata index takes the place of gumpidx.mul's entry. An image
// must start inside the file that holds it.
bool cGumpLoader::Locate(int id, Location& where) {
    if (id < 0 || static_cast<uint32_t>(id) >= count) {
        return false;
    }
    if (container.IsOpen()) {
        return LocateInContainer(id, where);
    }
    stVerdataPatch patch;
    if (pVerdataLoader) {
        patch = pVerdataLoader->FindPatch(VERDATA_FILE_GUMP, static_cast<uint32_t>(id));
    }
    if (patch.file) {
        where.file = patch.file;
        where.lookup = patch.lookup;
        where.extra = static_cast<uint32_t>(patch.extra);
    } else {
        MulIndexEntry e;
        if (!files.Entry(static_cast<uint32_t>(id), e)) {
            return false;
        }
        where.file = &files.data;
        where.lookup = e.lookup;
        where.extra = static_cast<uint32_t>(e.extra);
    }
    return where.lookup != -1 && where.file->Contains(where.lookup, 1);
}

bool cGumpLoader::CheckGump(int id) {
    Location where;
    return Locate(id, where);
}

size_t cGumpLoader::ReadImageBytes(const Location& where, uint64_t at, uint8_t* dst,
                                   size_t length) {
    if (!where.inMemory) {
        return where.file->ReadAt(static_cast<uint64_t>(where.lookup) + at, dst, length);
    }
    memset(dst, 0, length);
    size_t size = where.image.size();
    size_t got = at < size ? static_cast<size_t>(std::min<uint64_t>(size - at, length)) : 0;
    if (got > 0) {
        memcpy(dst, where.image.data() + at, got);
    }
    return got;
}

// Runs of one row: (colour, count) pairs from column 0 until the width is covered. A run
// past the width is clipped; the row never takes more runs than it has columns, so runs
// of count 0 cannot keep it going, and data past the end of the image ends the row.
void cGumpLoader::DecodeRow(const Location& where, uint64_t start, int width, uint16_t* row) {
    std::vector<uint8_t> runs(static_cast<size_t>(width) * 4);
    size_t got = ReadImageBytes(where, start, runs.data(), runs.size());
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
    // The row table must lie inside the image's file (or the image in memory); rows that
    // start outside it stay transparent.
    std::vector<uint8_t> table(4 * height);
    bool tableInside = where.inMemory ? where.image.size() >= table.size()
                                      : where.file->Contains(where.lookup, table.size());
    if (!tableInside) {
        return nullptr;
    }
    ReadImageBytes(where, 0, table.data(), table.size());
    Texture* texture = new Texture();
    int texWidth = static_cast<int>(width + (width & 1));
    if (!texture->Create16(texWidth, static_cast<int>(height)) || !texture->surface->pixels) {
        delete texture;
        return nullptr;
    }
    SDL_Surface* s = texture->surface;
    ByteReader rows(table.data(), table.size());
    for (uint32_t y = 0; y < height; ++y) {
        uint64_t start = 4 * static_cast<uint64_t>(rows.u32le());
        uint16_t* row =
            reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
        DecodeRow(where, start, static_cast<int>(width), row);
    }
    return texture;
}
