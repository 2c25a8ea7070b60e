#pragma once

#include <SDL.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/LargePages.h"

// Where the pixels of a stretched land cell take their texels from. Cells of the same
// shape (corner heights relative to the left corner) and texture size map pixels to
// texels identically, so the mapping is made once per shape and reused; only the texels
// and the corner lights differ from cell to cell.
//
// The drawn pixels of a row come in runs of neighbouring columns (one run a row but for
// odd shapes); the texels of the runs follow one another, row by row, left to right, and
// for each only its place in the texture is kept, with its weights where the place alone
// does not tell them: 2 or 4 bytes a pixel.
struct StretchRun {
    int32_t row;      // in the cell's image, 0..h-1
    uint16_t column;  // first column of the run, 0..43
    uint16_t count;   // pixels in the run
};

// A texel of a mapping in the wide layout: its index in the texture's pixels (row * texels
// a row + column) in the low 22 bits, the index into the flattened bilinear table above
// them. Textures are at most 2048 texels a side, so that the index fits.
const int MAX_STRETCH_TEXTURE = 2048;
inline uint32_t TexelIndex(uint32_t texel) {
    return texel & 0x3FFFFFu;
}
inline uint32_t TexelWeights(uint32_t texel) {
    return texel >> 22;
}

// Textures of a power of two texels a side from 32 up to 256, their rows one after
// another, are mapped in the narrow layout: a texel is its index alone, in 16 bits, as its
// weights follow from its column and row. All ground textures (64 and 128 a side) are.
const int MIN_NARROW_TEXTURE = 32;
const int MAX_NARROW_TEXTURE = 256;

// The index into the flattened bilinear table of texel `index` of a texture 1 << shift
// texels a side whose rows follow one another: the rows of the texture run up the cell
// and its columns down it, each weight part being the texel's share of 32 along one.
inline uint32_t PlacedWeights(uint32_t index, int shift) {
    const uint32_t last = (1u << shift) - 1;
    const uint32_t tx = index & last;
    const uint32_t ty = last - (index >> shift);
    return 32 * (((last - tx) * 32) >> shift) + ((ty * 32) >> shift);
}

// The layout a map is built in: narrow where the texture allows it, or wide regardless.
enum class StretchLayout { Best, Wide };

// A mapping: its runs and texels lie either in the storage of the map itself (one built
// by BuildStretchMap) or in a StretchMapCache (valid until its next Get). Not copied, as
// the views would then point into the storage of another.
struct StretchMap {
    const StretchRun* runs = nullptr;
    // The texels by pixel, in one of the two layouts: the other pointer is null.
    const uint32_t* texels = nullptr;  // wide: as TexelIndex and TexelWeights read them
    const uint16_t* places = nullptr;  // narrow: each texel's index
    int shift = -1;                    // narrow: the texture is 1 << shift texels a side
    size_t runCount = 0;
    size_t texelCount = 0;
    int height = 0;                 // rows of the cell's image
    std::vector<uint64_t> storage;  // the runs and texels of a map held by itself

    StretchMap() = default;
    StretchMap(const StretchMap&) = delete;
    StretchMap& operator=(const StretchMap&) = delete;

    // Texel t's index in the texture's pixels and the index of its weights in the
    // flattened bilinear table.
    uint32_t Index(size_t t) const { return places ? places[t] : TexelIndex(texels[t]); }
    uint32_t Weights(size_t t) const {
        return places ? PlacedWeights(places[t], shift) : TexelWeights(texels[t]);
    }

    // Calls visit(row, column, index, weights) for each pixel, in the order of the runs.
    template <class Visit>
    void ForEachTexel(Visit visit) const {
        size_t t = 0;
        for (size_t r = 0; r < runCount; ++r) {
            for (int c = 0; c < runs[r].count; ++c, ++t) {
                visit(runs[r].row, runs[r].column + c, Index(t), Weights(t));
            }
        }
    }
};

// The mapping of a cell image of height h whose top row lies `off` rows above the left
// corner, for a square texture of `size` pixels (at most MAX_STRETCH_TEXTURE) whose rows
// are `rowTexels` texels apart, in `layout`.
void BuildStretchMap(int dTop, int dBottom, int dRight, int size, int rowTexels, int h, int off,
                     StretchMap* map, StretchLayout layout = StretchLayout::Best);

