#include "RadarPasses.h"

#include <cstdio>
#include <vector>

#include "platform/Signals.h"
#include "renderer/RadarMap.h"

namespace {

// One radar run's passes: the cells of one pass (1024 x 1024 at most, RGB) and one
// output row, reused from pass to pass.
class RadarPassWriter {
public:
    RadarPassWriter(const PassGeometry& geometry, RadarMap& map, int x, int y, BitmapFile& file)
        : g(geometry),
          radar(map),
          minx(x),
          miny(y),
          out(file),
          cells(3 * static_cast<size_t>(PASS_SIZE) * PASS_SIZE),
          row(3 * static_cast<size_t>(PASS_SIZE)) {}

    // Draws pass (i, j) and writes its rows; false when a row could not be written.
    bool Pass(int i, int j) {
        int columns = PassWidth(g, j);
        int rows = PassHeight(g, i);
        if (columns <= 0 || rows <= 0) {
            return true;
        }
        // The cells that the pass's output pixels average.
        int cellColumns = columns * g.factor;
        int cellRows = rows * g.factor;
        size_t pitch = 3 * static_cast<size_t>(PASS_SIZE);
        radar.Draw(minx + PASS_SIZE * j, miny + PASS_SIZE * i, cellColumns, cellRows,
                   cells.data(), pitch);
        const uint8_t* pixels = cells.data();
        std::vector<uint8_t> reduced;
        if (g.detail > 0) {
            reduced = ReduceImage(pixels, static_cast<int>(pitch), cellColumns, cellRows, g.detail);
            pixels = reduced.data();
            pitch = 3 * static_cast<size_t>(columns);
        }
        for (int r = 0; r < rows; ++r) {
            RgbToBgr(pixels + r * pitch, columns, row.data());
            if (!out.WriteAt(RowOffset(g, i, r, j), row.data(), 3 * static_cast<size_t>(columns))) {
                return false;
            }
        }
        return true;
    }

private:
    const PassGeometry& g;
    RadarMap& radar;
    int minx;
    int miny;
    BitmapFile& out;
    std::vector<uint8_t> cells;
    std::vector<uint8_t> row;
};

}  // namespace

PassesResult RenderRadarPasses(const PassGeometry& g, RadarMap& radar, int minx, int miny,
                               BitmapFile& out) {
    PrintPassesStart(g);
    RadarPassWriter writer(g, radar, minx, miny, out);
    int pass = 0;
    for (int i = 0; i <= g.passRows; ++i) {
        for (int j = 0; j <= g.passColumns; ++j) {
            if (platform::StopSignal() != 0) {
                printf("\n");
                return PassesResult::Interrupted;
            }
            printf("...%i", pass++);
            fflush(stdout);
            if (!writer.Pass(i, j)) {
                printf("\n");
                return PassesResult::WriteFailed;
            }
        }
    }
    printf("...done\n");
    return PassesResult::Written;
}
