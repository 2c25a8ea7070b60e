/*
 * Feeds small XML texts to nConfig::Init and checks the settings it leaves in the nConfig globals.
 * Most tests go through the fixture: InitWith writes config.xml into a temporary directory, Init
 * reads it, and the expectations compare the globals. Those outlive a call, so the table-driven
 * tests call ResetDefaults before each case; otherwise a value set by one case could satisfy or
 * break the next. The warning test walks nConfig::ParserInfo instead and hands Init an explicit
 * path.
 */
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <string>

#include "CapturedLog.h"
#include "base/Config.h"

namespace {

// Runs Init on a config.xml of the given text (none when null) in a temporary working
// directory; the settings are put back to their defaults around every test.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override { nConfig::ResetDefaults(); }
    void TearDown() override { nConfig::ResetDefaults(); }

    // Each call replaces the previous text, but a null text only skips the writing: a file left by
    // an earlier call in the same test would still be read. A null case therefore has to come
    // first.
    bool InitWith(const char* text) {
        if (text) {
            // The unnamed stream is closed at the end of this statement, so the text is on disk
            // before Init opens the file.
            std::ofstream(workdir.dir / "config.xml", std::ios::binary) << text;
        }
        return nConfig::Init();
    }

    InTempDir workdir;
};

// Both x bounds come before both y bounds, which matters for the positional initialisers below.
struct Bounds {
    int minblockx, maxblockx, minblocky, maxblocky;
};

void ExpectBounds(const Bounds& b, const std::string& context) {
    EXPECT_EQ(nConfig::minblockx, b.minblockx) << context;
    EXPECT_EQ(nConfig::maxblockx, b.maxblockx) << context;
    EXPECT_EQ(nConfig::minblocky, b.minblocky) << context;
    EXPECT_EQ(nConfig::maxblocky, b.maxblocky) << context;
}

// The default block bounds are not what Init would derive from the default coordinates: 1880 / 8
// is 235, not 344. Finding 344 here thus shows that no derivation has run, or that a reset has
// undone it.
void ExpectAllDefaults(const std::string& context) {
    ExpectBounds({344, 364, 222, 242}, context);
    EXPECT_EQ(nConfig::minx, 1880) << context;
    EXPECT_EQ(nConfig::miny, 2660) << context;
    EXPECT_EQ(nConfig::maxx, 1900) << context;
    EXPECT_EQ(nConfig::maxy, 2680) << context;
    EXPECT_EQ(nConfig::width, 640) << context;
    EXPECT_EQ(nConfig::height, 480) << context;
    EXPECT_EQ(nConfig::detail, 0) << context;
    EXPECT_EQ(nConfig::output, "output.bmp") << context;
    EXPECT_EQ(nConfig::server, "localhost") << context;
    EXPECT_EQ(nConfig::mulpath, "") << context;
}

TEST_F(ConfigTest, FailuresChangeNothing) {
    // The null entry stands first because the directory is shared by all entries. The broken texts
    // carry a valid WIDTH of 800 ahead of the damage, so a parser that applied values while still
    // reading would leave width at 800 instead of 640.
    const char* files[] = {
        nullptr,                                             // no file
        "<config><GFX><WIDTH>800</WIDTH></GFX></config>",    // root name is case-sensitive
        "<CONFIG><GFX><WIDTH>800</WIDTH></GFX><UO><MINX>8",  // malformed
        "<ROOT><CONFIG><GFX><WIDTH>800</WIDTH></GFX></CONFIG></ROOT>",  // not a direct child
        "<CONFIG><WIDTH>800</WIDTH><MINX>8</MINX></CONFIG",             // end tag missing '>'
    };
    for (const char* text : files) {
        std::string context = text ? text : "(no file)";
        nConfig::ResetDefaults();
        EXPECT_FALSE(InitWith(text)) << context;
        ExpectAllDefaults(context);
    }
}

// Bounds are the coordinates divided by 8, rounding toward zero: the defaults 1880, 1900, 2660 and
// 2680 give 235, 237, 332 and 335. Likewise -7 gives 0 and -9 gives -1. MAXX='0x20' is read as 0,
// since the number stops at the x, so the minimum 2 ends up above the maximum 0 and the pair is
// neither swapped nor clamped.
TEST_F(ConfigTest, BlockBoundsAreDerivedOnlyBySuccess) {
    struct Case {
        const char* text;
        Bounds bounds;
    } cases[] = {
        {"<CONFIG/>", {235, 237, 332, 335}},
        {"<CONFIG><UO><MINX>1887</MINX><MAXX>1895</MAXX></UO></CONFIG>", {235, 236, 332, 335}},
        {"<CONFIG><UO><MINX>-7</MINX><MINY>-9</MINY><MAXY>15</MAXY></UO></CONFIG>",
         {0, 237, -1, 1}},
        {"<CONFIG><UO MINX='16' MAXX='0x20'/></CONFIG>", {2, 0, 332, 335}},
    };
    for (const Case& c : cases) {
        nConfig::ResetDefaults();
        EXPECT_TRUE(InitWith(c.text)) << c.text;
        ExpectBounds(c.bounds, c.text);
    }
}

