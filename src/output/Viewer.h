#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The web map's page: Leaflet with a simple (flat) coordinate system over the tile
// pyramid, the world cell under the mouse, the view kept in the address, the markers of
// `markersJson` (none when empty) with a switch per markers file, a grid switch and a
// search box.
std::string ViewerPage(const std::string& mapJson, const std::string& markersJson = "");

// The map of one facet on the page over several: its number, its folder beside the page
// ("facet2/"), its map.json and markers.json (empty: none).
struct FacetMap {
    int facet = 0;
    std::string folder;
    std::string mapJson;
    std::string markersJson;
};

// The page over the maps of several facets, each in a folder of its own: the viewer of
// ViewerPage on the facet the address names (#facet/zoom/X/Y; else the first facet), with
// a facet switch that opens the same view on another facet and keeps the address in step.
std::string FacetsViewerPage(const std::vector<FacetMap>& facets);

// The viewer's script and style sheet, built into the program from the Leaflet the build
// machine has, and written beside each map so that the page works offline.
struct ViewerAsset {
    const char* name;
    const unsigned char* data;
    size_t size;
};
const std::vector<ViewerAsset>& ViewerAssets();

// Writes the viewer's assets into `folder`/leaflet/; false when that fails (errno says why).
bool WriteViewerAssets(const std::string& folder);
