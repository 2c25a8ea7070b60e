// The batch path's streaming of blocks through the passes: the same pixels as drawing
// every block in every pass, with a bounded set of blocks alive; pass strips in the file.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "CapturedLog.h"
#include "RowsKept.h"
#include "TestUtil.h"
#include "base/Config.h"
#include "base/Debug.h"
#include "batch/BatchPasses.h"
#include "legacy/Game.h"
#include "loaders/ArtLoader.h"
#include "loaders/GroundTextureLoader.h"
#include "loaders/Texture.h"
#include "output/BitmapOutput.h"
#include "output/BmpSink.h"
#include "platform/Signals.h"
#include "renderer/draw/Renderer.h"
#include "renderer/screen/SDLScreen.h"
#include "renderer/world/DrawContext.h"
#include "renderer/world/ImageStore.h"
#include "renderer/world/MapBuffer.h"
#include "renderer/world/StretchMap.h"
#include "renderer/world/StretchMapCache.h"
#include "renderer/world/StretchedCellPainter.h"
#include "writer/WorldGen.h"

namespace {

const int BX = 300, BY = 120, WIDE = 14, HIGH = 10;

class PassStreaming : public testing::Test {
protected:
    void SetUp() override {
        writer::WorldOptions o;
        o.outDir = data.path;
        o.seed = 5;
        o.blockX = BX - 1;
        o.blockY = BY - 1;
        o.blocksWide = WIDE + 2;
        o.blocksHigh = HIGH + 2;
        writer::GenerateWorld(o);
        logToFile = true;
        nConfig::mulpath = data.path;
        nConfig::minblockx = BX;
        nConfig::maxblockx = BX + WIDE - 1;
        nConfig::minblocky = BY;
        nConfig::maxblocky = BY + HIGH - 1;
        screen.surface =
            SDL_CreateRGBSurface(SDL_SWSURFACE, 1024, 1024, 24, 0x0000FF, 0x00FF00, 0xFF0000, 0);
        SDLscreen = &screen;
        testing::internal::CaptureStdout();
        pGame.Init();
    }
    void TearDown() override {
        testing::internal::GetCapturedStdout();
        pGame.DeInit();
        SDLscreen = nullptr;
        logToFile = false;
        nConfig::ResetDefaults();
    }

    // Every pass of the measured area, drawn on a cleared surface, as pixels.
    std::vector<std::vector<uint8_t>> DrawPasses(Renderer& r, size_t* mostBlocks,
                                                 std::vector<int>* drawn) {
        r.SetView(pGame.View());
        r.RecalcHeight();
        std::vector<std::vector<uint8_t>> passes;
        for (int i = 0; i <= nConfig::height / 1024; ++i) {
            for (int j = 0; j <= nConfig::width / 1024; ++j) {
                SDL_FillRect(screen.surface, nullptr, 0);
                r.Rebuild(-1024 * j, -1024 * i);
                *mostBlocks = std::max(*mostBlocks, pMapbuffer->Count());
                drawn->push_back(r.DrawnBlocks());
                const uint8_t* p = static_cast<const uint8_t*>(screen.surface->pixels);
                passes.emplace_back(p, p + screen.surface->pitch * screen.surface->h);
            }
        }
        return passes;
    }

    TempDir data;
    InTempDir cwd;  // the working directory for the test's life
    const TempDir& work = cwd.dir;
    // Draws the passes of streaming renderer `r` as a batch run does: the area measured
    // again with a context whose images come from the run's store (of `imageBudget` bytes),
    // which keeps the first blocks for the first thread to draw with.
    PassesResult Passes(Renderer& r, const PassGeometry& g, ImageSink& sink, int threads,
                        const PassReport& report = PassReport(),
                        size_t imageBudget = ImageStore::kDefaultBudget,
                        const PassRowSelection& selection = PassRowSelection(),
                        uint64_t stripBudget = PASS_STRIP_BUDGET) {
        ImageStore images(pArtLoader, pGroundTextureLoader, imageBudget, threads);
        DrawContext first(&images, pGame.View()->blocks.GetLandTextures());
        images.RowBoundary(0);
        r.RecalcHeight(first, false, threads);
        images.RowBoundary(0, true);
        return RenderPasses(g, &r, sink, threads, report, first, screen.surface, nullptr, selection,
                            stripBudget);
    }

