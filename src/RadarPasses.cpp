#include "RadarPasses.h"

#include <cstdio>
#include <new>
#include <vector>

#include "Debug.h"
#include "platform/Signals.h"
#include "renderer/RadarMap.h"

namespace {

// One radar run's passes: the cells of one pass (1024 x 1024 at most, RGB) and the strip
// of one pass row, reused from pass to pass and from row to row.
class RadarPassWriter {
public:
    RadarPassWriter(const PassGeometry& geometry, RadarMap& map, int x, int y)
        : g(geometry),
          radar(map),
          minx(x),
          miny(y),
          cells(static_cast<size_t>(CELLS_PITCH) * PASS_SIZE) {}

    // Every pass of a row writes all its pixels; the padding at the end of each row stays
    // zero, so the strip is cleared only when its size changes.
    void StartRow(int i) {
        uint64_t bytes = g.stride * static_cast<uint64_t>(PassHeight(g, i));
        if (strip.size() != bytes) {
            strip.assign(bytes, 0);
        }
    }

    // Draws pass (i, j) into its columns of the strip.
    void Pass(int i, int j) {
        int columns = PassWidth(g, j);
        int rows = PassHeight(g, i);
        if (columns <= 0 || rows <= 0) {
            return;
        }
        // The cells that the pass's output pixels average.
        int cellColumns = columns * g.factor;
        int cellRows = rows * g.factor;
        radar.Draw(minx + PASS_SIZE * j, miny + PASS_SIZE * i, cellColumns, cellRows, cells.data(),
                   CELLS_PITCH);
        if (g.detail == 0) {
            PutPassInStrip(g, i, j, cells.data(), CELLS_PITCH, strip.data());
            return;
        }
        std::vector<uint8_t> reduced =
            ReduceImage(cells.data(), CELLS_PITCH, cellColumns, cellRows, g.detail);
        PutPassInStrip(g, i, j, reduced.data(), 3 * columns, strip.data());
    }

    // Every pass row: its passes drawn, counted on standard output, then its rows written
    // at their place in the file.
    PassesResult Run(BitmapFile& out) {
        int pass = 0;
        for (int i = 0; i < g.passRowCount; ++i) {
            StartRow(i);
            for (int j = 0; j < g.passColumnCount; ++j) {
                if (platform::StopSignal() != 0) {
                    return PassesResult::Interrupted;
                }
                Pass(i, j);
                printf("...%i", pass++);
                fflush(stdout);
            }
            if (!strip.empty() && !out.WriteAt(StripOffset(g, i), strip.data(), strip.size())) {
                return PassesResult::WriteFailed;
            }
        }
        return PassesResult::Written;
    }

private:
    static const int CELLS_PITCH = 3 * PASS_SIZE;  // bytes from one row of the cells to the next

    const PassGeometry& g;
    RadarMap& radar;
    int minx;
    int miny;
    std::vector<uint8_t> cells;
    std::vector<uint8_t> strip;
};

}  // namespace

PassesResult RenderRadarPasses(const PassGeometry& g, RadarMap& radar, int minx, int miny,
                               BitmapFile& out) {
    PrintPassesStart(g);
    PassesResult result;
    try {
        RadarPassWriter writer(g, radar, minx, miny);
        result = writer.Run(out);
    } catch (const std::bad_alloc&) {
        VLOG("Out of Memory while drawing a pass row", LEVEL_ERROR);
        result = PassesResult::WriteFailed;
    }
    printf(result == PassesResult::Written ? "...done\n" : "\n");
    return result;
}
