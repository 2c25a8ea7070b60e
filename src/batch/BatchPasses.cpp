#include "batch/BatchPasses.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/Config.h"
#include "base/Debug.h"
#include "loaders/ArtLoader.h"
#include "loaders/GroundTextureLoader.h"
#include "loaders/Texture.h"
#include "output/MarkerDrawing.h"
#include "platform/LargePages.h"
#include "platform/Signals.h"
#include "renderer/draw/Renderer.h"
#include "renderer/screen/SDLScreen.h"
#include "renderer/world/DrawContext.h"
#include "renderer/world/ImageStore.h"
#include "renderer/world/MapBuffer.h"
#include "renderer/world/TextureBuffer.h"

namespace {

const int DEFAULT_MAX_THREADS = 2;

// Sets every pixel of the surface's clip rectangle to 0. A whole surface that needs no
// lock is cleared with one memset: SDL fills 24-bit surfaces pixel by pixel, which costs
// about twenty times as much, once per pass.
void ClearSurface(SDL_Surface* s) {
    const SDL_Rect& c = s->clip_rect;
    if (!SDL_MUSTLOCK(s) && c.x == 0 && c.y == 0 && c.w == s->w && c.h == s->h) {
        memset(s->pixels, 0, static_cast<size_t>(s->pitch) * static_cast<size_t>(s->h));
    } else {
        SDL_FillRect(s, nullptr, 0);
    }
}

// The buffers of one drawing thread's reductions, kept from pass to pass.
struct ReductionBuffers {
    std::vector<uint8_t> reduced;
    std::vector<uint8_t> scratch;
};

// Reduces a drawn pass into its place in the strip of its pass row.
void PlacePass(const PassGeometry& g, int i, int j, const SDL_Surface* surface, uint8_t* strip,
               ReductionBuffers& buffers) {
    const uint8_t* pixels = static_cast<const uint8_t*>(surface->pixels);
    int pitch = surface->pitch;
    if (g.detail > 0) {
        ReduceImageInto(pixels, pitch, surface->w, surface->h, g.detail, buffers.reduced,
                        buffers.scratch);
        pixels = buffers.reduced.data();
        pitch = 3 * (PASS_SIZE / g.factor);
    }
    PutPassInStrip(g, i, j, pixels, pitch, strip);
}

// The finished rows of one pass row, top to bottom, RGB. A pass that drew nothing only
// clears what an earlier pass row left in its columns, so a strip none of whose passes
// drew is all zeros. The passes of a row may be drawn by different threads: each writes
// only its own columns and its own byte of `dirty`.
struct PassStrip {
    PageBuffer bytes;
    std::vector<uint8_t> dirty;  // per pass column: whether its columns hold a drawing
    int rows = -1;

    void Start(const PassGeometry& g, int i) {
        if (PassHeight(g, i) != rows) {
            rows = PassHeight(g, i);
            bool zeros = bytes.Reserve(StripPitch(g) * static_cast<uint64_t>(rows));
            // Reused bytes are not cleared here: every pass of the row either overwrites its
            // columns or, when marked dirty, clears them.
            dirty.assign(static_cast<size_t>(g.passColumnCount), zeros ? 0 : 1);
        }
    }
    // Whether any pass of the finished row drew.
    bool Drew() const { return std::find(dirty.begin(), dirty.end(), 1) != dirty.end(); }
};

// Failed: the row could not be written, or is lost after another of its passes failed.
enum class RowState { Pending, Drawn, Failed, NoMemory, Interrupted };

const auto STOP_POLL = std::chrono::milliseconds(50);

bool StopRequested() {
    return platform::StopSignal() != 0;
}

// What the drawing threads and the calling thread share: the rows still to draw, the
// strips to draw them into and the state of each row. A thread takes a strip before it
// claims a row, so the lowest row not yet handed over always has a strip and progresses.
// The thread that claims a row draws its passes left to right; a thread that finds no row
// left to claim helps with the passes of rows still being drawn, so that the last rows do
// not keep one thread busy while the others wait.
class PassRows {
public:
    // `anyOrder`: the sink, when it takes rows in any order from the drawing threads (the
    // thread that finishes a row then writes it and its strip is free again at once);
    // null when the calling thread hands the rows over in order.
    // `overlay`, when not null, is drawn over each row once all its passes are in its strip.
    // `order`: the pass rows to draw, in order.
    PassRows(const PassGeometry& geometry, const Renderer* r, int strips, ImageSink* rowsAt,
             const MarkerOverlay* overlay, std::vector<int> order)
        : g(geometry),
          renderer(r),
          anyOrder(rowsAt),
          markers(overlay),
          rowOrder(std::move(order)),
          passes(new RowPasses[static_cast<size_t>(std::max(g.passRowCount, 0))]),
          state(static_cast<size_t>(g.passRowCount)),
          finished(state.size()) {
        for (int k = 0; k < strips; ++k) {
            pool.emplace_back(new PassStrip());
            free.push_back(pool.back().get());
        }
    }

