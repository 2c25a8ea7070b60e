#include "batch/RadarPasses.h"

#include <cstdio>
#include <new>
#include <vector>

#include "base/Debug.h"
#include "output/MarkerDrawing.h"
#include "platform/Signals.h"
#include "renderer/draw/RadarMap.h"

namespace {

// One radar run's passes: the cells of one pass (1024 x 1024 at most, RGB) and the strip
// of one pass row, reused from pass to pass and from row to row.
class RadarPassWriter {
public:
    RadarPassWriter(const PassGeometry& geometry, RadarMap& map, int x, int y,
                    const MarkerOverlay* overlay)
        : g(geometry),
          radar(map),
          minx(x),
          miny(y),
          markers(overlay),
          cellsPitch(3 * g.passSize),
          cells(static_cast<size_t>(cellsPitch) * static_cast<size_t>(g.passSize)) {}

    // Every pass of a row writes all its pixels, so the strip is only sized, not cleared.
    void StartRow(int i) {
        uint64_t bytes = StripPitch(g) * static_cast<uint64_t>(PassHeight(g, i));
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
        radar.Draw(minx + g.passSize * j, miny + g.passSize * i, cellColumns, cellRows,
                   cells.data(), cellsPitch);
        if (g.detail == 0) {
            PutPassInStrip(g, i, j, cells.data(), cellsPitch, strip.data());
            return;
        }
        std::vector<uint8_t> reduced =
            ReduceImage(cells.data(), cellsPitch, cellColumns, cellRows, g.detail);
        PutPassInStrip(g, i, j, reduced.data(), 3 * columns, strip.data());
    }

    // Every pass row: its passes drawn and counted, the markers drawn over them, then its
    // rows handed to the sink.
    PassesResult Run(ImageSink& sink, const PassReport& report, const PassRowSelection& selection) {
        int pass = 0;
        for (int i : selection.Of(g)) {
            StartRow(i);
            for (int j = 0; j < g.passColumnCount; ++j) {
                if (platform::StopSignal() != 0) {
                    return PassesResult::Interrupted;
                }
                Pass(i, j);
                Counted(pass++, report);
            }
            if (markers) {
                markers->Draw(i * g.step, PassHeight(g, i), strip.data(), StripPitch(g));
            }
            if (!strip.empty() &&
                !sink.Rows(strip.data(), StripPitch(g), PassHeight(g, i), false)) {
                return PassesResult::WriteFailed;
            }
        }
        return PassesResult::Written;
    }

private:
    static void Counted(int pass, const PassReport& report) {
        if (report.printLines) {
            printf("...%i", pass);
            fflush(stdout);
        }
        if (report.progress) {
            report.progress->Update(pass + 1);
        }
    }

    const PassGeometry& g;
    RadarMap& radar;
    int minx;
    int miny;
    const MarkerOverlay* markers;
    const int cellsPitch;  // bytes from one row of the cells to the next
    std::vector<uint8_t> cells;
    std::vector<uint8_t> strip;
};

}  // namespace

PassesResult RenderRadarPasses(const PassGeometry& g, RadarMap& radar, int minx, int miny,
                               ImageSink& sink, const PassReport& report,
                               const MarkerOverlay* markers, const PassRowSelection& selection) {
    const PassGeometry counted = CountedGeometry(g, selection);
    if (report.printLines) {
        PrintPassesStart(counted);
    }
    if (report.progress) {
        report.progress->Begin(counted);
    }
    PassesResult result;
    try {
        RadarPassWriter writer(g, radar, minx, miny, markers);
        result = writer.Run(sink, report, selection);
    } catch (const std::bad_alloc&) {
        VLOG("Out of Memory while drawing a pass row", LEVEL_ERROR);
        result = PassesResult::NoMemory;
    }
    if (report.progress) {
        report.progress->End();
    }
    if (report.printLines) {
        printf(result == PassesResult::Written ? "...done\n" : "\n");
    }
    return result;
}
