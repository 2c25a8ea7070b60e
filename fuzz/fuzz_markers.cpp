// Markers files: fuzzed text read as each of the three formats and as detected.

#include <string>

#include "FuzzUtil.h"
#include "loaders/MarkerFile.h"

// Parses the input straight from memory, with no scratch file. Each input goes through all three
// parsers, whatever format it resembles, and then through ParseMarkers under a .csv name.
VARNEL_FUZZ_TARGET(markers) {
    std::string text(reinterpret_cast<const char*>(data), size);
    for (MarkerFormat format : {MarkerFormat::Csv, MarkerFormat::Automapper, MarkerFormat::Xml}) {
        ParseMarkersAs(format, text);
    }
    ParseMarkers(text, "markers.csv");
    return 0;
}

VARNEL_FUZZ_SEEDS(markers) {
    auto bytes = [](const std::string& text) { return fuzz::Bytes(text.begin(), text.end()); };
    // One seed per format. The rows differ on purpose: a quoted comma, a row without zoom, both
    // XML quote styles, an entity and reordered attributes.
    return {bytes("x,y,facet,name,icon,color,zoom\n1496,1628,0,\"Britain, the capital\",town,"
                  "yellow,3\n5275,1163,0,Moongate,moongate,blue\n"),
            bytes("3\n+town: 1496 1628 0 Britain\n-dungeon entrance: 5900 1200 1 Despise\n"),
            bytes("<?xml version=\"1.0\"?>\n<Markers>\n  <!-- towns -->\n  <Marker X=\"1496\" "
                  "Y=\"1628\" Name=\"Britain &amp; co\" Facet=\"0\" Icon=\"town\"/>\n"
                  "  <Marker Icon='bank' Facet='1' Name='Bank' Y='10' X='20'/>\n</Markers>\n")};
}