    // A strip to draw into; null when the run is stopping or, with fewer strips than the
    // threads want, while no strip is free and an open row has passes to help with.
    PassStrip* TakeStrip() {
        std::unique_lock<std::mutex> lock(mutex);
        while (free.empty()) {
            if (stopping || StopRequested() || (fewerStrips && RowToHelp() >= 0)) {
                return nullptr;
            }
            changed.wait_for(lock, STOP_POLL);
        }
        PassStrip* strip = free.back();
        free.pop_back();
        return strip;
    }
    void GiveBack(PassStrip* strip) {
        if (strip) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                free.push_back(strip);
            }
            changed.notify_all();
        }
    }
    // The next row to draw, or -1 when there is none or the run is stopping.
    int Claim() {
        if (stopping || StopRequested()) {
            return -1;
        }
        size_t k = static_cast<size_t>(nextRow++);
        return k < rowOrder.size() ? rowOrder[k] : -1;
    }
    void Finish(int i, RowState done, PassStrip* strip) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            state[static_cast<size_t>(i)] = done;
            finished[static_cast<size_t>(i)] = strip;
        }
        changed.notify_all();
    }
    // The state of row i once it is finished, with its strip, which the caller gives back;
    // Interrupted as soon as a stop signal came. The progress observer hears of the passes
    // drawn meanwhile.
    RowState WaitFor(int i, PassStrip** strip, PassProgress* progress) {
        std::unique_lock<std::mutex> lock(mutex);
        while (state[static_cast<size_t>(i)] == RowState::Pending) {
            if (StopRequested()) {
                return RowState::Interrupted;
            }
            changed.wait_for(lock, STOP_POLL);
            if (progress) {
                lock.unlock();
                progress->Update(drawn);
                lock.lock();
            }
        }
        *strip = finished[static_cast<size_t>(i)];
        return state[static_cast<size_t>(i)];
    }
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        changed.notify_all();
    }
    void PassDrawn() { ++drawn; }
    int Drawn() const { return drawn; }

    // Whether rows are left to claim.
    bool RowsLeft() const { return nextRow.load() < RowCount() && !stopping && !StopRequested(); }
    // Row i, claimed and its strip started, is open: any thread may claim its passes.
    void Open(int i, PassStrip* strip) {
        if (g.passColumnCount <= 0) {
            Finish(i, RowState::Drawn, strip);  // a row without passes is done at once
            return;
        }
        RowPasses& r = passes[static_cast<size_t>(i)];
        r.left.store(g.passColumnCount);
        {
            std::lock_guard<std::mutex> lock(mutex);  // seen by a thread waiting for a strip
            r.strip.store(strip, std::memory_order_release);
        }
        changed.notify_all();
    }
    // The lowest open row with a pass nobody has claimed yet; -1 when there is none.
    int RowToHelp() const {
        int claimed = std::min(nextRow.load(), RowCount());
        for (int k = 0; k < claimed && !stopping; ++k) {
            const int i = rowOrder[static_cast<size_t>(k)];
            const RowPasses& r = passes[static_cast<size_t>(i)];
            if (r.strip.load(std::memory_order_acquire) && r.next.load() < g.passColumnCount) {
                return i;
            }
        }
        return -1;
    }
    // The next pass column of open row i to draw; -1 when all are claimed.
    int ClaimPass(int i) {
        int j = passes[static_cast<size_t>(i)].next.fetch_add(1);
        return j < g.passColumnCount ? j : -1;
    }
    PassStrip* StripOf(int i) const {
        return passes[static_cast<size_t>(i)].strip.load(std::memory_order_acquire);
    }
    // Whether a pass of row i failed or was interrupted: its other passes need no drawing.
    bool RowFailing(int i) const { return passes[static_cast<size_t>(i)].outcome.load() != 0; }
    // A pass of open row i is over; the last one to end finishes the row, failed or
    // interrupted when any of its passes was. `buffer` is the calling thread's, for a sink
    // that takes rows in any order.
    void PassDone(int i, RowState done, std::vector<uint8_t>* buffer) {
        RowPasses& r = passes[static_cast<size_t>(i)];
        if (done != RowState::Drawn) {
            int none = 0;
            r.outcome.compare_exchange_strong(none, static_cast<int>(done));
        }
        if (r.left.fetch_sub(1, std::memory_order_acq_rel) != 1) {
            return;
        }
        int outcome = r.outcome.load();
        RowState ending = outcome ? static_cast<RowState>(outcome) : RowState::Drawn;
        PassStrip* strip = r.strip.load();
        if (ending == RowState::Drawn && markers && !DrawMarkers(i, *strip)) {
            ending = RowState::NoMemory;
        }
        if (anyOrder) {
            if (ending == RowState::Drawn && !WriteRow(i, *strip, buffer)) {
                ending = RowState::Failed;
            }
            GiveBack(strip);
            strip = nullptr;
        }
        Finish(i, ending, strip);
    }

    const PassGeometry& g;
    const Renderer* const renderer;
    ImageSink* const anyOrder;
    const MarkerOverlay* const markers;
    const std::vector<int> rowOrder;  // the rows drawn, in order
    // Fewer strips than the threads want (the strips' budget): a thread that finds no
    // strip free helps with an open row; with enough strips it waits, to draw rows of its
    // own, which keeps the blocks of a row in one thread's context.
    bool fewerStrips = false;

