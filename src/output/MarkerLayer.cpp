/*
 * Builds the text of markers.json by plain string appending. MarkersJson walks the files and then
 * the markers in their order, so a marker's file number stays valid as an index into the written
 * list, and passes each piece of free text through Quoted.
 */
#include "output/MarkerLayer.h"

#include <algorithm>
#include <cstdio>

namespace {

// A JSON string: quotes, backslashes and control characters escaped.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == '<') {  // '<': the JSON goes into the page's script
            char escape[8];
            snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string ColorText(const MapMarker& m) {
    char text[8];
    // The mask keeps the number to six digits, so "#" and the terminator exactly fill the buffer;
    // without a colour the label is white.
    snprintf(text, sizeof text, "#%06x", m.hasColor ? m.color & 0xFFFFFF : 0xFFFFFFu);
    return text;
}

}  // namespace

std::string MarkersJson(const MapMarkers& markers, int deepest) {
    // A deepest zoom of 5 gives 4; 0 stays 0 rather than going negative.
    const int defaultZoom = std::max(0, deepest - 1);
    std::string json = "{\n  \"files\": [";
    for (size_t i = 0; i < markers.files.size(); ++i) {
        json += (i ? ", " : "") + Quoted(markers.files[i]);
    }
    json += "],\n  \"markers\": [";
    for (size_t i = 0; i < markers.markers.size(); ++i) {
        const MapMarker& m = markers.markers[i];
        json += i ? ",\n    " : "\n    ";
        json += "{\"x\": " + std::to_string(m.x) + ", \"y\": " + std::to_string(m.y) +
                ", \"z\": " + std::to_string(m.z) + ", \"name\": " + Quoted(m.name) +
                ", \"icon\": " + Quoted(m.icon) + ", \"color\": \"" + ColorText(m) +
                "\", \"zoom\": " + std::to_string(m.zoom >= 0 ? m.zoom : defaultZoom) +
                ", \"file\": " + std::to_string(m.file) + "}";
    }
    json += markers.markers.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return json;
}
