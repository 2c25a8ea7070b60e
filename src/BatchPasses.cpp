#include "BatchPasses.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "Config.h"
#include "Debug.h"
#include "loaders/ArtLoader.h"
#include "loaders/GroundTextureLoader.h"
#include "platform/LargePages.h"
#include "platform/Signals.h"
#include "renderer/ImageStore.h"
#include "renderer/MapBuffer.h"
#include "renderer/Renderer.h"
#include "renderer/SDLScreen.h"
#include "renderer/TextureBuffer.h"

namespace {

const int MAX_THREADS = 16;
const int DEFAULT_MAX_THREADS = 2;

// Reduces a drawn pass into its place in the strip of its pass row.
void PlacePass(const PassGeometry& g, int i, int j, const SDL_Surface* surface, uint8_t* strip) {
    const uint8_t* pixels = static_cast<const uint8_t*>(surface->pixels);
    int pitch = surface->pitch;
    std::vector<uint8_t> reduced;
    if (g.detail > 0) {
        reduced = ReduceImage(pixels, pitch, surface->w, surface->h, g.detail);
        pixels = reduced.data();
        pitch = 3 * (PASS_SIZE / g.factor);
    }
    PutPassInStrip(g, i, j, pixels, pitch, strip);
}

// The rows of one pass row, gathered in file order for one write. The padding at the end
// of each row stays zero; a pass that drew nothing only clears what an earlier pass row
// left in its columns.
struct PassStrip {
    std::vector<uint8_t, LargePageAllocator<uint8_t>> bytes;
    std::vector<bool> dirty;  // per pass column
    int rows = -1;

    void Start(const PassGeometry& g, int i) {
        if (PassHeight(g, i) != rows) {
            rows = PassHeight(g, i);
            bytes.assign(g.stride * static_cast<uint64_t>(rows), 0);
            dirty.assign(static_cast<size_t>(g.passColumns) + 1, false);
        }
    }
};

enum class RowState { Pending, Written, Failed, Interrupted };

const auto STOP_POLL = std::chrono::milliseconds(50);

bool StopRequested() {
    return platform::StopSignal() != 0;
}

// What the drawing threads share: the rows still to draw and the state of each row.
class PassRows {
public:
    PassRows(const PassGeometry& geometry, Renderer* r, BitmapFile& file)
        : g(geometry), renderer(r), out(file), state(static_cast<size_t>(g.passRows) + 1) {}

    // The next row to draw, or -1 when there is none or the run is stopping.
    int Claim() {
        if (stopping || StopRequested()) {
            return -1;
        }
        int i = nextRow++;
        return i <= g.passRows ? i : -1;
    }
    void Finish(int i, RowState done) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            state[static_cast<size_t>(i)] = done;
        }
        changed.notify_all();
    }
    // The state of row i once it is finished; Interrupted as soon as a stop signal came.
    RowState WaitFor(int i) {
        std::unique_lock<std::mutex> lock(mutex);
        while (state[static_cast<size_t>(i)] == RowState::Pending) {
            if (StopRequested()) {
                return RowState::Interrupted;
            }
            changed.wait_for(lock, STOP_POLL);
        }
        return state[static_cast<size_t>(i)];
    }
    void Stop() { stopping = true; }

    const PassGeometry& g;
    Renderer* const renderer;
    BitmapFile& out;

private:
    std::atomic<int> nextRow{0};
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<RowState> state;
};

// One drawing thread's own surface, block buffer, texture buffer and strip, and its place
// among the readers of the run's images. The buffers are installed as the thread's own
// while it runs; its texture buffer then takes its images from the run's store.
class PassWorker {
public:
    PassWorker(PassRows& shared, SDL_Surface* target, cMapbuffer* blockBuffer,
               TextureBuffer* textureBuffer, ImageStore& store, int reader)
        : rows(shared),
          g(shared.g),
          surface(target),
          blocks(blockBuffer),
          textures(textureBuffer),
          images(store),
          reader(reader) {}

    // Also runs on the calling thread when no thread could be started: the thread's own
    // buffers are put back afterwards.
    void Run() {
        cMapbuffer* ownBlocks = pMapbuffer;
        TextureBuffer* ownTextures = pTextureBuffer;
        pMapbuffer = blocks;
        pTextureBuffer = textures;
        ShareImages(&images);
        images.RowBoundary(reader);
        for (int i = rows.Claim(); i >= 0; i = rows.Claim()) {
            RowState done = RenderRowOrFail(i);
            images.RowBoundary(reader);  // before the row counts as finished
            rows.Finish(i, done);
        }
        images.RowBoundary(reader, true);
        ShareImages(nullptr);
        pMapbuffer = ownBlocks;
        pTextureBuffer = ownTextures;
    }

private:
    // Draws pass (i, j) into its columns of the strip; true when it drew anything. A pass
    // that drew nothing leaves the surface black, which then needs no clearing.
    bool RenderPass(int i, int j) {
        if (!surfaceBlack) {
            SDL_FillRect(surface, nullptr, 0);
        }
        bool drew = rows.renderer && Draw(-PASS_SIZE * j, -PASS_SIZE * i) != 0;
        surfaceBlack = !drew;
        if (drew) {
            PlacePass(g, i, j, surface, strip.bytes.data());
        } else if (strip.dirty[static_cast<size_t>(j)]) {
            ClearPassInStrip(g, i, j, strip.bytes.data());
        }
        strip.dirty[static_cast<size_t>(j)] = drew;
        return drew;
    }