private:
    int RowCount() const { return static_cast<int>(rowOrder.size()); }

    // The markers over finished row i; the pass columns they drew on are marked as drawn,
    // so that the strip's next row clears them.
    bool DrawMarkers(int i, PassStrip& strip) {
        try {
            MarkerOverlay::Columns columns =
                markers->Draw(i * g.step, strip.rows, strip.bytes.data(), StripPitch(g));
            for (int j = columns.first / g.step; columns.last >= 0 && j <= columns.last / g.step;
                 ++j) {
                strip.dirty[static_cast<size_t>(j)] = 1;
            }
            return true;
        } catch (const std::bad_alloc&) {
            VLOG("Out of Memory while drawing the markers of a pass row", LEVEL_ERROR);
            return false;
        }
    }

    bool WriteRow(int i, const PassStrip& strip, std::vector<uint8_t>* buffer) {
        try {
            return anyOrder->RowsAt(i * g.step, strip.bytes.data(), StripPitch(g), strip.rows,
                                    !strip.Drew(), buffer);
        } catch (const std::bad_alloc&) {
            VLOG("Out of Memory while writing a pass row", LEVEL_ERROR);
            return false;
        }
    }

    // How far the passes of one claimed row have come.
    struct RowPasses {
        std::atomic<PassStrip*> strip{nullptr};  // set when the row opens
        std::atomic<int> next{0};                // the next pass column to claim
        std::atomic<int> left{0};                // passes not yet over
        std::atomic<int> outcome{0};             // 0, or the RowState of a pass that failed
    };

    std::unique_ptr<RowPasses[]> passes;
    std::atomic<int> nextRow{0};
    std::atomic<bool> stopping{false};
    std::atomic<int> drawn{0};
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<RowState> state;
    std::vector<PassStrip*> finished;
    std::vector<std::unique_ptr<PassStrip>> pool;
    std::vector<PassStrip*> free;
};

