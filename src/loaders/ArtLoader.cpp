#include "loaders/ArtLoader.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "base/Debug.h"
#include "base/Geometry.h"
#include "loaders/ByteReader.h"
#include "loaders/MulIndex.h"
#include "loaders/StaticArtRecord.h"
#include "loaders/VerdataLoader.h"

cArtLoader* pArtLoader = nullptr;

namespace {
const int kLandSide = CELL_WIDTH;
const size_t kLandPixelBytes = 2024;  // 1012 pixels in the 44 rows of the diamond
const size_t kLandReadSize = 2048;
const int kFirstStaticId = FIRST_STATIC_ART;

void WarnDamaged(const std::string& path, int id, const char* what) {
    std::string message = "Damaged art " + std::to_string(id) + " in " + path + ": " + what;
    VLOG(message.c_str(), LEVEL_WARNING);
}

// Row r of the land diamond: first column and pixel count.
void LandRow(int r, int& first, int& pixels) {
    if (r < kLandSide / 2) {
        first = 21 - r;
        pixels = 2 + 2 * r;
    } else {
        first = r - 22;
        pixels = 44 - 2 * (r - 22);
    }
}

uint16_t* Row(Texture& t, int y) {
    return reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(t.surface->pixels) +
                                       static_cast<size_t>(y) * t.surface->pitch);
}

}  // namespace

cArtLoader::cArtLoader(std::string artPath, std::string indexPath) {
    if (!files.Open(artPath, indexPath)) {
        VLOG_REASON(files.OpenFailure("art").c_str(), LEVEL_ERROR, files.OpenError());
        return;
    }
    count = files.Entries();
}

cArtLoader::cArtLoader(const ContainerPath& path) {
    // A container that cannot be read is reported by the container.
    count = container.Open(path.path) ? kContainerIds : 0;
}

std::string cArtLoader::ContainerEntryName(uint32_t id) {
    char name[48];
    snprintf(name, sizeof name, "build/artlegacymul/%08u.tga", static_cast<unsigned>(id));
    return name;
}

const std::string& cArtLoader::SourcePath() const {
    return container.IsOpen() ? container.Path() : files.data.Path();
}

Texture* cArtLoader::LoadArt(int id, PixelMemory* memory) {
    if (id < 0 || static_cast<uint32_t>(id) >= count) {
        return nullptr;
    }
    return id >= kFirstStaticId ? LoadStaticArt(id, memory) : LoadGroundArt(id, memory);
}

// A land record must hold the diamond's pixels; it is read at the fixed size.
bool cArtLoader::ReadContainerImage(int id, size_t fixedSize, std::vector<uint8_t>& data) {
    std::string name = ContainerEntryName(static_cast<uint32_t>(id));
    const UopFile::Entry* entry = container.Find(UopHash(name));
    if (!entry || !container.Read(*entry, name, data)) {
        return false;
    }
    if (fixedSize) {
        if (data.size() < kLandPixelBytes) {
            WarnDamaged(container.Path(), id, "land tile shorter than its pixels");
            return false;
        }
        data.resize(fixedSize);
    }
    return true;
}

bool cArtLoader::ReadImage(int id, size_t fixedSize, std::vector<uint8_t>& spare, Record& record) {
    if (container.IsOpen()) {
        if (!ReadContainerImage(id, fixedSize, spare)) {
            return false;
        }
        record = {spare.data(), spare.size()};
        return true;
    }
    MulFile* file = &files.data;
    MulIndexEntry entry;
    stVerdataPatch patch;
    if (pVerdataLoader) {
        patch = pVerdataLoader->FindPatch(VERDATA_FILE_ART, static_cast<uint32_t>(id));
    }
    if (patch.file) {
        file = patch.file;
        entry = MulIndexEntry{patch.lookup, patch.length, patch.extra};
    } else if (!files.Entry(static_cast<uint32_t>(id), entry)) {
        return false;
    }
    if (entry.lookup == -1) {
        return false;
    }
    if (entry.lookup < 0 || (!fixedSize && entry.length < 0)) {
        WarnDamaged(file->Path(), id, "negative lookup or length");
        return false;
    }
    uint64_t lookup = static_cast<uint64_t>(entry.lookup);
    if (fixedSize) {
        if (!file->Contains(entry.lookup, kLandPixelBytes)) {
            WarnDamaged(file->Path(), id, "land tile past the end of the file");
            return false;
        }
        record = {file->View(lookup, fixedSize, spare), fixedSize};
        return true;
    }
    // Image data running past the end of the file is cut to what the file holds.
    uint64_t length = static_cast<uint64_t>(entry.length);
    if (lookup >= file->Size()) {
        WarnDamaged(file->Path(), id, "image past the end of the file");
        return false;
    }
    if (length > file->Size() - lookup) {
        WarnDamaged(file->Path(), id, "image longer than the file");
        length = file->Size() - lookup;
    }
    if (length > 0) {
        record = {file->View(lookup, static_cast<size_t>(length), spare),
                  static_cast<size_t>(length)};
    }
    return true;
}

