// Batch driver: renders the configured area into one 24-bit BMP, pass by pass.
#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Config.h"
#include "base/Debug.h"
#include "base/Geometry.h"
#include "base/RunOptions.h"
#include "batch/BatchPasses.h"
#include "batch/ClientInfo.h"
#include "batch/CommandLine.h"
#include "batch/FacetPlan.h"
#include "batch/ProgressLine.h"
#include "batch/RadarPasses.h"
#include "batch/RunMarkers.h"
#include "batch/RunShares.h"
#include "batch/RunUpdate.h"
#include "legacy/Game.h"
#include "loaders/ArtLoader.h"
#include "loaders/FontLoader.h"
#include "loaders/GroundTextureLoader.h"
#include "loaders/HueLoader.h"
#include "loaders/RadarColLoader.h"
#include "loaders/StaticHues.h"
#include "loaders/TileDataLoader.h"
#include "loaders/UOMap.h"
#include "output/BitmapOutput.h"
#include "output/FacetOutputs.h"
#include "output/MapManifest.h"
#include "output/MarkerDrawing.h"
#include "output/OutputLock.h"
#include "output/Outputs.h"
#include "platform/Platform.h"
#include "platform/Signals.h"
#include "renderer/draw/RadarMap.h"
#include "renderer/draw/Renderer.h"
#include "renderer/screen/SDLScreen.h"
#include "renderer/world/DrawContext.h"
#include "renderer/world/ImageStore.h"
#include "renderer/world/TextureBuffer.h"

