// Every reader of client files reports a file that does not open in one error line of its
// own source file, followed by a line with the system's reason, and then hands out nothing.
// The other files of the reader are there.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CapturedLog.h"
#include "loaders/AnimLoader.h"
#include "loaders/ArtLoader.h"
#include "loaders/FontLoader.h"
#include "loaders/GroundTextureLoader.h"
#include "loaders/GumpLoader.h"
#include "loaders/HueLoader.h"
#include "loaders/RadarColLoader.h"
#include "loaders/SkillLoader.h"
#include "loaders/Texture.h"
#include "loaders/TileDataLoader.h"

namespace {

using Paths = std::vector<std::string>;

// One reader with one of its files absent. The paths reach opensEmpty in the order of `files`, and
// `missing` must be spelled as it is there, since the test compares the two to decide which file
// not to create.
struct MissingFileCase {
    std::vector<const char*> files;  // as the reader's constructor takes them
    const char* missing;             // the one of them that is not there
    const char* source;              // the source file the error line names
    const char* message;             // the message, the missing path in place of its {}
    // Opens the reader on the paths, calls logged() to check the log of the opening, then
    // checks that the reader hands out nothing.
    void (*opensEmpty)(const Paths& paths, const std::function<void()>& logged);
};

// Takes ownership of the pointer, so a texture returned against expectation is freed while the
// check fails.
bool NoTexture(Texture* texture) {
    return std::unique_ptr<Texture>(texture) == nullptr;
}

// As in the other functions of this kind, logged() comes straight after the constructor, so that
// the lines it counts come from the opening alone and not from the lookups that follow.
void AnimsEmpty(const Paths& p, const std::function<void()>& logged) {
    cAnimLoader loader(p[0], p[1]);
    logged();
    EXPECT_EQ(loader.GetCount(), 0u);
    EXPECT_EQ(loader.LoadAnimation(0), nullptr);
}

// Each of the three ways to ask for an image must give null, whichever of the two files is absent.
void ArtEmpty(const Paths& p, const std::function<void()>& logged) {
    cArtLoader loader(p[0], p[1]);
    logged();
    EXPECT_EQ(loader.GetCount(), 0u);
    EXPECT_TRUE(NoTexture(loader.LoadArt(0)));
    EXPECT_TRUE(NoTexture(loader.LoadGroundArt(0)));
    EXPECT_TRUE(NoTexture(loader.LoadStaticArt(0x4000)));
}

void GumpsEmpty(const Paths& p, const std::function<void()>& logged) {
    cGumpLoader loader(p[0], p[1]);
    logged();
    EXPECT_EQ(loader.GetCount(), 0u);
    EXPECT_FALSE(loader.CheckGump(0));
    EXPECT_TRUE(NoTexture(loader.LoadGump(0)));
}

void SkillsEmpty(const Paths& p, const std::function<void()>& logged) {
    cSkillLoader loader(p[0], p[1]);
    logged();
    EXPECT_EQ(loader.GetCount(), 0u);
    EXPECT_EQ(loader.GetSkill(1), nullptr);
}

void TexmapsEmpty(const Paths& p, const std::function<void()>& logged) {
    cGroundTextureLoader loader(p[0], p[1]);
    logged();
    EXPECT_EQ(loader.GetCount(), 0u);
    EXPECT_TRUE(NoTexture(loader.LoadTexture(0)));
}

void TileDataEmpty(const Paths& p, const std::function<void()>& logged) {
    cTileDataLoader loader(p[0]);
    logged();
    TileDataStaticEntry marked;
    // The entry is filled with a known byte pattern first, so that any write by the failed
    // LoadEntry shows up in the comparison. A result of 0 alone would not prove that the caller's
    // entry was left as it was.
    memset(&marked, 0xCD, sizeof marked);
    TileDataStaticEntry e = marked;
    EXPECT_EQ(loader.LoadEntry(0, &e), 0);
    EXPECT_EQ(memcmp(&e, &marked, sizeof e), 0) << "the entry was changed";
}

void HuesEmpty(const Paths& p, const std::function<void()>& logged) {
    cHueLoader loader(p[0]);
    logged();
    EXPECT_EQ(loader.GetCount(), 0u);
    EXPECT_EQ(loader.getHue(0), nullptr);
    // Loading the same absent path again must fail too. It is done after logged(), so anything it
    // logs is not counted.
    EXPECT_FALSE(loader.load(p[0]));
}

void FontsEmpty(const Paths& p, const std::function<void()>& logged) {
    cFontLoader loader(p[0]);
    logged();
    EXPECT_EQ(loader.GetCount(), 0u);
    EXPECT_EQ(loader.getFont(0), nullptr);
    EXPECT_FALSE(loader.load(p[0]));
}

// This reader is asked whether it is open instead of for a count, and its colours are plain values
// with no null to return, so "nothing" here means 0, which is black.
void RadarColorsBlack(const Paths& p, const std::function<void()>& logged) {
    cRadarColLoader loader(p[0]);
    logged();
    EXPECT_FALSE(loader.IsOpen());
    EXPECT_EQ(loader.GetLandColor(3), 0);
    EXPECT_EQ(loader.GetStaticColor(3), 0);
}

// A reader of two files appears twice, with each file absent in turn, because either one missing
// must leave it empty. The message is the same both times and only the path in it differs.
const MissingFileCase kCases[] = {
    {{"anim.mul", "anim.idx"},
     "anim.mul",
     "AnimLoader",
     "Could not load animation file: {}",
     AnimsEmpty},
    {{"anim.mul", "anim.idx"},
     "anim.idx",
     "AnimLoader",
     "Could not load animation file: {}",
     AnimsEmpty},
    {{"art.mul", "artidx.mul"}, "art.mul", "ArtLoader", "Could not load art file: {}", ArtEmpty},
    {{"art.mul", "artidx.mul"}, "artidx.mul", "ArtLoader", "Could not load art file: {}", ArtEmpty},
    {{"gumpart.mul", "gumpidx.mul"},
     "gumpart.mul",
     "GumpLoader",
     "Could not load gump file: {}",
     GumpsEmpty},
    {{"gumpart.mul", "gumpidx.mul"},
     "gumpidx.mul",
     "GumpLoader",
     "Could not load gump file: {}",
     GumpsEmpty},
    {{"skills.mul", "skills.idx"},
     "skills.mul",
     "SkillLoader",
     "Could not load skill file: {}",
     SkillsEmpty},
    {{"skills.mul", "skills.idx"},
     "skills.idx",
     "SkillLoader",
     "Could not load skill file: {}",
     SkillsEmpty},
    {{"texmaps.mul", "texidx.mul"},
     "texmaps.mul",
     "GroundTextureLoader",
     "Could not load ground texture file: {}",
     TexmapsEmpty},
    {{"texmaps.mul", "texidx.mul"},
     "texidx.mul",
     "GroundTextureLoader",
     "Could not load ground texture file: {}",
     TexmapsEmpty},
    {{"tiledata.mul"},
     "tiledata.mul",
     "TileDataLoader",
     "Could not load ground tiledata file: {}",
     TileDataEmpty},
    {{"hues.mul"}, "hues.mul", "HueLoader", "Couldn't open {} in cHueLoader::load();", HuesEmpty},
    {{"fonts.mul"},
     "fonts.mul",
     "FontLoader",
     "Couldn't open {} in cFontLoader::load();",
     FontsEmpty},
    {{"radarcol.mul"},
     "radarcol.mul",
     "RadarColLoader",
     "Could not load radar colour file: {}",
     RadarColorsBlack},
};

class MissingFile : public testing::TestWithParam<MissingFileCase> {};

TEST_P(MissingFile, IsNamedInOneErrorLineWithTheReasonAndTheReaderHandsOutNothing) {
    const MissingFileCase& c = GetParam();
    CapturedLog log;
    Paths paths;
    for (const char* name : c.files) {
        // The path of the absent file is passed on as well; only its creation is skipped. The
        // others exist but are empty, which is enough for them to open, so the log can hold no
        // complaint about them.
        paths.push_back(log.dir / name);
        if (strcmp(name, c.missing) != 0) {
            std::ofstream(paths.back(), std::ios::binary);  // there, and empty
        }
    }
    // The reader is built inside opensEmpty, so the log can only be checked from this callback,
    // which runs between the opening and the lookups.
    c.opensEmpty(paths, [&] {
        std::string text = log.Text();
        std::string where = std::string("Error (src/loaders/") + c.source + ".cpp,";
        std::string message = c.message;
        // Each message in the table needs its {}: without one, find gives npos and replace throws.
        message.replace(message.find("{}"), 2, log.dir / c.missing);
        EXPECT_EQ(log.Lines(), 2) << text;
        // rfind with position 0 matches only at the very start, so nothing may be logged before
        // the error line.
        EXPECT_EQ(text.rfind(where, 0), 0u) << text;
        // For hues.mul the first line is "Error (src/loaders/HueLoader.cpp," and a position, then
        // "): Couldn't open", the path and the rest of the message. The newline and `where` at the
        // end of the searched text make the second line come directly after it, from the same
        // source file.
        EXPECT_NE(text.find("): " + message + "\n" + where), std::string::npos) << text;
        // The last "): " opens the text of the second line, and skipping its 3 characters leaves
        // the system's reason, which has to be the end of the log.
        EXPECT_EQ(text.substr(text.rfind("): ") + 3), "No such file or directory\n") << text;
    });
}

// Test names may not contain a dot, so anim.mul becomes anim_mul. The absent file alone is enough
// to name a case because no two cases share one; a new case that repeats a file would need a
// longer name.
std::string CaseName(const testing::TestParamInfo<MissingFileCase>& info) {
    std::string name = info.param.missing;
    for (char& ch : name) {
        ch = ch == '.' ? '_' : ch;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Readers, MissingFile, testing::ValuesIn(kCases), CaseName);

}  // namespace
