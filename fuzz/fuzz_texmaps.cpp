// Ground textures: a fuzzed index and texture file.

#include <memory>

#include "FuzzUtil.h"
#include "loaders/GroundTextureLoader.h"
#include "writer/TexmapWriter.h"

// Splits the input into an index and texture data, writes both to scratch files and loads the
// textures whose ids come from the index part. Each texture is freed as soon as it is loaded.
VARNEL_FUZZ_TARGET(texmaps) {
    fuzz::QuietLog();
    std::vector<fuzz::Bytes> parts = fuzz::Split(data, size, 2);
    cGroundTextureLoader loader(fuzz::WriteScratch("texmaps.mul", parts[1]),
                                fuzz::WriteScratch("texidx.mul", parts[0]));
    for (uint32_t id : fuzz::UsedEntries(parts[0], 64)) {
        std::unique_ptr<Texture>(loader.LoadTexture(static_cast<int>(id))).reset();
    }
    // A negative id is tried on every input, whatever the index holds.
    std::unique_ptr<Texture>(loader.LoadTexture(-1)).reset();
    return 0;
}

VARNEL_FUZZ_SEEDS(texmaps) {
    writer::TexmapWriter textures;
    textures.AddSolid(0, 64, 0x7C00);
    textures.AddSolid(2, 128, 0x03E0);
    // Entry 3 is set directly, without adding pixels for it; 8192 is 64 * 64 * 2, the bytes of a
    // 64-pixel square of 16-bit colours.
    textures.SetRawEntry(3, 0, 8192, 0);
    std::string dir = fuzz::ScratchDir();
    textures.Write(dir + "/seed-texmaps", dir + "/seed-texidx");
    return {fuzz::Join(
        {fuzz::ReadBytes(dir + "/seed-texidx"), fuzz::ReadBytes(dir + "/seed-texmaps")})};
}