    // `r` streaming the area's blocks, with the area measured.
    static void Measure(Renderer& r) {
        r.SetView(pGame.View());
        r.SetStreaming(true);
        r.RecalcHeight();
    }
    // The bytes of the BMP the passes write, drawn quietly by `threads` threads with the
    // strips of pass rows within `stripBudget` bytes.
    std::vector<uint8_t> PassesBmp(Renderer& r, const PassGeometry& g, int threads,
                                   uint64_t stripBudget) {
        BmpSink file(work / "passes.bmp");
        EXPECT_TRUE(file.Begin(g.width, g.height));
        EXPECT_EQ(Passes(r, g, file, threads, PassReport{false, nullptr},
                         ImageStore::kDefaultBudget, PassRowSelection(), stripBudget),
                  PassesResult::Written);
        EXPECT_TRUE(file.Finish());
        return ReadAll(work / "passes.bmp");
    }

    // The area measured by streaming renderer `r`, and the passes of its image at DETAIL 1.
    PassGeometry Measured(Renderer& r) {
        Measure(r);
        return ComputeGeometry(nConfig::width, nConfig::height, 1);
    }

    SDLScreen screen;
};

TEST_F(PassStreaming, SamePixelsAsDrawingEveryBlockWithFewBlocksAlive) {
    const size_t all = WIDE * HIGH;
    size_t most = 0;
    std::vector<int> drawn;
    Renderer walking;
    auto expected = DrawPasses(walking, &most, &drawn);
    ASSERT_GE(expected.size(), 9u);  // at least 3 x 3 passes
    EXPECT_EQ(pMapbuffer->Count(), all);
    EXPECT_EQ(drawn.front(), -1);  // not counted when every block is walked

    // Keeping no measured blocks, keeping them all, and an object budget so small that
    // every pass lets go of its blocks.
    struct Case {
        size_t keep, budget;
        bool fewAlive;
    } const cases[] = {{0, 1000000, true}, {4096, 1000000, false}, {4096, 1, true}};
    for (const Case& c : cases) {
        pMapbuffer->Clear();
        Renderer streaming;
        streaming.SetStreaming(true, c.keep, c.budget);
        most = 0;
        drawn.clear();
        auto passes = DrawPasses(streaming, &most, &drawn);
        ASSERT_EQ(passes.size(), expected.size());
        for (size_t p = 0; p < passes.size(); ++p) {
            EXPECT_TRUE(passes[p] == expected[p]) << "pass " << p << " keep " << c.keep;
            bool black =
                std::all_of(passes[p].begin(), passes[p].end(), [](uint8_t b) { return b == 0; });
            // A pass that drew no block left the surface black.
            EXPECT_TRUE(drawn[p] > 0 || black) << "pass " << p;
        }
        if (c.fewAlive) {
            EXPECT_LT(most, all / 2) << "blocks alive at once";
        }
        if (c.budget == 1) {
            EXPECT_LE(most, 1u) << "blocks alive after a pass";
        }
        // Blocks whose drawing ends inside the area are gone after the last pass.
        EXPECT_LT(pMapbuffer->Count(), all / 4) << c.keep;
    }
}

// A thread that draws every other pass row holds, at the start of each of its rows, no
// more blocks than one thread drawing every row: none of those it shares with the rows
// it skips.
TEST_F(PassStreaming, SkippedRowsLeaveNoBlocksBehind) {
    Renderer r;
    r.SetView(pGame.View());
    r.SetStreaming(true, 0);
    r.RecalcHeight();
    const int rows = nConfig::height / 1024 + 1;
    const int columns = nConfig::width / 1024 + 1;
    ASSERT_GE(rows, 4);
    auto aliveAtRowStarts = [&](int step) {
        pMapbuffer->Clear();
        std::vector<size_t> alive(static_cast<size_t>(rows), 0);
        for (int i = 0; i < rows; i += step) {
            r.ReleaseAbove(*pGame.View(), -1024 * i);
            alive[static_cast<size_t>(i)] = pMapbuffer->Count();
            for (int j = 0; j < columns; ++j) {
                r.DrawPass(*pGame.View(), screen.surface, -1024 * j, -1024 * i);
            }
        }
        return alive;
    };
    std::vector<size_t> every = aliveAtRowStarts(1);
    std::vector<size_t> skipping = aliveAtRowStarts(2);
    for (int i = 2; i < rows; i += 2) {
        EXPECT_LE(skipping[static_cast<size_t>(i)], every[static_cast<size_t>(i)]) << "row " << i;
    }
}

// Pass rows shared out among threads: the file and the pass counters are those of one
// thread; a row that cannot be written ends the counters with that row's.
TEST_F(PassStreaming, ThreadsWriteWhatOneThreadWrites) {
    Renderer r;
    const PassGeometry g = Measured(r);
    ASSERT_GE(g.passRowCount, 3);
    struct Run {
        PassesResult result;
        std::string out;
        std::vector<uint8_t> image;
    };
    auto run = [&](int threads, bool writable, size_t imageBudget = ImageStore::kDefaultBudget) {
        std::filesystem::path path = work / ("out" + std::to_string(threads) + ".bmp");
        BmpSink file(path.string());
        if (writable) {
            EXPECT_TRUE(file.Begin(g.width, g.height));
        }
        testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        Run result;
        result.result = Passes(r, g, file, threads, PassReport(), imageBudget);
        result.out = testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        file.Finish();
        if (writable) {
            result.image = ReadAll(path);
        }
        return result;
    };
    Run one = run(1, true);
    ASSERT_EQ(one.result, PassesResult::Written);
    ASSERT_EQ(one.image.size(), BMP_HEADER_SIZE + g.dataSize);
    // With a budget of one byte the threads let go of every image at every row.
    const struct {
        int threads;
        size_t imageBudget;
    } runs[] = {{2, ImageStore::kDefaultBudget}, {3, ImageStore::kDefaultBudget}, {2, 1}};
    for (const auto& c : runs) {
        Run many = run(c.threads, true, c.imageBudget);
        EXPECT_EQ(many.result, PassesResult::Written);
        EXPECT_EQ(many.out, one.out) << c.threads << " " << c.imageBudget;
        EXPECT_TRUE(many.image == one.image) << c.threads << " " << c.imageBudget;
    }
    // The first row draws, so its write is the first to fail.
    std::string firstRow;
    for (int j = 0; j < g.passColumnCount; ++j) {
        firstRow += "..." + std::to_string(j);
    }
    for (int threads : {1, 3}) {
        Run failed = run(threads, false);
        EXPECT_EQ(failed.result, PassesResult::WriteFailed);
        EXPECT_EQ(failed.out.substr(failed.out.find("...0")), firstRow + "\n") << threads;
    }
}

// Strips of pass rows within a budget that holds one of them (a budget of one byte) or
// two: the threads then draw the passes of the same row, and hand over the rows one
// thread draws, in order and in any order.
TEST_F(PassStreaming, FewerStripsThanThreadsWriteWhatOneThreadWrites) {
    Renderer r;
    Measure(r);
    const PassGeometry g = ComputeGeometry(nConfig::width, nConfig::height, 0);
    ASSERT_GE(g.passRowCount, 3);
    const PassReport quiet{false, nullptr};
    const uint64_t strip = StripPitch(g) * static_cast<uint64_t>(g.step);
    RowsKept one;
    ASSERT_EQ(Passes(r, g, one, 1, quiet), PassesResult::Written);
    const std::vector<uint8_t> bmp = PassesBmp(r, g, 1, PASS_STRIP_BUDGET);
    const struct {
        int threads;
        uint64_t stripBudget;
    } cases[] = {{2, 1}, {3, 1}, {3, 2 * strip}};
    for (const auto& c : cases) {
        RowsKept rows;
        EXPECT_EQ(Passes(r, g, rows, c.threads, quiet, ImageStore::kDefaultBudget,
                         PassRowSelection(), c.stripBudget),
                  PassesResult::Written);
        EXPECT_TRUE(rows.kept == one.kept) << c.threads << " " << c.stripBudget;
        EXPECT_TRUE(PassesBmp(r, g, c.threads, c.stripBudget) == bmp)
            << c.threads << " " << c.stripBudget;
    }
}

// A selection of pass rows draws those rows only: the rows handed over in order are the
// whole image's rows of those pass rows, a sink that takes rows in any order holds the
// whole image's bytes there and zeros elsewhere, and the counters count their passes.
TEST_F(PassStreaming, SelectedPassRowsAreTheWholeImagesRows) {
    Renderer r;
    const PassGeometry g = Measured(r);
    ASSERT_GE(g.passRowCount, 3);
    const PassReport quiet{false, nullptr};
    RowsKept whole;
    ASSERT_EQ(Passes(r, g, whole, 1, quiet), PassesResult::Written);
    BmpSink wholeBmp(work / "whole.bmp");
    ASSERT_TRUE(wholeBmp.Begin(g.width, g.height));
    ASSERT_EQ(Passes(r, g, wholeBmp, 2, quiet), PassesResult::Written);
    ASSERT_TRUE(wholeBmp.Finish());
    const std::vector<uint8_t> bmp = ReadAll(work / "whole.bmp");
    const struct {
        std::vector<char> rows;
        int threads;
    } cases[] = {{{0, 1, 0, 1, 0, 1}, 1}, {{1, 0, 1}, 2}, {{0, 0, 1}, 3}, {{0}, 2}};
    for (const auto& c : cases) {
        PassRowSelection selection{c.rows};
        RowsKept part;
        testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        ASSERT_EQ(
            Passes(r, g, part, c.threads, PassReport(), ImageStore::kDefaultBudget, selection),
            PassesResult::Written);
        const std::string out = testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        std::vector<uint8_t> expected;
        std::vector<uint8_t> expectedBmp = bmp;
        const size_t pitch = StripPitch(g);
        for (int i = 0; i < g.passRowCount; ++i) {
            const auto from = whole.kept.begin() + static_cast<long>(pitch * i * g.step);
            if (selection.Selects(i)) {
                expected.insert(expected.end(), from, from + pitch * PassHeight(g, i));
                continue;
            }
            for (int row = 0; row < PassHeight(g, i); ++row) {
                std::fill_n(expectedBmp.begin() + static_cast<long>(RowOffset(g, i, row, 0)), pitch,
                            0);
            }
        }
        EXPECT_TRUE(part.kept == expected) << c.threads;
        const int passes = static_cast<int>(selection.Of(g).size()) * g.passColumnCount;
        EXPECT_NE(out.find("Rendering " + std::to_string(passes) + " blocks "), std::string::npos)
            << out;
        const std::string last = passes > 0 ? "..." + std::to_string(passes - 1) : "blocks ";
        EXPECT_NE(out.find(last + "...done"), std::string::npos) << out;
        BmpSink partBmp(work / "part.bmp");
        ASSERT_TRUE(partBmp.Begin(g.width, g.height));
        ASSERT_EQ(Passes(r, g, partBmp, c.threads, quiet, ImageStore::kDefaultBudget, selection),
                  PassesResult::Written);
        ASSERT_TRUE(partBmp.Finish());
        EXPECT_TRUE(ReadAll(work / "part.bmp") == expectedBmp) << c.threads;
    }
}

// Measuring shared out among threads gives the size, the blocks kept and the image of
// measuring on one thread, whether few or none of the measured blocks are kept.
TEST_F(PassStreaming, MeasuringOnThreadsMeasuresWhatOneThreadMeasures) {
    struct Measured {
        int width, height;
        std::vector<std::pair<int, int>> kept;  // the blocks in the buffer
        std::vector<uint8_t> image;
    };
    auto measure = [&](size_t keep, int threads) {
        Renderer r;
        r.SetView(pGame.View());
        r.SetStreaming(true, keep);
        pMapbuffer->Clear();
        r.RecalcHeight(false, threads);
        Measured m{nConfig::width, nConfig::height, {}, {}};
        for (int bx = nConfig::minblockx; bx <= nConfig::maxblockx; ++bx) {
            for (int by = nConfig::minblocky; by <= nConfig::maxblocky; ++by) {
                if (pMapbuffer->Get(bx, by)) {
                    m.kept.push_back({bx, by});
                }
            }
        }
        const PassGeometry g = ComputeGeometry(m.width, m.height, 2);
        std::filesystem::path path = work / "measured.bmp";
        BmpSink file(path.string());
        EXPECT_TRUE(file.Begin(g.width, g.height));
        EXPECT_EQ(Passes(r, g, file, 1, PassReport{false, nullptr}), PassesResult::Written);
        EXPECT_TRUE(file.Finish());
        m.image = ReadAll(path);
        return m;
    };
    for (size_t keep : {size_t{0}, size_t{7}}) {
        const Measured one = measure(keep, 1);
        ASSERT_EQ(one.kept.size(), keep);
        const int high = nConfig::maxblocky - nConfig::minblocky + 1;
        for (size_t i = 0; i < keep; ++i) {  // the first blocks of the range, bx-major
            EXPECT_EQ(one.kept[i], std::make_pair(nConfig::minblockx + static_cast<int>(i) / high,
                                                  nConfig::minblocky + static_cast<int>(i) % high));
        }
        for (int threads : {2, 3}) {
            const Measured many = measure(keep, threads);
            EXPECT_EQ(many.width, one.width) << keep << " " << threads;
            EXPECT_EQ(many.height, one.height) << keep << " " << threads;
            EXPECT_EQ(many.kept, one.kept) << keep << " " << threads;
            EXPECT_TRUE(many.image == one.image) << keep << " " << threads;
        }
    }
}

// Rows handed to the BMP in groups of any size land where each row would be written by
// itself: bottom-up, blue-green-red, padding zero. Rows of 100,001 pixels fill the sink's
// 1 MiB buffer with three: their groups are written in several pieces.
TEST(BmpSink, RowGroupsLandWhereEachRowBelongs) {
    TempDir dir;
    struct Case {
        int w, h;
        std::vector<int> groups;
    } const cases[] = {{5, 7, {3, 4}},    {6, 9, {1, 8}},      {3, 4, {4}},
                       {2, 6, {2, 0, 4}}, {100001, 8, {7, 1}}, {100001, 9, {3, 6}}};
    for (const Case& c : cases) {
        std::vector<uint8_t> image(3 * static_cast<size_t>(c.w) * c.h);
        for (size_t k = 0; k < image.size(); ++k) {
            image[k] = static_cast<uint8_t>(k * 13 + 1);
        }
        BmpSink sink(dir / "out.bmp");
        ASSERT_TRUE(sink.Begin(c.w, c.h));
        int row = 0;
        for (int count : c.groups) {
            ASSERT_TRUE(sink.Rows(image.data() + 3 * static_cast<size_t>(c.w) * row, 3 * c.w, count,
                                  false));
            row += count;
        }
        ASSERT_TRUE(sink.Finish());
        PassGeometry g = ComputeGeometry(c.w, c.h, 0);
        std::vector<uint8_t> bmp = ReadAll(dir / "out.bmp");
        ASSERT_EQ(bmp.size(), BMP_HEADER_SIZE + g.dataSize);
        for (int y = 0; y < c.h; ++y) {
            const uint8_t* in = &bmp[RowOffset(g, 0, y, 0)];
            std::vector<uint8_t> bgr(3 * static_cast<size_t>(c.w));
            RgbToBgr(image.data() + 3 * static_cast<size_t>(c.w) * y, c.w, bgr.data());
            EXPECT_TRUE(std::equal(bgr.begin(), bgr.end(), in)) << c.w << "x" << c.h << " " << y;
            EXPECT_TRUE(
                std::all_of(in + bgr.size(), in + g.stride, [](uint8_t b) { return b == 0; }));
        }
    }
}

// A pass's pixels go into the strip of its pass row at its columns, top row first;
// clearing a pass zeros only its own columns.
TEST(PassStrip, PutAndClearTouchOnlyTheirColumns) {
    PassGeometry g = ComputeGeometry(2048 + 10, 2, 0);  // three pass columns, 2 rows
    std::vector<uint8_t> strip(StripPitch(g) * PassHeight(g, 0), 0xEE);
    std::vector<uint8_t> pixels(3 * 1024 * 2);
    for (size_t k = 0; k < pixels.size(); ++k) {
        pixels[k] = static_cast<uint8_t>(k * 7);
    }
    PutPassInStrip(g, 0, 2, pixels.data(), 3 * 1024, strip.data());
    size_t at = 3 * 2048;
    EXPECT_EQ(strip[at], pixels[0]);
    EXPECT_EQ(strip[at + 2], pixels[2]);
    EXPECT_EQ(strip[StripPitch(g) + at], pixels[3 * 1024]);
    EXPECT_EQ(strip[at - 1], 0xEE);
    EXPECT_EQ(strip[StripPitch(g) + at - 1], 0xEE);
    ClearPassInStrip(g, 0, 2, strip.data());
    EXPECT_EQ(strip[at], 0);
    EXPECT_EQ(strip[StripPitch(g) + at + 29], 0);
    EXPECT_EQ(strip[at - 1], 0xEE);
}

}  // namespace