// One drawing thread's own surface and drawing context, and its place among the readers
// of the run's images. What a drawing thread writes is all its own: the surface, the strip,
// and the blocks, images and caches of its context, whose images come from the run's
// store. The renderer, the store and the file readers are shared.
class PassWorker {
public:
    PassWorker(PassRows& shared, SDL_Surface* target, DrawContext& drawContext, int readerIndex)
        : rows(shared), g(shared.g), surface(target), context(drawContext), reader(readerIndex) {}

    void Run() {
        while (Step()) {
        }
    }

    // Draws the next row, or helps with the passes of a row another thread is drawing;
    // false when there is nothing left or the run is stopping. Also runs on the calling
    // thread, one row at a time, when no thread could be started.
    bool Step() {
        if (rows.RowsLeft()) {
            PassStrip* taken = rows.TakeStrip();
            int i = taken ? rows.Claim() : -1;
            if (i >= 0) {
                BetweenRowBoundaries([&] { DrawRow(i, taken); });
                return true;
            }
            rows.GiveBack(taken);
        }
        int i = rows.RowToHelp();
        if (i < 0) {
            return rows.RowsLeft();  // rows wait for a strip: try again
        }
        BetweenRowBoundaries([&] { DrawPasses(i); });
        return true;
    }

private:
    // Runs `draw` between two row boundaries of the store: before and after, the thread
    // holds no image, and the store may let go of what it drew with.
    template <class Draw>
    void BetweenRowBoundaries(Draw draw) {
        ImageStore* store = context.Store();
        if (store) {
            store->RowBoundary(reader);
        }
        draw();
        if (store) {
            store->RowBoundary(reader, true);
        }
    }

    // Starts claimed row i in `strip` and draws its passes while other threads may help.
    void DrawRow(int i, PassStrip* strip) {
        try {
            strip->Start(g, i);
        } catch (const std::bad_alloc&) {
            VLOG("Out of Memory while drawing a pass row", LEVEL_ERROR);
            rows.Finish(i, RowState::NoMemory, strip);
            return;
        }
        rows.Open(i, strip);
        if (rows.StripOf(i)) {
            DrawPasses(i);
        }
    }

    // Draws the passes of open row i that nobody has claimed yet.
    void DrawPasses(int i) {
        if (rows.renderer && rows.renderer->Streaming()) {
            rows.renderer->ReleaseAbove(context, -PASS_SIZE * i);
        }
        PassStrip& strip = *rows.StripOf(i);
        for (int j = rows.ClaimPass(i); j >= 0; j = rows.ClaimPass(i)) {
            RowState done = DrawPassOrFail(i, j, strip);
            if (done == RowState::Drawn) {
                rows.PassDrawn();
            }
            rows.PassDone(i, done, &rowBuffer);
        }
    }

    RowState DrawPassOrFail(int i, int j, PassStrip& strip) {
        if (StopRequested()) {
            return RowState::Interrupted;
        }
        if (rows.RowFailing(i)) {
            return RowState::Failed;  // the row is lost already
        }
        try {
            RenderPass(i, j, strip);
            return RowState::Drawn;
        } catch (const std::bad_alloc&) {
            VLOG("Out of Memory while drawing a pass row", LEVEL_ERROR);
            return RowState::NoMemory;
        }
    }

    // Draws pass (i, j) into its columns of the strip. A pass that drew nothing leaves the
    // surface black, which then needs no clearing.
    void RenderPass(int i, int j, PassStrip& strip) {
        if (!surfaceBlack) {
            ClearSurface(surface);
        }
        bool drew = rows.renderer && Draw(-PASS_SIZE * j, -PASS_SIZE * i) != 0;
        surfaceBlack = !drew;
        uint8_t& dirty = strip.dirty[static_cast<size_t>(j)];
        if (drew) {
            PlacePass(g, i, j, surface, strip.bytes.data(), reduction);
        } else if (dirty) {
            ClearPassInStrip(g, i, j, strip.bytes.data());
        }
        dirty = drew ? 1 : 0;
    }