namespace {

const int RUN_COMPLETED = -1;
const int RUN_FAILED = 1;

int ClampDetail(int detail) {
    if (detail >= 0 && detail <= 10) {
        return detail;
    }
    int clamped = detail < 0 ? 0 : 10;
    std::string message =
        "DETAIL " + std::to_string(detail) + " is outside 0..10; using " + std::to_string(clamped);
    VLOG(message.c_str(), LEVEL_WARNING);
    return clamped;
}

// The error "<what> <path>", and the system's reason on the next line when errorNumber is
// not 0.
void ReportFileError(const char* what, const std::string& path, int errorNumber = 0) {
    std::string message = std::string(what) + " " + path;
    VLOG_REASON(message.c_str(), LEVEL_ERROR, errorNumber);
}

// An interrupted image is incomplete: it is not left behind looking like a finished one.
void DiscardInterrupted(ImageSink& out) {
    bool discarded = out.Abort();
    std::string message =
        "Interrupted by signal " + std::to_string(platform::StopSignal()) +
        (discarded ? "; the incomplete image was deleted: " : "; the image is incomplete: ") +
        out.Path();
    VLOG(message.c_str(), LEVEL_ERROR);
}

// Ground cells are drawn in 44 x 44 boxes; the box of a block's cell (0, 0) at altitude 0
// has its left edge 154 pixels right of the block's origin and its top 196 pixels above
// it, and the cell's north corner is the middle of the box's top edge.
const int CELL_CORNER_X = 7 * CELL_STEP + CELL_WIDTH / 2;
const int CELL_CORNER_Y = CELL_BOX_TOP;

// What a web map says about an isometric picture: the rendered blocks, and where world
// cell (0, 0) would lie in the full-detail image.
MapDescription DescribeIsometric(const Renderer* renderer, int facet) {
    MapDescription map;
    map.facet = facet;
    map.minBlockX = nConfig::minblockx;
    map.minBlockY = nConfig::minblocky;
    map.maxBlockX = nConfig::maxblockx;
    map.maxBlockY = nConfig::maxblocky;
    if (renderer) {
        int x = 0, y = 0;
        renderer->BlockOrigin(nConfig::minblockx, nConfig::maxblocky, 0, 0, &x, &y);
        int64_t cellX = int64_t(BLOCK_CELLS) * nConfig::minblockx;
        int64_t cellY = int64_t(BLOCK_CELLS) * nConfig::maxblocky;
        map.originX = x + CELL_CORNER_X - CELL_STEP * (cellX - cellY);
        map.originY = y + CELL_CORNER_Y - CELL_STEP * (cellX + cellY);
    }
    return map;
}

// The block of a cell, rounding down for cells west or north of the map.
int BlockOfCell(int64_t cell) {
    return static_cast<int>(cell >= 0 ? cell / BLOCK_CELLS
                                      : (cell - BLOCK_CELLS + 1) / BLOCK_CELLS);
}

// What a web map says about a radar map of width x height cells from (minx, miny): one
// full-detail pixel per cell, and the blocks the cells lie in.
MapDescription DescribeRadar(int minx, int miny, int width, int height, int facet) {
    MapDescription map;
    map.projection = MapDescription::Projection::Radar;
    map.facet = facet;
    map.firstCellX = minx;
    map.firstCellY = miny;
    map.minBlockX = BlockOfCell(minx);
    map.minBlockY = BlockOfCell(miny);
    map.maxBlockX = BlockOfCell(int64_t{minx} + width - 1);
    map.maxBlockY = BlockOfCell(int64_t{miny} + height - 1);
    return map;
}

// The web map tiles' format of the settings.
TileFormat TilesOf(const RunOptions& options) {
    TileFormat tiles;
    tiles.kind = options.tileFormat == RunOptions::TileFormat::Webp ? TileFormat::Kind::Webp
                                                                    : TileFormat::Kind::Png;
    tiles.quality = options.tileQuality;
    return tiles;
}

// What the command line says about the run itself (not its settings).
struct BatchRun {
    int detail = 0;
    int threads = 0;  // 0: VARNEL_THREADS or the cores
    bool quiet = false;
    bool wait = false;    // for another run writing the output, rather than failing
    bool update = false;  // --update
    std::vector<MarkerFileData> markerFiles;  // MARKERS, read before anything is drawn
    std::string output;                       // where the image goes
    PassProgress* progress = nullptr;         // the whole run's line, over several images
    ShareRun* shares = nullptr;               // --tiles K/N or --finish
};

// The markers of the run's files that lie on `area` of `facet`; null without MARKERS.
std::shared_ptr<const MapMarkers> RunMarkers(const BatchRun& run, int facet, const CellArea& area) {
    if (run.markerFiles.empty()) {
        return nullptr;
    }
    return PlaceMarkers(run.markerFiles, facet, area, *pMapLoader, !run.quiet);
}

// Draws every pass of the image into the sink, reporting as told, the markers (when not
// null) over the passes.
using PassesFn = std::function<PassesResult(const PassGeometry&, ImageSink&, const PassReport&,
                                            const MarkerOverlay*, const PassRowSelection&)>;

// The passes reported as the run asks: the lines unless quiet, and the live progress line
// when standard error is a terminal.
PassesResult DrawPasses(const PassGeometry& g, ImageSink& out, const BatchRun& run,
                        const PassesFn& drawPasses, const MarkerOverlay* markers,
                        const PassRowSelection& rows = PassRowSelection()) {
    PassReport report;
    report.printLines = !run.quiet;
    if (run.progress || run.quiet || !StderrIsTerminal()) {
        report.progress = run.progress;
        return drawPasses(g, out, report, markers, rows);
    }
    TerminalProgress live(stderr);
    report.progress = &live;
    return drawPasses(g, out, report, markers, rows);
}

// The markers drawn into a BMP or PNG image (a web map shows them on its page): null
// without markers. Without a font their labels are left out, with one warning.
std::unique_ptr<MarkerOverlay> ImageMarkers(const MapDescription& map, OutputKind kind,
                                            const PassGeometry& g,
                                            std::unique_ptr<LabelFont>& font) {
    if (!map.markers || map.markers->markers.empty() || kind == OutputKind::WebMap) {
        return nullptr;
    }
    font = MarkerLabelFont(pFontLoader);
    if (!font) {
        std::string path =
            Game::ClientFile(Game::ClientFolder(nConfig::mulpath), "fonts.mul", false);
        std::string message = "No font in " + path + ": the markers are drawn without labels";
        VLOG(message.c_str(), LEVEL_WARNING);
    }
    return MakeMarkerOverlay(map, g.width, g.height, font.get());
}

// `map` places the world on a web map; its size and detail are filled in here.
int WriteImage(int fullWidth, int fullHeight, const BatchRun& run, MapDescription map,
               const PassesFn& drawPasses) {
    PassGeometry g = ComputeGeometry(fullWidth, fullHeight, run.detail);
    OutputKind kind = OutputKindOf(nConfig::output);  // a facet's output is of the same kind
    if (fullWidth < 0 || fullHeight < 0 || (kind == OutputKind::Bmp && !FitsBmp(g))) {
        std::string message = "The area of " + std::to_string(fullWidth) + " x " +
                              std::to_string(fullHeight) +
                              " pixels is too large for a BMP file; choose a smaller area or a "
                              "higher DETAIL";
        VLOG(message.c_str(), LEVEL_ERROR);
        return RUN_FAILED;
    }
    map.detail = g.detail;
    map.fullWidth = g.fullWidth;
    map.fullHeight = g.fullHeight;
    if (run.shares) {
        return WriteShares(*run.shares, g, map, run.output, run.quiet,
                           [&](ImageSink& sink, const PassRowSelection& rows) {
                               return DrawPasses(g, sink, run, drawPasses, nullptr, rows);
                           })
                   ? RUN_COMPLETED
                   : RUN_FAILED;
    }
    std::unique_ptr<ImageSink> out = MakeSink(kind, run.output, map);
    // The BMP's pixel area; other outputs count their pixels' bytes.
    unsigned long long bytes =
        kind == OutputKind::Bmp ? g.dataSize : 3ull * unsigned(g.width) * unsigned(g.height);
    if (!run.quiet) {
        printf("Creating Bitmap (%i/%i) %llu bytes....\n", g.width, g.height, bytes);
    }
    std::unique_ptr<LabelFont> font;
    std::unique_ptr<MarkerOverlay> markers = ImageMarkers(map, kind, g, font);
    if (!out->Begin(g.width, g.height)) {
        return RUN_FAILED;
    }
    switch (DrawPasses(g, *out, run, drawPasses, markers.get())) {
        case PassesResult::Written:
            break;
        case PassesResult::WriteFailed:
            ReportFileError("Unable to write the output file", out->Path(), out->ErrorNumber());
            out->Abort();
            return RUN_FAILED;
        case PassesResult::NoMemory:
            ReportFileError("Not enough memory to draw the image", out->Path());
            out->Abort();
            return RUN_FAILED;
        case PassesResult::Interrupted:
            DiscardInterrupted(*out);
            return RUN_FAILED;
    }
    if (!out->Finish()) {
        ReportFileError("Unable to write the output file", out->Path(), out->ErrorNumber());
        out->Abort();
        return RUN_FAILED;
    }
    return RUN_COMPLETED;
}

// Without its map files nothing of the world can be drawn: better no image than a black one.
bool MapSourceUsable() {
    const UOMapLoader* map = dynamic_cast<const UOMapLoader*>(pMapLoader);
    if (map && map->GetMissingFile().empty()) {
        return true;
    }
    std::string missing = map ? map->GetMissingFile() : std::string("map0.mul");
    ReportFileError("Cannot render without the map file", missing);
    return false;
}

// Measures the area on `threads` threads, the calling thread with `context`, whose blocks
// and images the first drawing thread then reuses.
void MeasureArea(Renderer* renderer, const BatchRun& run, int threads, DrawContext& context) {
    renderer->SetStreaming(true);
    context.Store()->RowBoundary(0);
    renderer->RecalcHeight(context, !run.quiet, threads);
    context.Store()->RowBoundary(0, true);
}

// The hues statics are drawn in: null with HUES 0. Without a hues file every hue lies
// past the (empty) table.
std::unique_ptr<StaticHues> RunHues(const RunOptions& options) {
    if (!options.hues) {
        return nullptr;
    }
    return std::make_unique<StaticHues>(pHueLoader ? StaticHues::FromLoader(*pHueLoader)
                                                   : StaticHues(std::vector<StaticHues::Ramp>()));
}

// --update that draws nothing: the manifest is written when its blocks changed.
int KeepMap(const BatchRun& run, const UpdatePlan& plan) {
    if (!plan.manifest.empty() && !WriteManifestBytes(run.output, plan.manifest)) {
        ReportFileError("Unable to write the manifest", run.output, errno);
        return RUN_FAILED;
    }
    return RUN_COMPLETED;
}

// ApplyUpdate leaves the whole map to be drawn.
const int UPDATE_WHOLE = 0;

// --update once the area is measured and `map` describes it: prints what it does, then
// draws nothing or only the changed tiles (`passes` draws the rows it is given) and returns
// the run's status; or puts the new manifest into `map` for the whole map to be drawn, and
// returns UPDATE_WHOLE.
int ApplyUpdate(AreaUpdate& update, const BatchRun& run, const Renderer& renderer,
                MapDescription& map, const PassesFn& passes) {
    UpdatePlan plan = update.Plan(renderer, *pMapLoader, map);
    if (!run.quiet) {
        printf("%s\n", plan.line.c_str());
    }
    switch (plan.kind) {
        case UpdatePlan::Kind::Nothing:
            return KeepMap(run, plan);
        case UpdatePlan::Kind::Tiles: {
            auto draw = [&run, &passes](const PassGeometry& g, ImageSink& out,
                                        const PassRowSelection& rows) {
                return DrawPasses(g, out, run, passes, nullptr, rows);
            };
            return update.DrawTiles(plan, map, draw) ? RUN_COMPLETED : RUN_FAILED;
        }
        case UpdatePlan::Kind::Whole:
            break;
    }
    map.manifest = std::move(plan.manifest);
    return UPDATE_WHOLE;
}

// Measures the area, sets up the pass surface and writes the image.
int RenderArea(const BatchRun& run, const RunOptions& options) {
    Renderer* renderer = pGame.GetRenderer();
    const int threads = run.threads > 0 ? run.threads : PassThreads();
    ImageStore images(pArtLoader, pGroundTextureLoader, ImageStore::kDefaultBudget, threads);
    std::unique_ptr<StaticHues> hues = RunHues(options);
    images.SetHues(hues.get());
    const DrawContext* view = pGame.View();
    DrawContext first(&images, view ? view->blocks.GetLandTextures() : LandTextures());
    std::unique_ptr<AreaUpdate> update;
    if (run.update && renderer) {
        update = std::make_unique<AreaUpdate>(run.output, options, run.detail, threads, run.quiet);
    }
    if (renderer && !(update && update->Measure(*renderer, *pMapLoader, first))) {
        MeasureArea(renderer, run, threads, first);
    }
    int fullWidth = nConfig::width;
    int fullHeight = nConfig::height;
    nConfig::width = PASS_SIZE;
    nConfig::height = PASS_SIZE;
    if (!SDLscreen->Init(PASS_SIZE, PASS_SIZE, 32)) {
        return RUN_FAILED;
    }
    platform::InstallStopHandlers();
    MapDescription map = DescribeIsometric(renderer, options.facet);
    map.tiles = TilesOf(options);
    map.markers =
        RunMarkers(run, options.facet,
                   {int64_t{BLOCK_CELLS} * map.minBlockX, int64_t{BLOCK_CELLS} * map.minBlockY,
                    int64_t{BLOCK_CELLS} * map.maxBlockX + BLOCK_CELLS - 1,
                    int64_t{BLOCK_CELLS} * map.maxBlockY + BLOCK_CELLS - 1});
    PassesFn passes = [renderer, threads, &first](
                          const PassGeometry& g, ImageSink& out, const PassReport& report,
                          const MarkerOverlay* markers, const PassRowSelection& rows) {
        return RenderPasses(g, renderer, out, threads, report, first, SDLscreen->surface, markers,
                            rows);
    };
    if (update) {
        map.detail = run.detail;
        map.fullWidth = fullWidth;
        map.fullHeight = fullHeight;
        int status = ApplyUpdate(*update, run, *renderer, map, passes);
        if (status != UPDATE_WHOLE) {
            return status;
        }
    }
    return WriteImage(fullWidth, fullHeight, run, map, passes);
}

// The flat map of the configured cells (MINX..MAXX, MINY..MAXY exactly), drawn straight
// from the map source: no projection, no drawing surface.
int RenderRadar(const BatchRun& run, const RunOptions& options) {
    std::string path = Game::ClientFile(Game::ClientFolder(nConfig::mulpath), "radarcol.mul", true);
    cRadarColLoader colors(path);
    if (!colors.IsOpen()) {
        ReportFileError("Cannot draw a radar map without the radar colour file", path);
        return RUN_FAILED;
    }
    int fullWidth = CellSpan(nConfig::minx, nConfig::maxx);
    int fullHeight = CellSpan(nConfig::miny, nConfig::maxy);
    if (!run.quiet) {
        printf("Bitmap Size: %i %i\n", fullWidth, fullHeight);
    }
    RadarMap radar(*pMapLoader, colors, pArtLoader, options.radarShade);
    std::unique_ptr<StaticHues> hues = RunHues(options);
    radar.SetHues(hues.get(), pTileDataLoader);
    platform::InstallStopHandlers();
    MapDescription map =
        DescribeRadar(nConfig::minx, nConfig::miny, fullWidth, fullHeight, options.facet);
    map.tiles = TilesOf(options);
    map.markers = RunMarkers(run, options.facet,
                             {nConfig::minx, nConfig::miny, nConfig::maxx, nConfig::maxy});
    return WriteImage(fullWidth, fullHeight, run, map,
                      [&radar](const PassGeometry& g, ImageSink& out, const PassReport& report,
                               const MarkerOverlay* markers, const PassRowSelection& rows) {
                          return RenderRadarPasses(g, radar, nConfig::minx, nConfig::miny, out,
                                                   report, markers, rows);
                      });
}

int Render(const BatchRun& run, const RunOptions& options) {
    if (!MapSourceUsable()) {
        return RUN_FAILED;
    }
    if (options.style == RunOptions::Style::Radar) {
        return RenderRadar(run, options);
    }
    return RenderArea(run, options);
}

// One render of the facet of `options` into run.output, with readers and a surface of its own.
int RenderOnce(const BatchRun& run, const RunOptions& options) {
    RunSession session;
    pGame.SetRunOptions(options);
    pGame.Init();
    int status = Render(run, pGame.GetRunOptions());
    fflush(stdout);
    return status;
}

// The passes and megapixels a facet's image is expected to have: the radar map's cells, or
// the flat picture of its blocks.
RunProgress::Expected ExpectedImage(const FacetGeometry& blocks, const RunOptions& options,
                                    int detail) {
    int64_t width = int64_t{BLOCK_CELLS} * blocks.width;
    int64_t height = int64_t{BLOCK_CELLS} * blocks.height;
    if (options.style != RunOptions::Style::Radar) {
        width = height = BLOCK_STEP * (int64_t{blocks.width} + blocks.height);
    }
    PassGeometry g = ComputeGeometry(static_cast<int>(std::min<int64_t>(width, INT_MAX)),
                                     static_cast<int>(std::min<int64_t>(height, INT_MAX)), detail);
    return {g.passColumnCount * g.passRowCount, static_cast<double>(width) * height / 1e6};
}

// The facets present, each told as drawn or skipped.
std::vector<FacetPlan> PresentFacets(const BatchRun& run, const RunOptions& options) {
    std::vector<FacetPlan> present;
    for (const FacetPlan& plan : PlanFacets(nConfig::mulpath, options)) {
        if (plan.present) {
            present.push_back(plan);
        } else if (!run.quiet) {
            printf("Facet %d skipped: %s\n", plan.facet, plan.skipped.c_str());
        }
    }
    return present;
}

// Draws each facet in turn into its place in `outputs`; the first that fails ends the run.
int RenderFacets(BatchRun run, RunOptions options, const std::vector<FacetPlan>& facets,
                 FacetOutputs& outputs) {
    const OutputKind kind = OutputKindOf(nConfig::output);
    const int width = nConfig::width, height = nConfig::height;
    for (const FacetPlan& plan : facets) {
        if (!run.quiet) {
            printf("Facet %d: %i x %i blocks into %s\n", plan.facet, plan.blocks.width,
                   plan.blocks.height, FacetOutputName(kind, nConfig::output, plan.facet).c_str());
        }
        options.facet = plan.facet;
        run.output = outputs.SinkPath(plan.facet);
        nConfig::width = width;
        nConfig::height = height;
        SetWholeFacetArea(plan.blocks);
        if (RenderOnce(run, options) != RUN_COMPLETED) {
            std::string message = "Facet " + std::to_string(plan.facet) +
                                  " could not be drawn; no output of FACET all is written";
            VLOG(message.c_str(), LEVEL_ERROR);
            return RUN_FAILED;
        }
    }
    return RUN_COMPLETED;
}

// FACET all: every facet present, whole, each into its output; all of them or none.
int RenderAllFacets(BatchRun run, const RunOptions& options) {
    if (!run.quiet) {
        printf("%s\n", kAllFacetsLine);
    }
    std::vector<FacetPlan> facets = PresentFacets(run, options);
    if (facets.empty()) {
        std::string message = "No facet's map files in " + Game::ClientFolder(nConfig::mulpath) +
                              "; nothing is rendered";
        VLOG(message.c_str(), LEVEL_ERROR);
        return RUN_FAILED;
    }
    std::vector<int> numbers;
    for (const FacetPlan& plan : facets) {
        numbers.push_back(plan.facet);
    }
    const OutputKind kind = OutputKindOf(nConfig::output);
    OutputLocks locks;
    if (!locks.Take(FacetOutputPlaces(kind, nConfig::output, numbers), run.wait)) {
        return RUN_FAILED;
    }
    std::unique_ptr<FacetOutputs> outputs = MakeFacetOutputs(kind, nConfig::output);
    if (!outputs->Begin()) {
        return RUN_FAILED;
    }
    std::unique_ptr<TerminalProgress> terminal;
    std::unique_ptr<RunProgress> progress;
    if (!run.quiet && StderrIsTerminal()) {
        std::vector<RunProgress::Expected> expected;
        for (const FacetPlan& plan : facets) {
            expected.push_back(ExpectedImage(plan.blocks, options, run.detail));
        }
        terminal = std::make_unique<TerminalProgress>(stderr);
        progress = std::make_unique<RunProgress>(*terminal, expected);
        run.progress = progress.get();
    }
    if (RenderFacets(run, options, facets, *outputs) != RUN_COMPLETED) {
        outputs->Abort();
        return RUN_FAILED;
    }
    if (!outputs->Finish(numbers)) {
        ReportFileError("Unable to write the output", nConfig::output, errno);
        outputs->Abort();
        return RUN_FAILED;
    }
    return RUN_COMPLETED;
}

}  // namespace

int WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    return RunBatch(CommandLine());
}

bool LoadRunSettings(const CommandLine& line, Program program) {
    RunOptions options;
    switch (LoadSettings(line, program, options)) {
        case SettingsFile::Read:
            break;
        case SettingsFile::Defaults:
            VLOG("Unable to load configuration file - Using defaults ", LEVEL_WARNING);
            break;
        case SettingsFile::Refused:
            return false;
    }
    pGame.SetRunOptions(options);
    return true;
}

int RunBatch(const CommandLine& line) {
    if (!LoadRunSettings(line, Program::Batch)) {
        return EXIT_USAGE;
    }
    const RunOptions options = pGame.GetRunOptions();
    std::string emptyArea = nConfig::AreaProblem();
    if (!emptyArea.empty() && !options.allFacets) {
        std::string message = "The area holds no cell: " + emptyArea + "; nothing is rendered";
        VLOG(message.c_str(), LEVEL_ERROR);
        return RUN_FAILED;
    }
    std::string updateProblem = line.update ? UpdateProblem(options, nConfig::output) : "";
    if (!updateProblem.empty()) {
        VLOG(updateProblem.c_str(), LEVEL_ERROR);
        return EXIT_USAGE;
    }
    pDebug.SetQuiet(line.quiet);
    BatchRun run;
    if (!ReadMarkerFiles(options.markers, run.markerFiles)) {
        return RUN_FAILED;
    }
    run.detail = ClampDetail(nConfig::detail);
    run.threads = line.threads;
    run.quiet = line.quiet;
    run.update = line.update;
    run.output = nConfig::output;
    run.wait = line.wait;
    ShareRun shares;
    if (WantsShares(line)) {
        switch (OpenShares(line, options, shares)) {
            case SharesStart::Go:
                run.shares = &shares;
                break;
            case SharesStart::Done:
                return RUN_COMPLETED;
            case SharesStart::Failed:
                return RUN_FAILED;
            case SharesStart::Usage:
                return EXIT_USAGE;
        }
    }
    if (options.allFacets) {
        return RenderAllFacets(run, options);
    }
    // The jobs of --tiles meet in the shares' folder, each under a lock of its own share;
    // the finish, which puts the map in place, holds the output's lock as a whole run does.
    OutputLocks locks;
    if (line.share < 0 && !locks.Take({PlaceOfOutput(run.output)}, run.wait)) {
        return RUN_FAILED;
    }
    return RenderOnce(run, options);
}

int RunInfo(const CommandLine& line) {
    RunOptions options;
    SettingsFile settings = LoadSettings(line, Program::Batch, options);
    if (settings == SettingsFile::Refused) {
        return EXIT_USAGE;
    }
    std::string from = line.configPath;
    if (settings == SettingsFile::Defaults) {
        from += " not read; built-in defaults";
    }
    return ReportClientFolder(from, options, stdout) ? 0 : 1;
}
