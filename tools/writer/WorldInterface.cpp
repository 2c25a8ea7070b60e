/*
 * Builds small fonts, gumps, animations and skills in memory and writes them as client files below
 * `dir`. Each public function fills its own containers with the help of the drawing routines and
 * writes them at its end, sharing no state, so the four can be called in any order. Only the fonts
 * depend on the caller's seed; the other content is the same on each run.
 */
#include "writer/WorldInterface.h"

#include <vector>

#include "writer/AnimWriter.h"
#include "writer/FontWriter.h"
#include "writer/GumpWriter.h"
#include "writer/SkillWriter.h"
#include "writer/WorldImage.h"
#include "writer/WorldNoise.h"

namespace writer::world {

namespace {
// A glyph of a 5 x 7 grid of dots chosen by the hash of the character (space stays empty);
// lower-case-like characters are shorter, and each font has its own size and colour.
FontChar Glyph(uint32_t seed, int font, int ch) {
    int scale = font == 2 ? 2 : 1;
    FontChar g;
    g.width = static_cast<uint8_t>((ch == 0 ? 3 : 6) * scale);
    g.height = static_cast<uint8_t>((font == 1 ? 10 : 8) * scale);
    g.pixels.assign(static_cast<size_t>(g.width) * g.height, 0);
    uint16_t ink = Pack555(font == 1 ? Rgb{250, 230, 150} : Rgb{240, 240, 240});
    for (int y = 0; ch != 0 && y < g.height; ++y) {
        for (int x = 0; x < g.width - scale; ++x) {
            // Dividing by scale gives each dot one hash, so font 2 draws it as a 2 x 2 block.
            // Multiplying the font by 256 keeps the fonts apart, as ch stays below 224. Row 0 and
            // the last column of dots stay blank, which separates lines and neighbouring glyphs.
            uint32_t h = Hash(seed, font * 256 + ch, (y / scale) * 8 + x / scale, 3);
            if (y / scale >= 1 && (h & 3) == 0) {
                g.pixels[static_cast<size_t>(y) * g.width + x] = ink;
            }
        }
    }
    return g;
}
}  // namespace

void WriteFontFile(const std::string& dir, uint32_t seed) {
    std::vector<Font> fonts(kFontCount);
    for (int f = 0; f < kFontCount; ++f) {
        for (int c = 0; c < 224; ++c) {
            fonts[f].chars[c] = Glyph(seed, f, c);
        }
    }
    WriteFonts(dir + "/fonts.mul", fonts);
}

namespace {
// A stone panel with a bevelled border.
std::vector<uint16_t> Panel(int w, int h) {
    std::vector<uint16_t> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Distance to the nearest side: below 3 is the bevel, bright where x >= y and dark
            // elsewhere. In the 7 x 9 panel only (3, 3) to (3, 5) are left for the grainy middle.
            int edge = std::min(std::min(x, y), std::min(w - 1 - x, h - 1 - y));
            float shade = edge < 3 ? (x < y ? 0.6f : 1.2f) : 0.9f + 0.1f * Unit(Hash(7, x, y));
            px[static_cast<size_t>(y) * w + x] = Pack555(Rgb{150, 130, 100} * shade);
        }
    }
    return px;
}

// A round button; the corners stay transparent.
std::vector<uint16_t> Button(int size) {
    std::vector<uint16_t> px(static_cast<size_t>(size) * size, 0);
    float r = size / 2.0f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            float dx = x + 0.5f - r, dy = y + 0.5f - r;
            if (dx * dx + dy * dy < r * r) {
                // The factor runs from about 1.38 at the upper left rim to 0.82 at the lower
                // right; Pack555 clamps red where it passes 255.
                px[static_cast<size_t>(y) * size + x] =
                    Pack555(Rgb{200, 60, 40} * (1.1f - 0.4f * (dx + dy) / size));
            }
        }
    }
    return px;
}
}  // namespace

void WriteGumpFiles(const std::string& dir, const UopLayout* containers) {
    GumpWriter gumps;
    gumps.Add(0, GumpFromPixels(120, 80, Panel(120, 80)));
    gumps.Add(1, GumpFromPixels(24, 24, Button(24)));
    gumps.Add(2, GumpFromPixels(7, 9, Panel(7, 9)));  // odd width
    if (containers) {
        gumps.WriteContainer(dir + "/gumpartLegacyMUL.uop", *containers);
    } else {
        gumps.Write(dir + "/gumpart.mul", dir + "/gumpidx.mul");
    }
}

namespace {
// A small walking figure: head, body and legs that swing with the frame number.
AnimFrame Figure(int body, int frame) {
    const uint16_t w = 20, h = 40;
    std::vector<uint8_t> idx(static_cast<size_t>(w) * h, 0);
    auto put = [&](int x, int y, uint8_t c) {
        if (x >= 0 && x < w && y >= 0 && y < h) {
            idx[static_cast<size_t>(y) * w + x] = c;
        }
    };
    for (int y = 2; y < 9; ++y) {
        for (int x = 7; x < 13; ++x) {
            put(x, y, 1);  // head
        }
    }
    for (int y = 9; y < 26; ++y) {
        for (int x = 6; x < 14; ++x) {
            // Index 2 for body 0 and 3 for body 1; a third body would take 4, the colour of the
            // legs.
            put(x, y, static_cast<uint8_t>(2 + body));  // body
        }
    }
    // Cycles through -2, -1, 0, 1, so frame 4 repeats frame 0. At y = 39 a swing of -2 moves each
    // leg 26 / 7 = 3 pixels outwards, to x = 4 and 15.
    int swing = (frame % 4) - 2;
    for (int y = 26; y < 40; ++y) {
        put(7 + swing * (y - 26) / 7, y, 4);
        put(12 - swing * (y - 26) / 7, y, 4);
    }
    return AnimFrameFromIndices(10, 0, w, h, idx);
}
}  // namespace

void WriteAnimFiles(const std::string& dir) {
    AnimWriter anims;
    for (int body = 0; body < 2; ++body) {
        for (int a = 0; a < kAnimsPerBody; ++a) {
            Animation anim;
            anim.palette[1] = Pack555(Rgb{230, 190, 150});
            anim.palette[2] = Pack555(Rgb{60, 80, 200});
            anim.palette[3] = Pack555(Rgb{160, 40, 40});
            anim.palette[4] = Pack555(Rgb{80, 60, 40});
            for (int f = 0; f < 5; ++f) {
                anim.frames.push_back(Figure(body, f + a));
            }
            anims.Add(static_cast<uint32_t>(body * 110 + a), anim);
        }
    }
    anims.Write(dir + "/anim.mul", dir + "/anim.idx");
}

void WriteSkillFiles(const std::string& dir) {
    // A name missing here would leave a null pointer in the last slot, so extend the list together
    // with kSkillCount.
    static const char* names[kSkillCount] = {
        "Alchemy", "Anatomy", "Archery",       "Blacksmithy", "Carpentry", "Cartography",
        "Cooking", "Fishing", "Lumberjacking", "Mining",      "Tailoring", "Tinkering"};
    SkillWriter skills;
    for (int i = 0; i < kSkillCount; ++i) {
        skills.Add(static_cast<uint16_t>(i + 1), static_cast<uint8_t>(i % 3 == 0), names[i]);
    }
    skills.Write(dir + "/skills.mul", dir + "/skills.idx");
}

}  // namespace writer::world