    // The blocks drawn; -1 when they were not counted (the only thread draws every block).
    int Draw(int dx, int dy) {
        const Renderer* renderer = rows.renderer;
        if (renderer->Streaming()) {
            return renderer->DrawPass(context, surface, dx, dy);
        }
        renderer->DrawAll(context, surface, dx, dy);
        return -1;
    }

    PassRows& rows;
    const PassGeometry& g;
    SDL_Surface* surface;
    DrawContext& context;
    const int reader;
    ReductionBuffers reduction;
    bool surfaceBlack = false;
    std::vector<uint8_t> rowBuffer;  // for writing the rows it finishes
};

// The drawing state of the threads after the first, which uses the caller's own.
struct OwnedState {
    std::unique_ptr<DrawContext> context;
    PageBuffer pixels;  // the surface's: large pages, not touched until the thread draws
    SDL_Surface* surface = nullptr;

    ~OwnedState() { SDL_FreeSurface(surface); }

    // A surface like `like` and a context like `first`: images from the same store, land
    // cells stretched alike.
    bool Create(const SDL_Surface* like, const DrawContext& first) {
        const SDL_PixelFormat* f = like->format;
        try {
            pixels.Reserve(static_cast<size_t>(like->pitch) * static_cast<size_t>(like->h));
        } catch (const std::bad_alloc&) {
            return false;
        }
        surface = SDL_CreateRGBSurfaceFrom(pixels.data(), like->w, like->h, f->BitsPerPixel,
                                           like->pitch, f->Rmask, f->Gmask, f->Bmask, f->Amask);
        context.reset(new (std::nothrow)
                          DrawContext(first.Store(), first.blocks.GetLandTextures()));
        return surface && context;
    }
};

// Starts the workers; the first draws on `surface` with the caller's context `first`, the
// others on surfaces and contexts of their own like those. Workers that cannot get their
// state or thread are left out; when no thread starts at all, the caller runs the first
// worker itself, row by row.
void StartWorkers(PassRows& rows, int count, SDL_Surface* surface, DrawContext& first,
                  std::vector<std::unique_ptr<OwnedState>>& owned,
                  std::vector<std::unique_ptr<PassWorker>>& workers,
                  std::vector<std::thread>& threads) {
    workers.emplace_back(new PassWorker(rows, surface, first, 0));
    for (int k = 1; k < count; ++k) {
        std::unique_ptr<OwnedState> state(new OwnedState());
        if (!state->Create(surface, first)) {
            VLOG("Out of Memory for another drawing thread", LEVEL_WARNING);
            break;
        }
        workers.emplace_back(new PassWorker(rows, state->surface, *state->context, k));
        owned.push_back(std::move(state));
    }
    for (std::unique_ptr<PassWorker>& worker : workers) {
        try {
            threads.emplace_back([&worker] { worker->Run(); });
        } catch (const std::system_error&) {
            break;
        }
    }
}

// The strips that fit `budget` bytes, `wanted` at most and one at least.
int StripCount(const PassGeometry& g, int wanted, uint64_t budget) {
    uint64_t bytes = StripPitch(g) * static_cast<uint64_t>(std::max(g.step, 1));
    uint64_t fitting = std::max<uint64_t>(budget / std::max<uint64_t>(bytes, 1), 1);
    return static_cast<int>(std::min<uint64_t>(fitting, static_cast<uint64_t>(wanted)));
}

// Gives the rows of a finished strip to the sink; false when it could not take them.
bool HandOver(const PassGeometry& g, const PassStrip& strip, ImageSink& sink) {
    try {
        return sink.Rows(strip.bytes.data(), StripPitch(g), strip.rows, !strip.Drew());
    } catch (const std::bad_alloc&) {
        VLOG("Out of Memory while writing a pass row", LEVEL_ERROR);
        return false;
    }
}

}  // namespace

