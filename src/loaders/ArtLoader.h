#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Geometry.h"
#include "base/Limits.h"
#include "loaders/MulIndex.h"
#include "loaders/StaticArtRecord.h"
#include "loaders/Texture.h"
#include "loaders/UopFile.h"

// Decodes tile images from art.mul / artidx.mul: ids 0..0x3FFF are 44 x 44 land diamonds,
// 0x4000 and above run-length coded static images. Returned Textures are new and belong
// to the caller; null means there is no image.
class cArtLoader {
public:
    cArtLoader(std::string artPath, std::string indexPath);
    // Art from a container (artLegacyMUL.uop): entry "build/artlegacymul/%08u.tga" of art
    // id i holds the record as art.mul does. Verdata does not patch it.
    explicit cArtLoader(const ContainerPath& container);

    // Art ids a container may hold: the land tiles and every static tile number.
    static constexpr uint32_t kContainerIds = FIRST_STATIC_ART + 0x10000;
    // The name of art id `id`'s entry in a container.
    static std::string ContainerEntryName(uint32_t id);

    // With `memory`, the image's pixels are taken from it when it has room.
    Texture* LoadArt(int id, PixelMemory* memory = nullptr);
    Texture* LoadGroundArt(int id, PixelMemory* memory = nullptr);
    Texture* LoadStaticArt(int id, PixelMemory* memory = nullptr);
    // Static art drawn straight from its record's runs (Texture::ViewRuns): the file's own
    // bytes where it is mapped, else a copy in `memory`. Records that are not whole, and
    // those without room for their copy, are decoded as LoadStaticArt decodes them. The
    // image is valid while this loader is.
    Texture* ViewStaticArt(int id, PixelMemory* memory);

    uint32_t GetCount() const { return count; }

    // Static images wider or taller than this are treated as damaged.
    static constexpr int kMaxImageSide = static_cast<int>(limits::kImageSide);

private:
    // The bytes of one image record: the file's own where it is mapped, else `spare`'s.
    struct Record {
        const uint8_t* data = nullptr;
        size_t size = 0;
    };

    // The image data of art id `id`: from the verdata file when it patches the id, else
    // from art.mul; false when there is no image. With `fixedSize` the record is read at
    // that size whatever its length says (missing bytes are zero). `spare` holds the
    // bytes where they cannot be read in place.
    bool ReadImage(int id, size_t fixedSize, std::vector<uint8_t>& spare, Record& record);
    bool ReadContainerImage(int id, size_t fixedSize, std::vector<uint8_t>& data);
    bool ReadStatic(int id, std::vector<uint8_t>& spare, StaticArtRecord* record);
    Texture* DecodeStatic(int id, const StaticArtRecord& record, PixelMemory* memory);
    const std::string& SourcePath() const;

    IndexedFile files;  // art.mul and artidx.mul
    UopFile container;  // in place of them when open
    uint32_t count = 0;
};

extern cArtLoader* pArtLoader;
