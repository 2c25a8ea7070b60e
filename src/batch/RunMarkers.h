#pragma once

#include <memory>
#include <string>
#include <vector>

#include "loaders/MarkerFile.h"
#include "output/MarkerDrawing.h"
#include "output/MarkerLayer.h"

class MapLoader;
class cFontLoader;

// A markers file as read, before it is placed on an area.
struct MarkerFileData {
    std::string path;
    MarkerList list;
};

// Reads every markers file; a bad line is skipped with one warning naming file:line and
// why. False, with an error naming the file, when one cannot be read: nothing is drawn then.
bool ReadMarkerFiles(const std::vector<std::string>& paths, std::vector<MarkerFileData>& out);

// The cells an output covers, edges included.
struct CellArea {
    int64_t minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// The markers of `facet` inside `area`, each with the land altitude of its cell from `map`.
// With `report`, one line per file on standard output: read, skipped, left out.
std::shared_ptr<const MapMarkers> PlaceMarkers(const std::vector<MarkerFileData>& files, int facet,
                                               const CellArea& area, MapLoader& map, bool report);

// The font of the labels drawn into BMP and PNG images: font 3 of fonts.mul, the face the
// client sets its ordinary ASCII text in (the default of its ASCII speech), plain and about
// as tall as the web page's labels; a file with fewer fonts gives its first. Null when
// there is no font at all.
std::unique_ptr<LabelFont> MarkerLabelFont(const cFontLoader* fonts);