// The texels of a ground texture: 32-bit (red lowest, alpha highest; texels of alpha 0
// are not drawn) or opaque 16-bit 5-5-5, which takes half the memory and cache.
struct TexelSource {
    const uint8_t* pixels = nullptr;
    int bytes = 0;      // a texel's: 4 or 2; 0 for a surface that is neither
    int rowTexels = 0;  // texels from one row to the next

    explicit TexelSource(const SDL_Surface* texture);
    // Texel `index` as a 32-bit colour, red lowest, alpha highest.
    uint32_t At(uint32_t index) const;
};

// The tables a mapping is built with, kept from one build to the next.
struct StretchScratch {
    std::vector<uint64_t> columns;  // by image row: a bit for each column drawn in it
    std::vector<int> next;          // by image row: where its next texel goes
    std::vector<int> weightX;       // by texel column and row: parts of the weights index
    std::vector<int> weightY;
    std::vector<int> rowOffset;  // by texel row: its byte offset in the texture
};

// Where a map lies in an arena.
struct StretchPlacement {
    size_t at;  // byte offset in the arena
    uint32_t runCount;
    uint32_t texelCount;
    int32_t height;
    int32_t shift;  // as StretchMap::shift
};

// Mappings shared by the drawing threads of a batch run: each shape is built once, by the
// first thread that asks for it, into one arena, and read by all. No lock is taken: a
// shape's slot is claimed with one atomic compare-and-swap and its map published once
// built; a thread asking for a shape another is building waits for it. The table and the
// arena are bounded (both only written where used): once either is full, further shapes
// are left to each thread's own StretchMapCache.
class SharedStretchMaps {
public:
    // Room for the shapes of a large sloped area (a 32 x 32-block area of a world whose
    // every cell is sloped draws with about 6,000).
    static const size_t DEFAULT_ARENA_BYTES = size_t(64) << 20;
    static const size_t DEFAULT_SHAPES = 16384;

    explicit SharedStretchMaps(size_t arenaBytes = DEFAULT_ARENA_BYTES,
                               size_t shapes = DEFAULT_SHAPES);
    size_t Count() const { return claimed.load(); }

private:
    friend class StretchMapCache;
    enum : uint32_t { BUILDING = 0, READY = 1, LEFT = 2 };
    struct Slot {
        std::atomic<uint64_t> tag{0};  // the shape's key + 1; 0 while free
        std::atomic<uint32_t> state{BUILDING};
        StretchPlacement placed{};  // set before the state turns READY
    };

    // Where the map of shape `key` lies, if it is built.
    bool Find(uint64_t key, StretchPlacement* placed) const;
    // The slot of shape `key`, claimed for the caller to build (`mine`) when no one has
    // yet; null when the table is full.
    Slot* Claim(uint64_t key, bool* mine);
    // Room for a map of `bytes` at byte `at` of the arena; false when it is full.
    bool Place(size_t bytes, size_t* at);
    void Publish(Slot* slot, const StretchPlacement& placed);
    void Leave(Slot* slot);  // the shape is not built here: askers build their own
    // Waits for a slot another thread claimed; false when it was left.
    bool Wait(const Slot* slot, StretchPlacement* placed) const;

    PageBuffer arena;
    const size_t capacity;
    std::atomic<size_t> used{0};
    std::unique_ptr<Slot[]> slots;
    const size_t slotCount;  // a power of two, at most half of them claimed
    std::atomic<size_t> claimed{0};
};

// Mappings by shape and texture size, as the terrain pass asks for them. They are kept
// one after another in an arena of `arenaBytes` (taken from the system once, and only
// written where used); when it is full the cache starts over at its beginning, so maps
// are built into memory already in use. A map from Get is valid until the next Get.
class StretchMapCache {
public:
    // 32 MiB a drawing thread: about 13,000 maps of level cells (2.4 KiB each), more than
    // the shapes a 32 x 32-block area of a world whose every cell is sloped draws with.
    static const size_t DEFAULT_ARENA_BYTES = size_t(32) << 20;
    // Bounds the index too, should the maps be small (44 pixels and 270 bytes at least).
    static const size_t MAX_MAPS = 65536;

