// Fonts: a fuzzed fonts file, loaded and looked up.

#include "FuzzUtil.h"
#include "loaders/FontLoader.h"
#include "writer/FontWriter.h"

// Writes the input to a scratch file, builds a font loader on it and looks up three low ids and
// 0xFFFF, whatever the file holds.
VARNEL_FUZZ_TARGET(fonts) {
    fuzz::QuietLog();
    cFontLoader loader(fuzz::WriteScratch("fonts.mul", data, size));
    for (unsigned short id : {0, 1, 2, 0xFFFF}) {
        loader.getFont(id);
    }
    return 0;
}

VARNEL_FUZZ_SEEDS(fonts) {
    writer::Font small;
    for (size_t i = 0; i < small.chars.size(); ++i) {
        // The first two arguments cycle through 1 to 3 and 1 to 2, so i = 5 gives 3 and 2.
        small.chars[i] = writer::SolidChar(static_cast<uint8_t>(1 + i % 3),
                                           static_cast<uint8_t>(1 + i % 2), 0x7FFF);
    }
    writer::Font empty;
    return {writer::FontFileBytes({small}), writer::FontFileBytes({empty, small})};
}