Texture* cArtLoader::LoadGroundArt(int id, PixelMemory* memory) {
    if (static_cast<uint32_t>(id) >= static_cast<uint32_t>(kFirstStaticId) ||
        static_cast<uint32_t>(id) >= count) {
        return nullptr;
    }
    std::vector<uint8_t> spare;  // used only where the record cannot be read in place
    Record data;
    if (!ReadImage(id, kLandReadSize, spare, data)) {
        return nullptr;
    }
    Texture* texture = new Texture();
    if (!texture->Create16(kLandSide, kLandSide, memory)) {
        delete texture;
        return nullptr;
    }
    // Land art has no header: 1012 pixels in the 44 rows of the diamond.
    ByteReader r(data.data, data.size);
    for (int y = 0; y < kLandSide; ++y) {
        int first, pixels;
        LandRow(y, first, pixels);
        uint16_t* dst = Row(*texture, y);
        for (int i = 0; i < pixels; ++i) {
            dst[first + i] = r.u16le();
        }
    }
    return texture;
}

// The record of static image `id`, read in place or into `spare`, and its header; false,
// with a warning for a damaged one, when there is no image to draw.
bool cArtLoader::ReadStatic(int id, std::vector<uint8_t>& spare, StaticArtRecord* record) {
    Record data;
    if (id < kFirstStaticId || static_cast<uint32_t>(id) >= count ||
        !ReadImage(id, 0, spare, data) || !ReadStaticArtHeader(data.data, data.size, record)) {
        return false;
    }
    if (record->width > kMaxImageSide || record->height > kMaxImageSide) {
        WarnDamaged(SourcePath(), id, "image too large");
        return false;
    }
    return true;
}

Texture* cArtLoader::DecodeStatic(int id, const StaticArtRecord& record, PixelMemory* memory) {
    Texture* texture = new Texture();
    // Surfaces are an even number of pixels wide.
    if (!texture->Create16(static_cast<int>((record.width + 1) & ~1u),
                           static_cast<int>(record.height), memory)) {
        delete texture;
        return nullptr;
    }
    if (!DecodeStaticArt(record, static_cast<uint8_t*>(texture->surface->pixels),
                         static_cast<size_t>(texture->surface->pitch))) {
        WarnDamaged(SourcePath(), id, "runs outside the image or its data; clipped");
    }
    return texture;
}

Texture* cArtLoader::LoadStaticArt(int id, PixelMemory* memory) {
    std::vector<uint8_t> spare;  // used only where the record cannot be read in place
    StaticArtRecord record;
    return ReadStatic(id, spare, &record) ? DecodeStatic(id, record, memory) : nullptr;
}

Texture* cArtLoader::ViewStaticArt(int id, PixelMemory* memory) {
    std::vector<uint8_t> spare;  // used only where the record cannot be read in place
    StaticArtRecord record;
    if (!ReadStatic(id, spare, &record)) {
        return nullptr;
    }
    if (!StaticArtIsWhole(record)) {
        return DecodeStatic(id, record, memory);
    }
    if (!spare.empty()) {
        // Read into `spare`: the runs are kept in a copy.
        void* copy = memory ? memory->Allocate(record.size) : nullptr;
        if (!copy) {
            return DecodeStatic(id, record, memory);
        }
        record.data = static_cast<const uint8_t*>(memcpy(copy, record.data, record.size));
    }
    auto texture = std::make_unique<Texture>();
    texture->ViewRuns(record);
    return texture.release();
}
