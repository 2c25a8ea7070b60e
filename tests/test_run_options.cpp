// Settings of our own read from config.xml: FACET and TEXTURES.
#include <gtest/gtest.h>

#include <fstream>

#include "CapturedLog.h"
#include "base/RunOptions.h"

namespace {

using Textures = RunOptions::Textures;

// One settings text and what reading it must give. In the rows that expect a warning, the other
// fields hold the defaults: facet 0, textures Unset, not all facets.
struct OptionsCase {
    const char* config;
    int facet;
    Textures textures;
    const char* warning;  // part of the one warning expected, or null for none
    // Defaulted so that only the rows asking for every facet have to name it.
    bool allFacets = false;
};

// The keys may be elements or attributes of UO, or stand directly under CONFIG. FACET takes a
// whole number from 0 to 5, so "3x" is refused rather than read as 3, or "all" with either a small
// or a capital first letter; "all" leaves the number at 0. TEXTURES is case-sensitive: "texid" is
// accepted, "TexId" is not. A missing key is silent, but an empty FACET element is warned about.
TEST(RunOptions, FacetAndTexturesAreReadOrWarnedAbout) {
    const OptionsCase cases[] = {
        {"<CONFIG><UO><MINX>1</MINX></UO></CONFIG>", 0, Textures::Unset, nullptr},
        {"<CONFIG><UO><FACET>3</FACET></UO></CONFIG>", 3, Textures::Unset, nullptr},
        {"<CONFIG><UO FACET=\"5\" TEXTURES=\"tile\"/></CONFIG>", 5, Textures::Tile, nullptr},
        {"<CONFIG><FACET>2</FACET><TEXTURES>texid</TEXTURES></CONFIG>", 2, Textures::TexId,
         nullptr},
        {"<CONFIG><UO><FACET>0</FACET></UO></CONFIG>", 0, Textures::Unset, nullptr},
        {"<CONFIG><UO><FACET>6</FACET></UO></CONFIG>", 0, Textures::Unset, "FACET \"6\""},
        {"<CONFIG><UO><FACET>-1</FACET></UO></CONFIG>", 0, Textures::Unset, "FACET \"-1\""},
        {"<CONFIG><UO><FACET>two</FACET></UO></CONFIG>", 0, Textures::Unset, "FACET \"two\""},
        {"<CONFIG><UO><FACET>3x</FACET></UO></CONFIG>", 0, Textures::Unset, "FACET \"3x\""},
        {"<CONFIG><UO><FACET></FACET></UO></CONFIG>", 0, Textures::Unset, "FACET \"\""},
        {"<CONFIG><UO><FACET>all</FACET></UO></CONFIG>", 0, Textures::Unset, nullptr, true},
        {"<CONFIG><UO><FACET>All</FACET></UO></CONFIG>", 0, Textures::Unset, nullptr, true},
        {"<CONFIG><UO><FACET>alle</FACET></UO></CONFIG>", 0, Textures::Unset, "FACET \"alle\""},
        {"<CONFIG><UO><TEXTURES>TexId</TEXTURES></UO></CONFIG>", 0, Textures::Unset,
         "TEXTURES \"TexId\""},
    };
    for (const OptionsCase& c : cases) {
        SCOPED_TRACE(c.config);
        // A fresh capture for each case keeps the line count below from including earlier
        // warnings; its folder also holds the settings file.
        CapturedLog log;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before it is read.
        std::ofstream(log.dir / "config.xml") << c.config;
        RunOptions options = ReadRunOptions(log.dir / "config.xml");
        EXPECT_EQ(options.facet, c.facet);
        EXPECT_EQ(options.textures, c.textures);
        EXPECT_EQ(options.allFacets, c.allFacets);
        if (c.warning) {
            EXPECT_EQ(log.Lines(), 1) << log.Text();
            // With start position 0, rfind can match only at the beginning, so this checks that
            // the log starts with the warning's prefix.
            EXPECT_EQ(log.Text().rfind("Warning (src/base/RunOptions.cpp,", 0), 0u) << log.Text();
            EXPECT_NE(log.Text().find(c.warning), std::string::npos) << log.Text();
        } else {
            // A valid or missing value must log nothing at all, not merely no warning.
            EXPECT_EQ(log.Text(), "");
        }
    }
}

// The options of a settings file whose UO section holds `keys`; the reading logs to `log`.
RunOptions ReadKeys(const CapturedLog& log, const char* keys) {
    // The keys go in unescaped, as markup; an empty string leaves an empty UO section, which is
    // how the default cases are made.
    std::ofstream(log.dir / "config.xml") << "<CONFIG><UO>" << keys << "</UO></CONFIG>";
    return ReadRunOptions(log.dir / "config.xml");
}

// One warning holding `warning`, or (null) nothing logged.
void ExpectWarning(const CapturedLog& log, const char* warning) {
    // The count comes first so that a second, unexpected message fails even when the wanted text
    // is found. The text is matched as a part, so a case may give the whole message or just the
    // key and its value.
    EXPECT_EQ(log.Lines(), warning ? 1 : 0) << log.Text();
    if (warning) {
        EXPECT_NE(log.Text().find(warning), std::string::npos) << log.Text();
    }
}

// HUES, RADARSHADE and DIFFS: 0 or 1, blanks around allowed; another value is warned about
// and gives the default (0; DIFFS 1).
TEST(RunOptions, HuesRadarShadeAndDiffsAreSwitches) {
    // Rows that leave out the last field expect diffs to be on, its default. The rows with two
    // keys show that they are judged separately: a bad HUES still lets RADARSHADE 1 through, and a
    // bad DIFFS still lets HUES 1 through.
    const struct {
        const char* keys;
        bool hues;
        bool radarShade;
        const char* warning;
        bool diffs = true;
    } cases[] = {
        {"", false, false, nullptr},
        {"<HUES>1</HUES>", true, false, nullptr},
        {"<HUES> 1 </HUES><RADARSHADE>1</RADARSHADE>", true, true, nullptr},
        {"<HUES>0</HUES>", false, false, nullptr},
        {"<HUES>2</HUES>", false, false, "HUES \"2\" is not a valid value; using 0"},
        {"<HUES>yes</HUES><RADARSHADE>1</RADARSHADE>", false, true, "HUES \"yes\""},
        {"<DIFFS>0</DIFFS>", false, false, nullptr, false},
        {"<DIFFS> 1 </DIFFS>", false, false, nullptr, true},
        {"<DIFFS>2</DIFFS>", false, false, "DIFFS \"2\" is not a valid value; using 1", true},
        {"<DIFFS>off</DIFFS><HUES>1</HUES>", true, false, "DIFFS \"off\"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        // Must exist before ReadKeys, which writes into its folder and whose warnings it collects.
        CapturedLog log;
        RunOptions options = ReadKeys(log, c.keys);
        EXPECT_EQ(options.hues, c.hues);
        EXPECT_EQ(options.radarShade, c.radarShade);
        EXPECT_EQ(options.diffs, c.diffs);
        ExpectWarning(log, c.warning);
    }
}

// TILEFORMAT: png or webp, any case; TILEQUALITY: 0..100. Another value is warned about and
// gives the default (png, 100).
TEST(RunOptions, TileFormatAndQualityAreReadOrWarnedAbout) {
    using Format = RunOptions::TileFormat;
    // Format and quality are judged separately: webp with quality 101 keeps webp and falls back to
    // 100, and png keeps a quality of 75. The values 101 and -1 lie just outside the range, while
    // 0 is accepted as a real quality and not taken for unset. Trailing characters, as in "80%",
    // make the whole value invalid, and an empty element is warned about where a missing one is
    // not.
    const struct {
        const char* keys;
        Format format;
        int quality;
        const char* warning;
    } cases[] = {
        {"", Format::Png, 100, nullptr},
        {"<TILEFORMAT>webp</TILEFORMAT>", Format::Webp, 100, nullptr},
        {"<TILEFORMAT> WebP </TILEFORMAT><TILEQUALITY>0</TILEQUALITY>", Format::Webp, 0, nullptr},
        {"<TILEFORMAT>PNG</TILEFORMAT><TILEQUALITY> 75 </TILEQUALITY>", Format::Png, 75, nullptr},
        {"<TILEFORMAT>jpeg</TILEFORMAT>", Format::Png, 100,
         "TILEFORMAT \"jpeg\" is not a valid value; using png"},
        {"<TILEFORMAT>webp</TILEFORMAT><TILEQUALITY>101</TILEQUALITY>", Format::Webp, 100,
         "TILEQUALITY \"101\" is not a valid value; using 100"},
        {"<TILEQUALITY>-1</TILEQUALITY>", Format::Png, 100, "TILEQUALITY \"-1\""},
        {"<TILEQUALITY>80%</TILEQUALITY>", Format::Png, 100, "TILEQUALITY \"80%\""},
        {"<TILEQUALITY></TILEQUALITY>", Format::Png, 100, "TILEQUALITY \"\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        CapturedLog log;
        RunOptions options = ReadKeys(log, c.keys);
        EXPECT_EQ(options.tileFormat, c.format);
        EXPECT_EQ(options.tileQuality, c.quality);
        // For the rows without a warning this also requires an empty log, so a value silently
        // replaced by its default and a value accepted with a complaint both fail.
        ExpectWarning(log, c.warning);
    }
}

}  // namespace