// The rows fix the precedence as well: the first of two equal elements or sections wins, and an
// attribute beats a child element, so WIDTH='1024' hides the nested 2. Text without leading digits
// gives 0 rather than the default, and numbers too large for int stop at INT_MAX or INT_MIN.
// Section names are case-sensitive, so a WIDTH inside gfx leaves 640.
TEST_F(ConfigTest, IntegerKeysFollowSectionsAndAtoi) {
    struct Case {
        const char* text;
        // Points at the live global, so reading it after Init yields the value that call stored.
        const int* variable;
        int expected;
    } cases[] = {
        {"<CONFIG><GFX><WIDTH>800</WIDTH></GFX></CONFIG>", &nConfig::width, 800},
        // Whatever follows the root element is never read.
        {"<CONFIG><GFX><WIDTH>800</WIDTH></GFX></CONFIG><UO></XX>", &nConfig::width, 800},
        {"<CONFIG><GFX><WIDTH>800px</WIDTH></GFX></CONFIG>", &nConfig::width, 800},
        {"<CONFIG><GFX><WIDTH>abc</WIDTH></GFX></CONFIG>", &nConfig::width, 0},
        {"<CONFIG><GFX><WIDTH> \n 77 </WIDTH></GFX></CONFIG>", &nConfig::width, 77},
        {"<CONFIG><GFX><WIDTH>1</WIDTH><WIDTH>2</WIDTH></GFX></CONFIG>", &nConfig::width, 1},
        {"<CONFIG><GFX WIDTH='1024'><WIDTH>2</WIDTH></GFX></CONFIG>", &nConfig::width, 1024},
        {"<CONFIG><GFX><WIDTH>99999999999</WIDTH></GFX></CONFIG>", &nConfig::width, INT_MAX},
        {"<CONFIG><GFX><HEIGHT>-99999999999</HEIGHT></GFX></CONFIG>", &nConfig::height, INT_MIN},
        // A present section hides its keys from the CONFIG level; a missing one does not.
        {"<CONFIG><UO/><DETAIL>3</DETAIL></CONFIG>", &nConfig::detail, 0},
        {"<CONFIG><DETAIL>3</DETAIL></CONFIG>", &nConfig::detail, 3},
        {"<CONFIG><GFX/><DETAIL>3</DETAIL></CONFIG>", &nConfig::detail, 3},
        {"<CONFIG><UO><DETAIL>20</DETAIL></UO></CONFIG>", &nConfig::detail, 20},
        {"<CONFIG><UO><DETAIL>2</DETAIL></UO><UO><DETAIL>5</DETAIL></UO></CONFIG>",
         &nConfig::detail, 2},
        // Keys belong to their own section only.
        {"<CONFIG><GFX><DETAIL>4</DETAIL></GFX><UO/></CONFIG>", &nConfig::detail, 0},
        {"<CONFIG><gfx><WIDTH>800</WIDTH></gfx></CONFIG>", &nConfig::width, 640},
        {"<CONFIG><GFX><FULLSCREEN>true</FULLSCREEN><BPP>32</BPP></GFX></CONFIG>",
         &nConfig::startfullscreen, 0},
        {"<CONFIG><GFX><BPP>32</BPP></GFX></CONFIG>", &nConfig::bpp, 32},
        {"<CONFIG><UO><STARTX>7</STARTX><STARTY>8</STARTY><STARTZ>9</STARTZ></UO></CONFIG>",
         &nConfig::startz, 9},
        {"<CONFIG><NET><PORT>2600</PORT></NET></CONFIG>", &nConfig::serverport, 2600},
    };
    for (const Case& c : cases) {
        nConfig::ResetDefaults();
        EXPECT_TRUE(InitWith(c.text)) << c.text;
        EXPECT_EQ(*c.variable, c.expected) << c.text;
    }
}

