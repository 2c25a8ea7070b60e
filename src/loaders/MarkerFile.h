#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Marker files as players keep them for their map tools, in three formats:
//   CSV:        x,y,facet,name,icon,color[,zoom]   (an optional header line; names may be
//               quoted, "" inside quotes is one quote)
//   automapper: an optional first line "3", then "+icon: x y facet name" or
//               "-icon: x y facet name" (the icon part may hold several words; the first
//               is the icon's name)
//   XML:        <Marker X=".." Y=".." Name=".." Facet=".." Icon=".."/> elements, attributes
//               in any order and any case; other elements are ignored
// Text is UTF-8 (a byte order mark is skipped). Nothing here draws or places: a marker is
// what its line says, checked for its facet's range.

enum class MarkerFormat { Csv, Automapper, Xml };

struct Marker {
    int x = 0;
    int y = 0;
    int facet = 0;
    std::string name;
    std::string icon;       // the icon's name in lower case; empty: none given
    uint32_t color = 0;     // 0xRRGGBB, when hasColor
    bool hasColor = false;  // a colour the file named and we know
    int zoom = -1;          // the zoom from which its label shows; -1: not given
    int line = 0;           // where it stands in its file, from 1
};

// A line (or element) that was skipped, and why ("x is not a number").
struct MarkerProblem {
    int line = 0;
    std::string reason;
};

struct MarkerList {
    MarkerFormat format = MarkerFormat::Csv;
    std::vector<Marker> markers;
    std::vector<MarkerProblem> skipped;
};

// The format of `text`, by its content; `fileName`'s extension (.csv, .xml, .txt, .map)
// decides only when the content does not.
MarkerFormat DetectMarkerFormat(const std::string& text, const std::string& fileName);

// Reads every marker of `text` in the format detected.
MarkerList ParseMarkers(const std::string& text, const std::string& fileName);
// Reads `text` as `format`, whatever it holds.
MarkerList ParseMarkersAs(MarkerFormat format, const std::string& text);

// The file's whole text; false when it cannot be opened or read, or is larger than
// limits::kMarkerFileBytes.
bool ReadMarkerText(const std::string& path, std::string& text);

// "csv", "automapper" or "xml".
const char* MarkerFormatName(MarkerFormat format);
