#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The web map's page: Leaflet with a simple (flat) coordinate system over the tile
// pyramid, the world cell under the mouse, the view kept in the address, the markers of
// `markersJson` (none when empty) with a switch per markers file, a grid switch and a
// search box.
std::string ViewerPage(const std::string& mapJson, const std::string& markersJson = "");

// The viewer's script and style sheet, built into the program from the Leaflet the build
// machine has, and written beside each map so that the page works offline.
struct ViewerAsset {
    const char* name;
    const unsigned char* data;
    size_t size;
};
const std::vector<ViewerAsset>& ViewerAssets();