// A numeric key whose text is not a whole number is still read as by atoi, with one warning
// naming the key, its text and the value used; blanks around a number are no slip.
TEST_F(ConfigTest, NumericKeysThatAreNoNumbersAreWarnedAbout) {
    const struct {
        const char* text;
        int value;
        bool warned;
    } texts[] = {
        {"two", 0, true}, {"12px", 12, true}, {"", 0, true},     {"-", 0, true},
        {"1.5", 1, true}, {" 7 ", 7, false},  {"-3", -3, false}, {"+4", 4, false},
    };
    // The table ends with a PARSER_END entry rather than having a known length. A new integer key
    // added to it is covered here without further change.
    for (const nConfig::ParserEntry* e = nConfig::ParserInfo; e->type != nConfig::PARSER_END; ++e) {
        for (const auto& t : texts) {
            // The cast of target to an int pointer below holds only for integer entries.
            if (e->type != nConfig::PARSER_INTEGER) {
                continue;
            }
            SCOPED_TRACE(std::string(e->name) + " \"" + t.text + "\"");
            nConfig::ResetDefaults();
            // A fresh capture for each pair keeps the line count below to this one Init call.
            CapturedLog log;
            // The key sits directly under CONFIG with no section around it, so one template serves
            // keys of every section through the fallback to the CONFIG level.
            std::ofstream(log.dir / "config.xml")
                << "<CONFIG><" << e->name << ">" << t.text << "</" << e->name << "></CONFIG>";
            ASSERT_TRUE(nConfig::Init(log.dir / "config.xml"));
            EXPECT_EQ(*static_cast<const int*>(e->target), t.value);
            // For a key named WIDTH and the text 12px this is: WIDTH "12px" is not a whole number;
            // using 12.
            std::string warning = std::string(e->name) + " \"" + t.text +
                                  "\" is not a whole number; using " + std::to_string(t.value);
            EXPECT_EQ(log.Text().find(warning) != std::string::npos, t.warned) << log.Text();
            // The count rules out a second warning for bad text and a differently worded one for
            // good text.
            EXPECT_EQ(log.Lines(), t.warned ? 1 : 0) << log.Text();
        }
    }
}

// Unlike numbers, strings keep their surrounding blanks and line breaks; only the XML entity is
// decoded, so &amp; arrives as a plain ampersand.
TEST_F(ConfigTest, StringKeysKeepTheWholeText) {
    ASSERT_TRUE(InitWith(
        "<?xml version='1.0'?>\n<!-- settings -->\n<CONFIG>\n"
        "  <UO>\n    <MULPATH>/data/uo/</MULPATH>\n    <OUTPUT>\n  out &amp; map.bmp\n</OUTPUT>\n"
        "  </UO>\n  <NET><SERVER>host</SERVER><LOGIN>me</LOGIN><PASSWORD>pw</PASSWORD></NET>\n"
        "</CONFIG>\n"));
    EXPECT_EQ(nConfig::mulpath, "/data/uo/");
    EXPECT_EQ(nConfig::output, "\n  out & map.bmp\n");
    EXPECT_EQ(nConfig::server, "host");
    EXPECT_EQ(nConfig::login, "me");
    EXPECT_EQ(nConfig::password, "pw");
    EXPECT_EQ(nConfig::width, 640);
}

// Every value in the text differs from its default, so a setting that ResetDefaults forgot would
// show up.
TEST_F(ConfigTest, ResetDefaultsRestoresEverySetting) {
    ASSERT_TRUE(
        InitWith("<CONFIG><GFX WIDTH='1' HEIGHT='2' BPP='3' FULLSCREEN='4'/>"
                 "<UO MINX='5' MINY='6' MAXX='7' MAXY='8' STARTX='9' STARTY='10' STARTZ='11' "
                 "MULPATH='m' OUTPUT='o' DETAIL='12'/>"
                 "<NET PORT='13' SERVER='s' LOGIN='l' PASSWORD='p'/></CONFIG>"));
    // Two samples confirm that Init really changed the settings; without that, the checks after
    // the reset would prove little.
    EXPECT_EQ(nConfig::startx, 9);
    EXPECT_EQ(nConfig::login, "l");
    nConfig::ResetDefaults();
    // This covers the derived bounds too: MINX 5 and MAXX 7 had made both x bounds 0.
    ExpectAllDefaults("after reset");
    EXPECT_EQ(nConfig::bpp, 16);
    EXPECT_EQ(nConfig::startfullscreen, 0);
    EXPECT_EQ(nConfig::serverport, 2593);
    EXPECT_EQ(nConfig::startx, 1500);
    EXPECT_EQ(nConfig::starty, 1000);
    EXPECT_EQ(nConfig::startz, 0);
    EXPECT_EQ(nConfig::login, "account");
    EXPECT_EQ(nConfig::password.size(), 8u);
}

}  // namespace