namespace {

// Finished evenly lit cells are kept by texture id; a texture loaded afterwards (another
// world, or one evicted and read again: the caller's count of loads has changed) must not
// be drawn from cells of the old one.
TEST(StretchedCellPainter, CellsOfATextureLoadedAgainAreMadeAgain) {
    CalcBilinearTable();
    SDL_Surface* target =
        SDL_CreateRGBSurface(SDL_SWSURFACE, 64, 64, 24, 0x0000FF, 0x00FF00, 0xFF0000, 0);
    StretchedCellPainter painter;
    StretchMapCache maps;
    const int lights[4] = {0, 0, 0, 0};
    unsigned long loads = 0;
    for (uint32_t colour : {0xFF0000C8u, 0xFFC80000u}) {  // red, then blue, both opaque
        std::vector<uint32_t> pixels(64 * 64, colour);
        Texture texture;
        ASSERT_TRUE(texture.LoadFromData(pixels.data(), 64, 64, 32));
        const StretchMap& map = maps.Get(-22, 22, 0, 64, 64);
        painter.Draw(map, -22, 22, 0, 7, ++loads, TexelSource(texture.surface), lights, target, 0,
                     0);
        const uint8_t* centre =
            static_cast<const uint8_t*>(target->pixels) + 22 * target->pitch + 3 * 22;
        EXPECT_EQ(centre[0], colour & 0xFF);
        EXPECT_EQ(centre[2], (colour >> 16) & 0xFF);
    }
    EXPECT_EQ(painter.CachedCells(), 1u);
    SDL_FreeSurface(target);
}

// Ctrl-C or a termination request, once the handlers are installed, only records the
// signal (SDL would turn it into a quit event nobody reads); the passes then
// stop before drawing another pass and no counter of an unfinished row is printed.
TEST_F(PassStreaming, AStopSignalEndsThePasses) {
    Renderer r;
    const PassGeometry g = Measured(r);
    BmpSink file(work / "out.bmp");
    ASSERT_TRUE(file.Begin(g.width, g.height));
    platform::InstallStopHandlers();
    for (int signal : {SIGINT, SIGTERM}) {
        raise(signal);
        EXPECT_EQ(platform::StopSignal(), signal);
        testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        EXPECT_EQ(Passes(r, g, file, 2), PassesResult::Interrupted);
        std::string out = testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        EXPECT_EQ(out.substr(out.find("blocks ")), "blocks \n") << out;
        platform::ClearStopSignal();
    }
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    ASSERT_TRUE(file.Finish());  // gives the file its name
    std::vector<uint8_t> image = ReadAll(work / "out.bmp");
    EXPECT_TRUE(std::all_of(image.begin() + BMP_HEADER_SIZE, image.end(),
                            [](uint8_t b) { return b == 0; }));
}

}  // namespace

namespace {

// VARNEL_THREADS sets the number of drawing threads; anything else is refused with a
// warning and the default stands.
TEST(PassThreads, ValidCountsAreTakenOthersWarn) {
    const int fallback = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 2);
    struct Case {
        const char* value;
        int threads;  // 0: the default
    } const cases[] = {{"1", 1},  {"3", 3},   {"16", 16}, {"0", 0}, {"17", 0},
                       {"-2", 0}, {"two", 0}, {"2x", 0},  {"", 0}};
    for (const Case& c : cases) {
        CapturedLog log;
        setenv("VARNEL_THREADS", c.value, 1);
        EXPECT_EQ(PassThreads(), c.threads ? c.threads : fallback) << c.value;
        std::string warning = "): VARNEL_THREADS " + std::string(c.value) +
                              " is not a number of 1..16; using " + std::to_string(fallback) + "\n";
        EXPECT_EQ(log.Text().find(warning) != std::string::npos, c.threads == 0) << c.value;
    }
    unsetenv("VARNEL_THREADS");
    EXPECT_EQ(PassThreads(), fallback);
}

}  // namespace
