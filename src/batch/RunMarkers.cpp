/*
 * Prepares the markers of a map for drawing, from text files to placed points and a label font.
 * ReadMarkerFiles parses each file once into plain data; PlaceMarkers then selects from it the
 * markers of one facet and area and gives each an altitude, leaving its input unchanged so that it
 * can serve several calls. The label font is built apart from this, from a loaded client font, and
 * shares no state with the markers.
 */
#include "batch/RunMarkers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/Debug.h"
#include "loaders/FontLoader.h"
#include "loaders/MapTypes.h"
#include "loaders/UOMap.h"

// Results are appended to `out` as the files are read, so after a false return it still holds the
// files that came before the unreadable one.
bool ReadMarkerFiles(const std::vector<std::string>& paths, std::vector<MarkerFileData>& out) {
    for (const std::string& path : paths) {
        std::string text;
        if (!ReadMarkerText(path, text)) {
            std::string message = "Cannot read the markers file " + path;
            VLOG(message.c_str(), LEVEL_ERROR);
            return false;
        }
        MarkerFileData file;
        file.path = path;
        file.list = ParseMarkers(text, path);
        for (const MarkerProblem& problem : file.list.skipped) {
            std::string message =
                path + ":" + std::to_string(problem.line) + ": marker skipped: " + problem.reason;
            VLOG(message.c_str(), LEVEL_WARNING);
        }
        out.push_back(std::move(file));
    }
    return true;
}

namespace {

// The land altitude of cell (x, y), by block: markers often share blocks.
class LandAltitudes {
public:
    explicit LandAltitudes(MapLoader& source) : map(source) {}

    // Keeps the last block read, so a run of markers in one block loads it once. A block is 8 by 8
    // cells stored row by row: cell (19, 10) lies in block (2, 1) at index 2 * 8 + 3 = 19. The
    // remainders are valid indexes only for coordinates of zero or more.
    int At(int x, int y) {
        int bx = x / 8, by = y / 8;
        if (bx != blockX || by != blockY) {
            // Cleared first, so that cells the loader leaves unfilled read as altitude 0 and not
            // as those of the block held before.
            memset(&block, 0, sizeof block);
            map.LoadMapBlock(bx, by, &block);
            blockX = bx;
            blockY = by;
        }
        return block.cells[(y % 8) * 8 + x % 8].z;
    }

private:
    MapLoader& map;
    MulBlock block;
    // No cell with coordinates of zero or more has block -1, so the first call loads.
    int blockX = -1, blockY = -1;
};

MapMarker Placed(const Marker& m, int z, int file) {
    MapMarker placed;
    placed.x = m.x;
    placed.y = m.y;
    placed.z = z;
    placed.name = m.name;
    placed.icon = m.icon;
    placed.color = m.color;
    placed.hasColor = m.hasColor;
    placed.zoom = m.zoom;
    placed.file = file;
    return placed;
}

}  // namespace

std::shared_ptr<const MapMarkers> PlaceMarkers(const std::vector<MarkerFileData>& files, int facet,
                                               const CellArea& area, MapLoader& map, bool report) {
    auto placed = std::make_shared<MapMarkers>();
    LandAltitudes altitudes(map);
    for (const MarkerFileData& file : files) {
        // Taken before the path is added, so it is the path's own position. A file with no marker
        // shown keeps its entry too, and the indexes follow the order of `files`.
        int index = static_cast<int>(placed->files.size());
        placed->files.push_back(file.path);
        size_t otherFacet = 0, outside = 0, shown = 0;
        for (const Marker& m : file.list.markers) {
            // The facet is tested first, so a marker of another facet counts as such wherever it
            // lies. Each marker raises one counter, and the three add up to the number read.
            if (m.facet != facet) {
                ++otherFacet;
            } else if (m.x < area.minX || m.x > area.maxX || m.y < area.minY || m.y > area.maxY) {
                ++outside;
            } else {
                placed->markers.push_back(Placed(m, altitudes.At(m.x, m.y), index));
                ++shown;
            }
        }
        if (report) {
            printf(
                "Markers %s (%s): %zu read, %zu skipped; %zu shown, %zu outside the area, "
                "%zu of other facets\n",
                file.path.c_str(), MarkerFormatName(file.list.format), file.list.markers.size(),
                file.list.skipped.size(), shown, outside, otherFacet);
        }
    }
    return placed;
}

namespace {

const unsigned short kLabelFontNumber = 3;

std::unique_ptr<LabelFont> LabelFontOf(const stFont& from) {
    auto font = std::make_unique<LabelFont>();
    font->height = from.maxHeight;
    for (size_t c = 0; c < font->glyphs.size(); ++c) {
        const stFontChar& ch = from.chars[c];
        LabelGlyph& g = font->glyphs[c];
        g.width = ch.width;
        g.height = ch.height;
        g.ink.assign(ch.pixels.size(), 0);
        for (size_t p = 0; p < ch.pixels.size() && p < ch.levels.size(); ++p) {
            if (ch.pixels[p] != 0) {
                // Ink 0 is kept for empty pixels, so a set pixel of level 0 is stored as 1. Pixels
                // past the end of `levels` stay at 0.
                g.ink[p] = static_cast<uint8_t>(ch.levels[p] + 1);
                font->brightest = std::max<int>(font->brightest, g.ink[p]);
            }
        }
    }
    return font;
}

}  // namespace

std::unique_ptr<LabelFont> MarkerLabelFont(const cFontLoader* fonts) {
    if (!fonts || fonts->GetCount() == 0) {
        return nullptr;
    }
    const stFont* font = fonts->getFont(kLabelFontNumber);
    return LabelFontOf(font ? *font : *fonts->getFont(0));
}