    explicit StretchMapCache(size_t arenaBytes = DEFAULT_ARENA_BYTES) : capacity(arenaBytes) {}

    // The mapping for a cell whose height and offset follow from CalcStretchHeight.
    // With `shared`, shapes are taken from it (and built into it) while it has room.
    const StretchMap& Get(int dTop, int dBottom, int dRight, int size, int rowTexels,
                          SharedStretchMaps* shared = nullptr);
    size_t Count() const { return index.Size(); }
    // Asks for the start of the map of a shape to be loaded, where it is built already: a
    // cell drawn next reads it first.
    void Prefetch(int dTop, int dBottom, int dRight, int size, int rowTexels,
                  const SharedStretchMaps* shared) const;

private:
    using Placed = StretchPlacement;

    // Placed maps by shape key, in one array probed from the key's hash on (a lookup
    // per cell drawn: one cache line, where a node-based map chases two or three).
    class ShapeIndex {
    public:
        const Placed* Find(uint64_t key) const;
        void Insert(uint64_t key, const Placed& placed);  // the key must not be there yet
        void Clear();
        size_t Size() const { return count; }

    private:
        static const uint64_t EMPTY = ~0ull;  // never a key: no shape has it
        struct Slot {
            uint64_t key = EMPTY;
            Placed placed;
        };
        size_t Home(uint64_t key) const;

        std::vector<Slot> slots;  // a power of two of them, at most half in use
        size_t count = 0;
    };

    // The map of shape `key` from `shared`; false when the shape is left to this cache.
    bool GetShared(SharedStretchMaps& shared, uint64_t key, int dTop, int dBottom, int dRight,
                   int size, int rowTexels, int h, int off);

    PageBuffer arena;
    size_t capacity;
    size_t used = 0;
    ShapeIndex index;
    StretchScratch scratch;
    StretchMap current;  // the map last given out
};

// The light of a stretched pixel: the corner lights weighted by the bilinear weights.
inline short StretchLight(const int* lights, const float* w) {
    float light = lights[0] * w[0] + lights[1] * w[1] + lights[2] * w[2] + lights[3] * w[3];
    return static_cast<short>(static_cast<int>(light));
}

// Channel value lightened by delta, clamped to 0..255.
inline uint8_t LightenChannel(uint8_t value, int delta) {
    int v = value + delta;
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// How many texels at a time CompositeStretched lights into a 24-bit target: eight where
// the CPU has AVX2, four elsewhere. Both draw the same bytes; tests and benchmarks name
// one to check or time it (Eight falls back to four on a CPU without AVX2).
enum class CompositeLanes { Best, Four, Eight };
bool CanCompositeEight();

// Draws a cell mapped by `map` with its image's top-left at (x, y) into target, clipped
// to the target's clip rectangle: each texel of the texture whose alpha is not 0, lit by the four
// corner lights, replaces the target pixel.
void CompositeStretched(const StretchMap& map, const TexelSource& texture, const int* lights,
                        SDL_Surface* target, int x, int y,
                        CompositeLanes lanes = CompositeLanes::Best);

// A stretched cell lit evenly (all four corner lights equal), ready to copy: such cells
// (water, plains) repeat often with the same texture, shape and light.
struct LitCell {
    struct Span {
        int32_t row;
        uint16_t first;  // columns first..end-1 of the row are drawn
        uint16_t end;
    };
    std::vector<uint8_t> rgb;  // 44 x height pixels of red, green, blue; only spans are set
    std::vector<Span> spans;
};

// Draws a stretched cell like CompositeStretched, taking evenly lit cells of the texture
// `texmapId` from a bounded cache of finished cells. The cache is emptied whenever any
// ground texture has been loaded since, as the texture of an id may then differ; the
// memory of the cells it drops is kept for the next ones.
class StretchedCellPainter {
public:
    void Draw(const StretchMap& map, int dTop, int dBottom, int dRight, int texmapId,
              const TexelSource& texture, const int* lights, SDL_Surface* target, int x, int y);
    size_t CachedCells() const { return cells.size(); }

private:
    void Clear();

    std::unordered_map<uint64_t, LitCell> cells;
    std::vector<LitCell> spare;
    unsigned long textureLoads = 0;  // Texture::LoadCount() when the cells were made
};
