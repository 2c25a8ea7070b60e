// Gumps: a fuzzed index and gump file.

#include <memory>

#include "FuzzUtil.h"
#include "loaders/GumpLoader.h"
#include "loaders/Texture.h"
#include "writer/GumpWriter.h"

// Splits the input into an index part and a data part, writes each to a scratch file and loads
// gumps through the pair. The ids are taken from the index part, so what is loaded follows the
// input. The seed is joined in the same order, index first.
VARNEL_FUZZ_TARGET(gumps) {
    fuzz::QuietLog();
    std::vector<fuzz::Bytes> parts = fuzz::Split(data, size, 2);
    cGumpLoader loader(fuzz::WriteScratch("gumpart.mul", parts[1]),
                       fuzz::WriteScratch("gumpidx.mul", parts[0]));
    for (uint32_t id : fuzz::UsedEntries(parts[0], 64)) {
        loader.CheckGump(static_cast<int>(id));
        // The temporary owns the returned texture and frees it at once, so images do not pile up
        // over the loop.
        std::unique_ptr<Texture>(loader.LoadGump(static_cast<int>(id))).reset();
    }
    std::unique_ptr<Texture>(loader.LoadGump(-1)).reset();
    return 0;
}

VARNEL_FUZZ_SEEDS(gumps) {
    writer::GumpWriter gumps;
    gumps.Add(0, writer::SolidGump(4, 3, 0x7C00));
    std::vector<uint16_t> pixels(5 * 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Every fourth value is 0; the largest, 19 * 1000, still fits 16 bits.
        pixels[i] = i % 4 ? static_cast<uint16_t>(i * 1000) : 0;
    }
    gumps.Add(2, writer::GumpFromPixels(5, 4, pixels));
    std::string dir = fuzz::ScratchDir();
    gumps.Write(dir + "/seed-gumpart", dir + "/seed-gumpidx");
    return {fuzz::Join(
        {fuzz::ReadBytes(dir + "/seed-gumpidx"), fuzz::ReadBytes(dir + "/seed-gumpart")})};
}
