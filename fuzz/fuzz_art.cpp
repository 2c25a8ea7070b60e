// Art: a fuzzed index and art file. The index is written twice, at entry 0 and at entry
// 0x4000, so that each record is decoded both as land art and as static art; static
// records are also drawn from their runs.

#include <SDL.h>

#include <memory>

#include "FuzzUtil.h"
#include "loaders/ArtLoader.h"
#include "renderer/screen/SDLScreen.h"
#include "writer/ArtWriter.h"
#include "writer/ByteWriter.h"

namespace {
const uint32_t kFirstStatic = 0x4000;

std::string WriteArtIndex(const fuzz::Bytes& index) {
    std::string path = fuzz::ScratchDir() + "/artidx.mul";
    {
        writer::SparseFile file(path);
        file.SetSize(0);
        file.WriteAt(0, index);
        file.WriteAt(kFirstStatic * 12ull, index);
    }
    return path;
}
}  // namespace

VARNEL_FUZZ_TARGET(art) {
    fuzz::QuietLog();
    std::vector<fuzz::Bytes> parts = fuzz::Split(data, size, 2);
    std::string indexPath = WriteArtIndex(parts[0]);
    cArtLoader loader(fuzz::WriteScratch("art.mul", parts[1]), indexPath);
    std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> target(
        SDL_CreateRGBSurface(SDL_SWSURFACE, 64, 48, 24, 0x0000FF, 0x00FF00, 0xFF0000, 0),
        SDL_FreeSurface);
    for (uint32_t id : fuzz::UsedEntries(parts[0], 64)) {
        std::unique_ptr<Texture>(loader.LoadArt(static_cast<int>(id))).reset();
        std::unique_ptr<Texture>(loader.LoadArt(static_cast<int>(kFirstStatic + id))).reset();
        // The batch store's view, drawn from its runs across the target's corners.
        std::unique_ptr<Texture> view(
            loader.ViewStaticArt(static_cast<int>(kFirstStatic + id), nullptr));
        if (view && target) {
            DrawArt(*view, target.get(), -3, -5);
            DrawArt(*view, target.get(), 40, 30);
        }
    }
    std::unique_ptr<Texture>(loader.LoadArt(-1)).reset();
    std::unique_ptr<Texture>(loader.LoadStaticArt(static_cast<int>(loader.GetCount()))).reset();
    return 0;
}

VARNEL_FUZZ_SEEDS(art) {
    // Record k is entry k and entry 0x4000 + k: land images and static images alike.
    writer::ArtWriter art;
    std::vector<uint16_t> land(44 * 44);
    for (size_t i = 0; i < land.size(); ++i) {
        land[i] = static_cast<uint16_t>(i * 37);
    }
    art.AddLand(0, land);
    std::vector<uint16_t> image(5 * 7);
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = i % 3 ? static_cast<uint16_t>(0x7C00 + i) : 0;
    }
    art.AddRaw(1, writer::EncodeStaticArt(5, 7, image));
    art.AddRaw(2, writer::EncodeStaticArt(1, 1, {0x1234}));
    art.SetRawEntry(3, 0, 8);
    std::string dir = fuzz::ScratchDir();
    art.Write(dir + "/seed-art", dir + "/seed-artidx");
    return {
        fuzz::Join({fuzz::ReadBytes(dir + "/seed-artidx"), fuzz::ReadBytes(dir + "/seed-art")})};
}
