#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The markers an output shows: each at a cell of the rendered area, with the land altitude
// of that cell, so that it stands on the ground.
struct MapMarker {
    int x = 0;
    int y = 0;
    int z = 0;  // land altitude of the cell
    std::string name;
    std::string icon;    // lower case; empty: the default icon
    uint32_t color = 0;  // 0xRRGGBB of the label, when hasColor
    bool hasColor = false;
    int zoom = -1;  // the zoom from which the label shows; -1: the default
    int file = 0;   // index into MapMarkers::files
};

struct MapMarkers {
    std::vector<std::string> files;  // the markers files, as named
    std::vector<MapMarker> markers;
};

// markers.json for a web map whose deepest zoom is `deepest`: the files and every marker
// with its cell, altitude, name, icon, colour, minimum zoom (the default: deepest - 1)
// and file (an index into "files").
std::string MarkersJson(const MapMarkers& markers, int deepest);
