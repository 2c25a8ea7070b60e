// Settings of our own read from config.xml: FACET and TEXTURES.
#include <gtest/gtest.h>

#include <fstream>

#include "CapturedLog.h"
#include "base/RunOptions.h"

namespace {

using Textures = RunOptions::Textures;

struct OptionsCase {
    const char* config;
    int facet;
    Textures textures;
    const char* warning;  // part of the one warning expected, or null for none
    bool allFacets = false;
};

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
        CapturedLog log;
        std::ofstream(log.dir / "config.xml") << c.config;
        RunOptions options = ReadRunOptions(log.dir / "config.xml");
        EXPECT_EQ(options.facet, c.facet);
        EXPECT_EQ(options.textures, c.textures);
        EXPECT_EQ(options.allFacets, c.allFacets);
        if (c.warning) {
            EXPECT_EQ(log.Lines(), 1) << log.Text();
            EXPECT_EQ(log.Text().rfind("Warning (src/base/RunOptions.cpp,", 0), 0u) << log.Text();
            EXPECT_NE(log.Text().find(c.warning), std::string::npos) << log.Text();
        } else {
            EXPECT_EQ(log.Text(), "");
        }
    }
}

// HUES, RADARSHADE and DIFFS: 0 or 1, blanks around allowed; another value is warned about
// and gives the default (0; DIFFS 1).
TEST(RunOptions, HuesRadarShadeAndDiffsAreSwitches) {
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
        CapturedLog log;
        std::ofstream(log.dir / "config.xml") << "<CONFIG><UO>" << c.keys << "</UO></CONFIG>";
        RunOptions options = ReadRunOptions(log.dir / "config.xml");
        EXPECT_EQ(options.hues, c.hues);
        EXPECT_EQ(options.radarShade, c.radarShade);
        EXPECT_EQ(options.diffs, c.diffs);
        EXPECT_EQ(log.Lines(), c.warning ? 1 : 0) << log.Text();
        if (c.warning) {
            EXPECT_NE(log.Text().find(c.warning), std::string::npos) << log.Text();
        }
    }
}

}  // namespace