    int Draw(int dx, int dy) {
        Renderer* renderer = rows.renderer;
        if (renderer->Streaming()) {
            return renderer->DrawPass(surface, dx, dy);
        }
        renderer->Rebuild(dx, dy);  // the only thread: it draws on the screen surface
        return renderer->DrawnBlocks();
    }

    void ShareImages(ImageStore* store) {
        if (textures) {
            textures->Share(store);
        }
    }

    RowState RenderRowOrFail(int i) {
        try {
            return RenderRow(i);
        } catch (const std::bad_alloc&) {
            VLOG("Out of Memory while drawing a pass row", LEVEL_ERROR);
            return RowState::Failed;
        }
    }

    // Written also when the row needs no writing: the file holds zeros already.
    RowState RenderRow(int i) {
        if (rows.renderer && rows.renderer->Streaming()) {
            rows.renderer->ReleaseAbove(-PASS_SIZE * i);
        }
        strip.Start(g, i);
        bool drew = false;
        for (int j = 0; j <= g.passColumns; ++j) {
            if (StopRequested()) {
                return RowState::Interrupted;
            }
            drew = RenderPass(i, j) || drew;
        }
        bool written = !drew || strip.bytes.empty() ||
                       rows.out.WriteAt(StripOffset(g, i), strip.bytes.data(), strip.bytes.size());
        return written ? RowState::Written : RowState::Failed;
    }

    PassRows& rows;
    const PassGeometry& g;
    SDL_Surface* surface;
    cMapbuffer* blocks;
    TextureBuffer* textures;
    ImageStore& images;
    const int reader;
    bool surfaceBlack = false;
    PassStrip strip;
};

// The drawing state of the threads after the first, which uses the caller's own.
struct OwnedState {
    std::unique_ptr<cMapbuffer> blocks;
    std::unique_ptr<TextureBuffer> textures;
    SDL_Surface* surface = nullptr;

    ~OwnedState() { SDL_FreeSurface(surface); }

    bool Create(const SDL_Surface* like) {
        const SDL_PixelFormat* f = like->format;
        surface = SDL_CreateRGBSurface(SDL_SWSURFACE, like->w, like->h, f->BitsPerPixel, f->Rmask,
                                       f->Gmask, f->Bmask, f->Amask);
        blocks.reset(new (std::nothrow) cMapbuffer());
        textures.reset(new (std::nothrow) TextureBuffer());
        return surface && blocks && textures;
    }
};

// Starts the workers; the first runs on the caller's surface and buffers. Workers that
// cannot get their state or thread are left out; when no thread starts at all, the
// first worker runs here, before the counters are printed.
void StartWorkers(PassRows& rows, int count, ImageStore& images,
                  std::vector<std::unique_ptr<OwnedState>>& owned,
                  std::vector<std::unique_ptr<PassWorker>>& workers,
                  std::vector<std::thread>& threads) {
    workers.emplace_back(
        new PassWorker(rows, SDLscreen->surface, pMapbuffer, pTextureBuffer, images, 0));
    for (int k = 1; k < count; ++k) {
        std::unique_ptr<OwnedState> state(new OwnedState());
        if (!state->Create(SDLscreen->surface)) {
            VLOG("Out of Memory for another drawing thread", LEVEL_WARNING);
            break;
        }
        workers.emplace_back(new PassWorker(rows, state->surface, state->blocks.get(),
                                            state->textures.get(), images, k));
        owned.push_back(std::move(state));
    }
    for (std::unique_ptr<PassWorker>& worker : workers) {
        try {
            threads.emplace_back([&worker] { worker->Run(); });
        } catch (const std::system_error&) {
            break;
        }
    }
    if (threads.empty()) {
        workers.front()->Run();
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
    if (end != value && *end == '\0' && wanted >= 1 && wanted <= MAX_THREADS) {
        return static_cast<int>(wanted);
    }
    std::string message = std::string("VARNEL_THREADS ") + value + " is not a number of 1.." +
                          std::to_string(MAX_THREADS) + "; using " + std::to_string(threads);
    VLOG(message.c_str(), LEVEL_WARNING);
    return threads;
}

PassesResult RenderPasses(const PassGeometry& g, Renderer* renderer, BitmapFile& out, int threads,
                          size_t imageBudget) {
    printf("Rendering Area (%i/%i) to (%i/%i)\n", nConfig::minx, nConfig::miny, nConfig::maxx,
           nConfig::maxy);
    printf("Rendering %i blocks ", (g.passColumns + 1) * (g.passRows + 1));
    if (!renderer || !renderer->Streaming()) {
        threads = 1;
    }
    threads = std::max(1, threads);
    PassRows rows(g, renderer, out);
    ImageStore images(pArtLoader, pGroundTextureLoader, imageBudget, threads);
    std::vector<std::unique_ptr<OwnedState>> owned;
    std::vector<std::unique_ptr<PassWorker>> workers;
    std::vector<std::thread> running;
    StartWorkers(rows, threads, images, owned, workers, running);
    int pass = 0;
    RowState row = RowState::Written;
    for (int i = 0; i <= g.passRows && row == RowState::Written; ++i) {
        row = rows.WaitFor(i);
        // The counters of an interrupted row are not printed: its passes were not all drawn.
        for (int j = 0; j <= g.passColumns && row != RowState::Interrupted; ++j) {
            printf("...%i", pass++);
        }
        fflush(stdout);
    }
    rows.Stop();
    for (std::thread& t : running) {
        t.join();
    }
    printf(row == RowState::Written ? "...done\n" : "\n");
    switch (row) {
        case RowState::Written:
            return PassesResult::Written;
        case RowState::Interrupted:
            return PassesResult::Interrupted;
        default:
            return PassesResult::WriteFailed;
    }
}