int PassThreads() {
    int cores = static_cast<int>(std::thread::hardware_concurrency());
    int threads = std::clamp(cores, 1, DEFAULT_MAX_THREADS);
    const char* value = getenv("VARNEL_THREADS");
    if (!value) {
        return threads;
    }
    char* end = nullptr;
    long wanted = strtol(value, &end, 10);
    if (end != value && *end == '\0' && wanted >= 1 && wanted <= MAX_PASS_THREADS) {
        return static_cast<int>(wanted);
    }
    std::string message = std::string("VARNEL_THREADS ") + value + " is not a number of 1.." +
                          std::to_string(MAX_PASS_THREADS) + "; using " + std::to_string(threads);
    VLOG(message.c_str(), LEVEL_WARNING);
    return threads;
}

void PrintPassesStart(const PassGeometry& g) {
    printf("Rendering Area (%i/%i) to (%i/%i)\n", nConfig::minx, nConfig::miny, nConfig::maxx,
           nConfig::maxy);
    printf("Rendering %i blocks ", g.passColumnCount * g.passRowCount);
    fflush(stdout);
}

uint64_t StripPitch(const PassGeometry& g) {
    return 3 * static_cast<uint64_t>(g.width);
}

PassGeometry CountedGeometry(const PassGeometry& g, const PassRowSelection& selection) {
    if (selection.rows.empty() || g.passRowCount <= 0) {
        return g;
    }
    PassGeometry part = g;
    part.passRowCount = static_cast<int>(selection.Of(g).size());
    part.fullHeight = static_cast<int>(int64_t{g.fullHeight} * part.passRowCount / g.passRowCount);
    return part;
}

PassesResult RenderPasses(const PassGeometry& g, const Renderer* renderer, ImageSink& sink,
                          int threads, const PassReport& report, DrawContext& first,
                          SDL_Surface* surface, const MarkerOverlay* markers,
                          const PassRowSelection& selection, uint64_t stripBudget) {
    const bool print = report.printLines;
    const PassGeometry counted = CountedGeometry(g, selection);
    if (print) {
        PrintPassesStart(counted);
    }
    if (!renderer || !renderer->Streaming()) {
        threads = 1;
    }
    threads = std::max(1, threads);
    if (report.progress) {
        report.progress->Begin(counted);
    }
    // Rows handed over by this thread need one strip more than threads: a thread can draw
    // on while its last row is handed over.
    ImageSink* anyOrder = sink.TakesRowsInAnyOrder() ? &sink : nullptr;
    const std::vector<int> order = selection.Of(g);
    const int wanted = anyOrder ? threads : threads + 1;
    const int strips = StripCount(g, wanted, stripBudget);
    PassRows rows(g, renderer, strips, anyOrder, markers, order);
    rows.fewerStrips = strips < wanted;
    std::vector<std::unique_ptr<OwnedState>> owned;
    std::vector<std::unique_ptr<PassWorker>> workers;
    std::vector<std::thread> running;
    StartWorkers(rows, threads, surface, first, owned, workers, running);
    int pass = 0;
    RowState row = RowState::Drawn;
    for (size_t k = 0; k < order.size() && row == RowState::Drawn; ++k) {
        const int i = order[k];
        if (running.empty()) {
            workers.front()->Step();
        }
        PassStrip* strip = nullptr;
        row = rows.WaitFor(i, &strip, report.progress);
        if (row == RowState::Drawn && !anyOrder && !HandOver(g, *strip, sink)) {
            row = RowState::Failed;
        }
        rows.GiveBack(strip);
        // The counters of an interrupted row are not printed: its passes were not all drawn.
        for (int j = 0; j < g.passColumnCount && row != RowState::Interrupted && print; ++j) {
            printf("...%i", pass++);
        }
        fflush(stdout);
        if (report.progress) {
            report.progress->Update(rows.Drawn());
        }
    }
    rows.Stop();
    for (std::thread& t : running) {
        t.join();
    }
    if (report.progress) {
        report.progress->End();
    }
    if (print) {
        printf(row == RowState::Drawn ? "...done\n" : "\n");
    }
    switch (row) {
        case RowState::Drawn:
            return PassesResult::Written;
        case RowState::Interrupted:
            return PassesResult::Interrupted;
        case RowState::NoMemory:
            return PassesResult::NoMemory;
        default:
            return PassesResult::WriteFailed;
    }
}
