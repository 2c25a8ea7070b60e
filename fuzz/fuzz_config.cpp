// The XML reader and the settings walk: nConfig::Init on a fuzzed config.xml.

#include <unistd.h>

#include <climits>
#include <string>

#include "FuzzUtil.h"
#include "base/Config.h"

VARNEL_FUZZ_TARGET(config) {
    fuzz::QuietLog();
    fuzz::WriteScratch("config.xml", data, size);
    // Init reads config.xml from the current directory; the fuzzer's own directory is
    // restored so that it still writes its findings where it was started.
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd) || chdir(fuzz::ScratchDir().c_str()) != 0) {
        return 0;
    }
    nConfig::ResetDefaults();
    nConfig::Init();
    if (chdir(cwd) != 0) {
        return 0;
    }
    return 0;
}

VARNEL_FUZZ_SEEDS(config) {
    const char* texts[] = {
        ("<CONFIG>\n  <GFX><WIDTH>800</WIDTH><HEIGHT>600</HEIGHT><BPP>32</BPP>"
         "<FULLSCREEN>0</FULLSCREEN></GFX>\n"
         "  <UO><MULPATH>/data/uo</MULPATH><MINX>1400</MINX><MINY>1600</MINY>"
         "<MAXX>1600</MAXX><MAXY>1800</MAXY><OUTPUT>out put.bmp</OUTPUT>"
         "<DETAIL>2</DETAIL></UO>\n"
         "  <NET><PORT>2593</PORT><SERVER>localhost</SERVER><LOGIN>a</LOGIN>"
         "<PASSWORD>b</PASSWORD></NET>\n</CONFIG>\n"),
        ("<?xml version=\"1.0\"?>\n<!-- settings -->\n<CONFIG><UO DETAIL=\"3\" MINX='-5' "
         "MAXX=\"99999999999\"/></CONFIG>"),
        "<CONFIG><MINX>8</MINX><MAXX>16</MAXX><OUTPUT>a&amp;b&lt;&gt;.bmp</OUTPUT></CONFIG>",
        "<CONFIG><UO><DETAIL>-1</DETAIL><![CDATA[x<y]]></UO></CONFIG>",
    };
    std::vector<fuzz::Bytes> seeds;
    for (const char* t : texts) {
        seeds.emplace_back(t, t + std::string(t).size());
    }
    return seeds;
}
