// Hues: a fuzzed hues file, loaded and looked up.

#include "FuzzUtil.h"
#include "loaders/HueLoader.h"
#include "writer/HueWriter.h"

// Loads the input as a hues file and looks up a fixed set of ids, ending with the largest 16-bit
// one.
VARNEL_FUZZ_TARGET(hues) {
    fuzz::QuietLog();
    cHueLoader loader(fuzz::WriteScratch("hues.mul", data, size));
    for (unsigned short id : {0, 1, 2, 8, 9, 100, 0xFFFF}) {
        loader.getHue(id);
    }
    return 0;
}

VARNEL_FUZZ_SEEDS(hues) {
    std::vector<writer::Hue> hues = {writer::RampHue(0x7C00, "red"),
                                     writer::RampHue(0x001F, "blue"),
                                     writer::RampHue(0x7FFF, "white")};
    // Both seeds hold the same three hues; the second also passes an explicit second argument.
    return {writer::HueFileBytes(hues), writer::HueFileBytes(hues, 0xDEADBEEF)};
}
