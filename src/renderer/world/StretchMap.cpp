#include "renderer/world/StretchMap.h"

#include <algorithm>
#if defined(__SSE2__)
#include <immintrin.h>
#endif
#include <cstring>
#include <thread>

#include "base/Geometry.h"
#include "loaders/Color555.h"
#include "loaders/Texture.h"
#include "renderer/screen/Avx2.h"
#include "renderer/screen/SDLScreen.h"
#include "renderer/world/MapBlock.h"

namespace {

int PowerOfTwoShift(int size) {
    for (int shift = 0; shift < 31; ++shift) {
        if (size == 1 << shift) {
            return shift;
        }
    }
    return -1;
}

bool Fits16(int v) {
    return v >= -32768 && v <= 32767;
}

// The walk down one column of the cell image: rows first..last, the texel position
// moving by `step` per row.
struct ColumnWalk {
    int first;
    int last;
    float texX;
    float texY;
    float step;
};

// Each column is one anti-diagonal of the texture: the left half runs from the left
// corner to the top and bottom corners, the right half on to the right corner.
void PlanColumns(int dTop, int dBottom, int dRight, int size, ColumnWalk columns[CELL_WIDTH]) {
    const float scale = static_cast<float>(size) / 22.0f;
    float start = 0.0f;
    float end = 0.0f;
    const float topStep = static_cast<float>(dTop) / 22.0f;
    const float bottomStep = static_cast<float>(dBottom) / 22.0f;
    for (int i = 0; i < CELL_STEP; ++i) {
        float texY = static_cast<float>(i) * scale;
        float count = (end - start) + 1.0f;
        if (count == 0.0f) {
            count = 0.0001f;
        }
        columns[i] = {static_cast<int>(start), static_cast<int>(end), 0.0f, texY, texY / count};
        start += topStep;
        end += bottomStep;
    }
    const float topRightStep = static_cast<float>(dTop - dRight) / 22.0f;
    const float bottomRightStep = static_cast<float>(dBottom - dRight) / 22.0f;
    for (int i = CELL_STEP; i < CELL_WIDTH; ++i) {
        float texY = static_cast<float>(size - 2);
        float texX = static_cast<float>(i - CELL_STEP) * scale;
        float step = (texY - texX) / ((end - start) + 1.0f);
        columns[i] = {static_cast<int>(start), static_cast<int>(end), texX, texY, step};
        start -= topRightStep;
        end -= bottomRightStep;
    }
}

// The key of a shape the caches keep, or NO_KEY for one they do not (sizes past 16 bits, odd
// textures).
const uint64_t NO_KEY = ~0ull;
uint64_t ShapeKey(int dTop, int dBottom, int dRight, int size, int rowTexels) {
    const bool keyable = Fits16(dTop) && Fits16(dBottom) && Fits16(dRight) && size > 0 &&
                         size <= MAX_STRETCH_TEXTURE && rowTexels == size;
    return keyable ? (static_cast<uint64_t>(static_cast<uint16_t>(dTop)) |
                      static_cast<uint64_t>(static_cast<uint16_t>(dBottom)) << 16 |
                      static_cast<uint64_t>(static_cast<uint16_t>(dRight)) << 32 |
                      static_cast<uint64_t>(size) << 48)
                   : NO_KEY;
}

// The first slot to probe for a shape key in a table of mask + 1 slots (a power of two).
size_t ShapeHome(uint64_t key, size_t mask) {
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

size_t NextPowerOfTwo(size_t n) {
    size_t p = 1;
    while (p < n) {
        p <<= 1;
    }
    return p;
}

// The shift of a texture mapped in the narrow layout (see MIN_NARROW_TEXTURE), or -1 for
// the wide one.
int NarrowShift(int size, int rowTexels, StretchLayout layout) {
    const bool narrow = layout == StretchLayout::Best && rowTexels == size &&
                        size >= MIN_NARROW_TEXTURE && size <= MAX_NARROW_TEXTURE;
    return narrow ? PowerOfTwoShift(size) : -1;
}

// The compositor loads the texels of a narrow map four or eight at a time, the last group
// of a run reading up to 14 bytes past the map's end: each map is followed by this many
// bytes that are never written, so that such reads neither leave the map's memory nor
// meet the writes of a thread building the next map in a shared arena.
const size_t MAP_SLACK = 16;

// Bytes of a texel in a map of that shift.
size_t EntryBytes(int shift) {
    return shift >= 0 ? sizeof(uint16_t) : sizeof(uint32_t);
}

// Bytes of a map laid out as its runs, then its texels, then MAP_SLACK bytes; a multiple
// of 8, so that the runs of a map placed after it are aligned.
size_t MapBytes(size_t runs, size_t texels, int shift) {
    size_t bytes = runs * sizeof(StretchRun) + texels * EntryBytes(shift);
    return ((bytes + 7) & ~static_cast<size_t>(7)) + MAP_SLACK;
}

// Points map at the map placed in the arena at `base`.
void ShowPlaced(const unsigned char* base, const StretchPlacement& placed, StretchMap* map) {
    const unsigned char* at = base + placed.at;
    const unsigned char* texels = at + placed.runCount * sizeof(StretchRun);
    const bool narrow = placed.shift >= 0;
    map->runs = reinterpret_cast<const StretchRun*>(at);
    map->texels = narrow ? nullptr : reinterpret_cast<const uint32_t*>(texels);
    map->places = narrow ? reinterpret_cast<const uint16_t*>(texels) : nullptr;
    map->shift = placed.shift;
    map->runCount = placed.runCount;
    map->texelCount = placed.texelCount;
    map->height = placed.height;
}

// Writes the map `build` makes at byte `at` of `base`; where it lies.
template <class Builder>
StretchPlacement WriteMap(Builder& build, unsigned char* base, size_t at) {
    build.Write(base + at);
    return build.Placed(at);
}

// The making of one mapping: first its shape (the columns each image row holds), which
// gives its size, then its runs and texels, written into memory of that size.
class MapBuilder {
public:
    MapBuilder(int dTop, int dBottom, int dRight, int textureSize, int textureRow, int h, int off,
               StretchScratch& s, StretchLayout layout = StretchLayout::Best)
        : scratch(s),
          height(h),
          rows(std::max(h, 0)),
          top(off),
          size(textureSize),
          rowTexels(textureRow),
          last(size - 1),
          shift(NarrowShift(size, rowTexels, layout)) {
        PlanColumns(dTop, dBottom, dRight, size, columns);
        // Each column's bit is flipped on at its first row and off past its last; the
        // flips, added up row by row, give the columns of each row.
        scratch.columns.assign(static_cast<size_t>(rows) + 1, 0);
        for (int i = 0; i < CELL_WIDTH; ++i) {
            int first = std::max(columns[i].first - top, 0);
            int last = std::min(columns[i].last - top, rows - 1);
            if (first <= last) {
                scratch.columns[static_cast<size_t>(first)] ^= uint64_t(1) << i;
                scratch.columns[static_cast<size_t>(last) + 1] ^= uint64_t(1) << i;
            }
        }
        uint64_t drawn = 0;
        for (int r = 0; r < rows; ++r) {
            drawn ^= scratch.columns[static_cast<size_t>(r)];
            scratch.columns[static_cast<size_t>(r)] = drawn;
            texels += static_cast<size_t>(__builtin_popcountll(drawn));
            runs += static_cast<size_t>(__builtin_popcountll(drawn & ~(drawn << 1)));
        }
    }

    size_t Runs() const { return runs; }
    size_t Texels() const { return texels; }
    size_t Bytes() const { return MapBytes(runs, texels, shift); }
    // Where the map written at byte `at` of an arena lies, and its layout.
    StretchPlacement Placed(size_t at) const {
        return {at, static_cast<uint32_t>(runs), static_cast<uint32_t>(texels), height, shift};
    }

    // Writes the map into the Bytes() bytes at `at`, 8-byte aligned.
    void Write(unsigned char* at) {
        WriteRuns(reinterpret_cast<StretchRun*>(at));
        unsigned char* out = at + runs * sizeof(StretchRun);
        MakeTables();
        for (const ColumnWalk& column : columns) {
            if (shift >= 0) {
                Walk(column, reinterpret_cast<uint16_t*>(out));
            } else {
                Walk(column, reinterpret_cast<uint32_t*>(out));
            }
        }
    }

private:
    // The runs, row by row, and where the first texel of each row goes.
    void WriteRuns(StretchRun* out) {
        scratch.next.resize(static_cast<size_t>(rows));
        int placed = 0;
        for (int r = 0; r < rows; ++r) {
            scratch.next[static_cast<size_t>(r)] = placed;
            uint64_t drawn = scratch.columns[static_cast<size_t>(r)];
            while (drawn) {
                int first = __builtin_ctzll(drawn);
                int count = __builtin_ctzll(~(drawn >> first));
                *out++ = {r, static_cast<uint16_t>(first), static_cast<uint16_t>(count)};
                placed += count;
                drawn &= ~(((uint64_t(1) << count) - 1) << first);
            }
        }
    }

    // The weight index and texel index of a texel split into a part of its x and a part of
    // its y: a map has about a thousand pixels, a texture 64 or 128 texels a side, so the
    // divisions and products are made per coordinate, not per pixel.
    void MakeTables() {
        scratch.weightX.resize(static_cast<size_t>(size));  // by tx: 32 * ((last - tx) * 32 / size)
        scratch.weightY.resize(static_cast<size_t>(size));  // by ty: ty * 32 / size
        scratch.rowOffset.resize(static_cast<size_t>(size));  // by ty: (last - ty) * rowTexels
        const int sizeShift = PowerOfTwoShift(size);
        // value / size for value >= 0; textures are 64 or 128 texels wide.
        auto scaled = [sizeShift, this](int value) {
            return sizeShift >= 0 ? value >> sizeShift : value / size;
        };
        for (int k = 0; k < size; ++k) {
            scratch.weightX[static_cast<size_t>(k)] = 32 * scaled((last - k) * 32);
            scratch.weightY[static_cast<size_t>(k)] = scaled(k * 32);
            scratch.rowOffset[static_cast<size_t>(k)] = (last - k) * rowTexels;
        }
    }

    // One column, top to bottom, its texel position moving by its step per row. The
    // position and the tables are held in locals: the texels written through `out` could
    // otherwise be taken to change them, and each pixel would wait on memory for them. A
    // texel of the narrow layout keeps the low 16 bits of the wide one: its index alone.
    template <class Entry>
    void Walk(const ColumnWalk& c, Entry* out) {
        const int* weightX = scratch.weightX.data();
        const int* weightY = scratch.weightY.data();
        const int* rowOffset = scratch.rowOffset.data();
        int* next = scratch.next.data();
        float texX = c.texX;
        float texY = c.texY;
        for (int y = c.first; y <= c.last; ++y) {
            const int row = y - top;
            if (row >= 0 && row < rows) {
                const int tx = std::clamp(static_cast<int>(texX), 0, last);
                const int ty = std::clamp(static_cast<int>(texY), 0, last);
                const uint32_t weights = static_cast<uint32_t>(weightX[tx] + weightY[ty]);
                const uint32_t index = static_cast<uint32_t>(rowOffset[ty] + tx);
                out[next[row]++] = static_cast<Entry>(index | weights << 22);
            }
            texX += c.step;
            texY -= c.step;
        }
    }

    StretchScratch& scratch;
    ColumnWalk columns[CELL_WIDTH];
    int height;
    int rows;
    int top;
    int size;
    int rowTexels;
    int last;
    int shift;  // as StretchMap::shift
    size_t runs = 0;
    size_t texels = 0;
};

// Writes the map `build` makes into map's own storage.
void WriteOwn(MapBuilder& build, StretchMap* map) {
    map->storage.resize(build.Bytes() / sizeof(uint64_t));
    unsigned char* at = reinterpret_cast<unsigned char*>(map->storage.data());
    build.Write(at);
    ShowPlaced(at, build.Placed(0), map);
}

}  // namespace

// Each column is walked alone, top to bottom, its texel position moving by its step per
// row; each texel is put straight into its place among those of its row, so the map comes
// out row by row, in the order of the image's memory, without a walk over the empty
// places of every row.
void BuildStretchMap(int dTop, int dBottom, int dRight, int size, int rowTexels, int h, int off,
                     StretchMap* map, StretchLayout layout) {
    StretchScratch scratch;
    MapBuilder build(dTop, dBottom, dRight, size, rowTexels, h, off, scratch, layout);
    WriteOwn(build, map);
}

size_t StretchMapCache::ShapeIndex::Home(uint64_t key) const {
    return ShapeHome(key, slots.size() - 1);
}

const StretchMapCache::Placed* StretchMapCache::ShapeIndex::Find(uint64_t key) const {
    if (slots.empty()) {
        return nullptr;
    }
    for (size_t i = Home(key);; i = (i + 1) & (slots.size() - 1)) {
        if (slots[i].key == key) {
            return &slots[i].placed;
        }
        if (slots[i].key == EMPTY) {
            return nullptr;
        }
    }
}

void StretchMapCache::ShapeIndex::Insert(uint64_t key, const Placed& placed) {
    if (2 * (count + 1) > slots.size()) {
        // Room for 4,096 shapes at first, about what a drawing thread meets in an area
        // whose every cell is sloped.
        std::vector<Slot> old(std::max<size_t>(8192, 2 * slots.size()));
        old.swap(slots);
        count = 0;
        for (const Slot& slot : old) {
            if (slot.key != EMPTY) {
                Insert(slot.key, slot.placed);
            }
        }
    }
    size_t i = Home(key);
    while (slots[i].key != EMPTY) {
        i = (i + 1) & (slots.size() - 1);
    }
    slots[i] = {key, placed};
    ++count;
}

void StretchMapCache::ShapeIndex::Clear() {
    std::fill(slots.begin(), slots.end(), Slot());
    count = 0;
}

SharedStretchMaps::SharedStretchMaps(size_t arenaBytes, size_t shapes)
    : capacity(arenaBytes), slotCount(std::max<size_t>(2, NextPowerOfTwo(2 * shapes))) {
    arena.Reserve(std::max<size_t>(capacity, 1));
    slots.reset(new Slot[slotCount]);
}

bool SharedStretchMaps::Find(uint64_t key, StretchPlacement* placed) const {
    const uint64_t tag = key + 1;
    const size_t mask = slotCount - 1;
    for (size_t i = ShapeHome(key, mask), probes = 0; probes < slotCount;
         i = (i + 1) & mask, ++probes) {
        const Slot& slot = slots[i];
        const uint64_t seen = slot.tag.load(std::memory_order_acquire);
        if (seen == 0) {
            return false;
        }
        if (seen == tag) {
            if (slot.state.load(std::memory_order_acquire) != READY) {
                return false;
            }
            *placed = slot.placed;
            return true;
        }
    }
    return false;
}

SharedStretchMaps::Slot* SharedStretchMaps::Claim(uint64_t key, bool* mine) {
    const uint64_t tag = key + 1;  // keys stay below 2^60: never 0, never wrapping
    const size_t mask = slotCount - 1;
    for (size_t i = ShapeHome(key, mask), probes = 0; probes < slotCount;
         i = (i + 1) & mask, ++probes) {
        Slot& slot = slots[i];
        uint64_t seen = slot.tag.load(std::memory_order_acquire);
        if (seen == 0) {
            if (2 * claimed.load(std::memory_order_relaxed) >= slotCount) {
                return nullptr;
            }
            if (slot.tag.compare_exchange_strong(seen, tag, std::memory_order_acq_rel)) {
                claimed.fetch_add(1, std::memory_order_relaxed);
                *mine = true;
                return &slot;
            }
            // Another thread claimed it meanwhile: `seen` is its shape.
        }
        if (seen == tag) {
            *mine = false;
            return &slot;
        }
    }
    return nullptr;
}

bool SharedStretchMaps::Place(size_t bytes, size_t* at) {
    *at = used.fetch_add(bytes, std::memory_order_relaxed);
    return *at <= capacity && bytes <= capacity - *at;
}

void SharedStretchMaps::Publish(Slot* slot, const StretchPlacement& placed) {
    slot->placed = placed;
    slot->state.store(READY, std::memory_order_release);
}

void SharedStretchMaps::Leave(Slot* slot) {
    slot->state.store(LEFT, std::memory_order_release);
}

bool SharedStretchMaps::Wait(const Slot* slot, StretchPlacement* placed) const {
    uint32_t state;
    while ((state = slot->state.load(std::memory_order_acquire)) == BUILDING) {
        std::this_thread::yield();  // its map takes microseconds to build
    }
    if (state != READY) {
        return false;
    }
    *placed = slot->placed;
    return true;
}

bool StretchMapCache::GetShared(SharedStretchMaps& shared, uint64_t key, int dTop, int dBottom,
                                int dRight, int size, int rowTexels, int h, int off) {
    bool mine = false;
    SharedStretchMaps::Slot* slot = shared.Claim(key, &mine);
    Placed placed;
    if (!slot) {
        return false;
    }
    if (!mine) {
        if (!shared.Wait(slot, &placed)) {
            return false;
        }
    } else {
        try {
            MapBuilder build(dTop, dBottom, dRight, size, rowTexels, h, off, scratch);
            size_t at = 0;
            if (!shared.Place(build.Bytes(), &at)) {
                shared.Leave(slot);
                return false;
            }
            placed = WriteMap(build, shared.arena.data(), at);
        } catch (...) {
            shared.Leave(slot);  // no thread may wait for it
            throw;
        }
        shared.Publish(slot, placed);
    }
    ShowPlaced(shared.arena.data(), placed, &current);
    return true;
}

const StretchMap& StretchMapCache::Get(int dTop, int dBottom, int dRight, int size, int rowTexels,
                                       SharedStretchMaps* shared) {
    int off = 0;
    int h = CalcStretchHeight(dTop, dBottom, dRight, off);
    const uint64_t key = ShapeKey(dTop, dBottom, dRight, size, rowTexels);
    const bool keyable = key != NO_KEY;
    if (keyable) {
        if (const Placed* found = index.Find(key)) {
            ShowPlaced(arena.data(), *found, &current);
            return current;
        }
        if (shared && GetShared(*shared, key, dTop, dBottom, dRight, size, rowTexels, h, off)) {
            return current;
        }
    }
    MapBuilder build(dTop, dBottom, dRight, size, rowTexels, h, off, scratch);
    const size_t bytes = build.Bytes();
    if (!keyable || bytes > capacity) {
        // Odd shapes and maps larger than the arena live in the map's own storage.
        WriteOwn(build, &current);
        return current;
    }
    if (capacity - used < bytes || index.Size() >= MAX_MAPS) {
        index.Clear();
        used = 0;
    }
    arena.Reserve(capacity);
    const Placed placed = WriteMap(build, arena.data(), used);
    used += bytes;
    index.Insert(key, placed);
    ShowPlaced(arena.data(), placed, &current);
    return current;
}

void StretchMapCache::Prefetch(int dTop, int dBottom, int dRight, int size, int rowTexels,
                               const SharedStretchMaps* shared) const {
    const uint64_t key = ShapeKey(dTop, dBottom, dRight, size, rowTexels);
    const Placed* placed = key != NO_KEY ? index.Find(key) : nullptr;
    const unsigned char* base = arena.data();
    StretchPlacement found;
    if (!placed && key != NO_KEY && shared && shared->Find(key, &found)) {
        placed = &found;
        base = shared->arena.data();
    }
    if (placed) {
        // The runs and the first texels, which the drawing reads first.
        for (size_t line = 0; line < 4; ++line) {
            __builtin_prefetch(base + placed->at + 64 * line);
        }
    }
}

TexelSource::TexelSource(const SDL_Surface* texture) {
    if (!texture || !texture->pixels) {
        return;
    }
    const SDL_PixelFormat* f = texture->format;
    if (f->BytesPerPixel == 4) {
        bytes = 4;
    } else if (f->BytesPerPixel == 2 && f->Rmask == 0x7C00 && f->Gmask == 0x03E0 &&
               f->Bmask == 0x001F && !(texture->flags & SDL_SRCCOLORKEY)) {
        bytes = 2;
    } else {
        return;
    }
    pixels = static_cast<const uint8_t*>(texture->pixels);
    rowTexels = texture->pitch / bytes;
}

uint32_t TexelSource::At(uint32_t index) const {
    if (bytes == 2) {
        uint16_t c;
        memcpy(&c, pixels + 2 * static_cast<size_t>(index), 2);
        return Color555ToRgba(c);
    }
    uint32_t c;
    memcpy(&c, pixels + 4 * static_cast<size_t>(index), 4);
    return c;
}

namespace {

// The colour of a texel lit by the corner lights; its alpha is kept.
inline void LitTexel(const TexelSource& source, uint32_t index, uint32_t weights, const int* lights,
                     uint8_t out[4]) {
    uint32_t colour = source.At(index);
    memcpy(out, &colour, 4);
    const float* w = &BilinearTable[0][0][0] + 4 * weights;
    short delta = StretchLight(lights, w);
    for (int c = 0; c < 3; ++c) {
        out[c] = LightenChannel(out[c], delta);
    }
}

bool PackedRgb24(const SDL_Surface* s) {
    const SDL_PixelFormat* f = s->format;
    return f->BytesPerPixel == 3 && f->Rmask == 0x0000FF && f->Gmask == 0x00FF00 &&
           f->Bmask == 0xFF0000 && SDL_BYTEORDER == SDL_LIL_ENDIAN;
}

void StoreMapped(SDL_Surface* target, uint8_t* p, const uint8_t rgb[3]) {
    Uint32 value = SDL_MapRGB(target->format, rgb[0], rgb[1], rgb[2]);
    switch (target->format->BytesPerPixel) {
        case 1:
            *p = static_cast<Uint8>(value);
            break;
        case 2: {
            Uint16 v16 = static_cast<Uint16>(value);
            memcpy(p, &v16, 2);
            break;
        }
        case 3:
#if SDL_BYTEORDER == SDL_BIG_ENDIAN
            p[0] = static_cast<Uint8>(value >> 16);
            p[1] = static_cast<Uint8>(value >> 8);
            p[2] = static_cast<Uint8>(value);
#else
            p[0] = static_cast<Uint8>(value);
            p[1] = static_cast<Uint8>(value >> 8);
            p[2] = static_cast<Uint8>(value >> 16);
#endif
            break;
        default:
            memcpy(p, &value, 4);
            break;
    }
}

}  // namespace

namespace {

// The columns left..right-1 and rows top..bottom-1 of a cell image that lie inside the
// target's clip rectangle.
struct CellClip {
    int left;
    int right;
    int top;
    int bottom;
};

// The texels skip..skip+count-1 of a run, drawn at columns column..column+count-1.
struct RunPart {
    size_t skip;
    size_t count;
    int column;
};

inline RunPart ClipRun(const StretchRun& run, const CellClip& clip) {
    const int first = std::max<int>(run.column, clip.left);
    const int end = std::min<int>(run.column + run.count, clip.right);
    if (run.row < clip.top || run.row >= clip.bottom || first >= end) {
        return {0, 0, first};
    }
    return {static_cast<size_t>(first - run.column), static_cast<size_t>(end - first), first};
}

// Calls draw(part, first, row) for each run's part inside the clip, `first` being the
// number of the part's first texel in the map.
template <class Draw>
void ForEachRunPart(const StretchMap& map, const CellClip& clip, Draw draw) {
    size_t first = 0;
    for (size_t r = 0; r < map.runCount; ++r) {
        const StretchRun& run = map.runs[r];
        const RunPart part = ClipRun(run, clip);
        if (part.count > 0) {
            draw(part, first + part.skip, run.row);
        }
        first += run.count;
    }
}

}  // namespace

namespace {

#if defined(__SSE2__)
// The corner lights, each in all four lanes.
struct CornerLights {
    __m128 l[4];

    explicit CornerLights(const int* lights) {
        for (int k = 0; k < 4; ++k) {
            l[k] = _mm_set1_ps(static_cast<float>(lights[k]));
        }
    }
};

// A texel's index in the texture's pixels, from a map of either layout.
inline uint32_t EntryIndex(uint32_t texel) {
    return TexelIndex(texel);
}
inline uint32_t EntryIndex(uint16_t place) {
    return place;
}

// The bilinear weights of four texels: the first weight of each in w0, and so on.
struct FourWeights {
    __m128 w0, w1, w2, w3;
};

// The four bilinear weights of texel k; those of texels past `count` weigh nothing.
__attribute__((always_inline)) inline __m128 TexelWeightRow(const uint32_t* texels, size_t k,
                                                            size_t count) {
    return k < count ? _mm_loadu_ps(&BilinearTable[0][0][0] + 4 * TexelWeights(texels[k]))
                     : _mm_setzero_ps();
}

// The weights of texels 0..count-1 of a wide map (count at most 4): each texel's four
// looked up by the index it keeps, then turned into the first weights of the four texels,
// the second ones, and so on (in variables, not an array, so that they stay in registers).
__attribute__((always_inline)) inline FourWeights WeightsOfFour(const uint32_t* texels,
                                                                size_t count, int) {
    __m128 w0 = TexelWeightRow(texels, 0, count), w1 = TexelWeightRow(texels, 1, count);
    __m128 w2 = TexelWeightRow(texels, 2, count), w3 = TexelWeightRow(texels, 3, count);
    _MM_TRANSPOSE4_PS(w0, w1, w2, w3);
    return {w0, w1, w2, w3};
}

// Vectors of N 32-bit lanes (4 or 8), in which the four- and eight-texel paths work out
// the weights of narrow maps alike: their operators being the compiler's, the eight-lane
// ones become AVX2 instructions where the functions compiled for AVX2 inline them.
template <int N>
struct Lanes {
    typedef int32_t Int __attribute__((vector_size(4 * N)));
    typedef float Float __attribute__((vector_size(4 * N)));
};

// The bilinear weights of N texels: the first weight of each in w0, and so on.
template <int N>
struct LaneWeights {
    typename Lanes<N>::Float w0, w1, w2, w3;
};

// The weights of the texels at `places` of a narrow map of a texture 1 << shift texels a
// side (shift at least 5), made as CalcBilinearTable makes those PlacedWeights indexes:
// fx = j * 0.03125 and fy = i * 0.03125 (exact), then the products fx * fy, (1 - fx) * fy,
// fx * (1 - fy) and (1 - fx) * (1 - fy). PlacedWeights takes i = (last - tx) * 32 >> shift
// and j = (last - row) * 32 >> shift, which are 31 - (tx >> (shift - 5)) and 31 - (row >>
// (shift - 5)) (31 minus a number of 0..31: its bits flipped), row >> (shift - 5) being
// place >> (2 * shift - 5).
template <int N>
__attribute__((always_inline)) inline void PlaceWeights(const typename Lanes<N>::Int& places,
                                                        int shift, LaneWeights<N>* w) {
    using Float = typename Lanes<N>::Float;
    const typename Lanes<N>::Int i = ((places & ((1 << shift) - 1)) >> (shift - 5)) ^ 31;
    const typename Lanes<N>::Int j = (places >> (2 * shift - 5)) ^ 31;
    const Float fx = __builtin_convertvector(j, Float) * 0.03125f;
    const Float fy = __builtin_convertvector(i, Float) * 0.03125f;
    w->w0 = fx * fy;
    w->w1 = (1.0f - fx) * fy;
    w->w2 = fx * (1.0f - fy);
    w->w3 = (1.0f - fx) * (1.0f - fy);
}

// The weights of texels 0..3 of a narrow map, worked out from their places. Their places
// are read in one load: those of a group shorter than four, past its end, are whatever
// follows it (each map is followed by MAP_SLACK bytes it may read), and the texels of
// those lanes are neither gathered nor stored.
__attribute__((always_inline)) inline FourWeights WeightsOfFour(const uint16_t* places, size_t,
                                                                int shift) {
    const __m128i packed = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(places));
    LaneWeights<4> w;
    PlaceWeights<4>((Lanes<4>::Int)_mm_unpacklo_epi16(packed, _mm_setzero_si128()), shift, &w);
    return {w.w0, w.w1, w.w2, w.w3};
}

// The light deltas of four texels of weights `w`, as StretchLight computes them: the same
// products and sums in the same order.
__attribute__((always_inline)) inline __m128i FourDeltas(const FourWeights& w,
                                                         const CornerLights& c) {
    __m128 light = _mm_add_ps(_mm_mul_ps(c.l[0], w.w0), _mm_mul_ps(c.l[1], w.w1));
    light = _mm_add_ps(light, _mm_mul_ps(c.l[2], w.w2));
    light = _mm_add_ps(light, _mm_mul_ps(c.l[3], w.w3));
    // Truncated to int, then to short, sign and all.
    __m128i delta = _mm_cvttps_epi32(light);
    return _mm_srai_epi32(_mm_slli_epi32(delta, 16), 16);
}

// Four RGBA texels lit by their deltas: each channel plus its texel's delta, clamped to
// 0..255 as LightenChannel does. The sums are taken in saturating 16-bit lanes (a channel
// is at most 255 and a delta a short, so only sums past 32767 saturate, and those clamp
// to 255 all the same), then packed to bytes with unsigned saturation.
inline __m128i LightFour(__m128i texels, __m128i deltas) {
    const __m128i zero = _mm_setzero_si128();
    __m128i d16 = _mm_packs_epi32(deltas, deltas);  // d0 d1 d2 d3 d0 d1 d2 d3
    d16 = _mm_unpacklo_epi16(d16, d16);             // d0 d0 d1 d1 d2 d2 d3 d3
    __m128i first = _mm_adds_epi16(_mm_unpacklo_epi8(texels, zero), _mm_unpacklo_epi32(d16, d16));
    __m128i second = _mm_adds_epi16(_mm_unpackhi_epi8(texels, zero), _mm_unpackhi_epi32(d16, d16));
    return _mm_packus_epi16(first, second);
}

// Whether none of four RGBA texels has an alpha of 0.
inline bool AllOpaque(__m128i texels) {
    const __m128i alpha = _mm_srli_epi32(texels, 24);
    return _mm_movemask_epi8(_mm_cmpeq_epi32(alpha, _mm_setzero_si128())) == 0;
}

// Texels of 32-bit textures, gathered as they are into the lanes of a vector (lane by lane,
// as a vector load of four separate stores would wait for them); some may have an alpha
// of 0. Lanes past `count` are 0.
struct Rgba32Texels {
    static const int kBytes = 4;
    static const bool kOpaque = false;

    static __m128i Lane(const uint8_t* pixels, uint32_t index) {
        int32_t c;
        memcpy(&c, pixels + 4 * static_cast<size_t>(index), 4);
        return _mm_cvtsi32_si128(c);
    }

    template <class Entry>
    static __m128i Gather(const uint8_t* pixels, const Entry* texels, size_t count) {
        const __m128i zero = _mm_setzero_si128();
        __m128i first = Lane(pixels, EntryIndex(texels[0]));
        __m128i second = count > 1 ? Lane(pixels, EntryIndex(texels[1])) : zero;
        __m128i third = count > 2 ? Lane(pixels, EntryIndex(texels[2])) : zero;
        __m128i fourth = count > 3 ? Lane(pixels, EntryIndex(texels[3])) : zero;
        return _mm_unpacklo_epi64(_mm_unpacklo_epi32(first, second),
                                  _mm_unpacklo_epi32(third, fourth));
    }
};

// Texels of 16-bit 5-5-5 textures, each channel shifted up by three into the 32-bit
// colour Color555ToRgba makes; all opaque.
struct Rgb555Texels {
    static const int kBytes = 2;
    static const bool kOpaque = true;

    static int Texel(const uint8_t* pixels, uint32_t index) {
        uint16_t c;
        memcpy(&c, pixels + 2 * static_cast<size_t>(index), 2);
        return c;
    }

    template <class Entry>
    static __m128i Gather(const uint8_t* pixels, const Entry* texels, size_t count) {
        __m128i c = _mm_cvtsi32_si128(Texel(pixels, EntryIndex(texels[0])));
        if (count > 1) {
            c = _mm_insert_epi16(c, Texel(pixels, EntryIndex(texels[1])), 2);
        }
        if (count > 2) {
            c = _mm_insert_epi16(c, Texel(pixels, EntryIndex(texels[2])), 4);
        }
        if (count > 3) {
            c = _mm_insert_epi16(c, Texel(pixels, EntryIndex(texels[3])), 6);
        }
        const __m128i red = _mm_and_si128(_mm_srli_epi32(c, 7), _mm_set1_epi32(0xF8));
        const __m128i green = _mm_and_si128(_mm_slli_epi32(c, 6), _mm_set1_epi32(0xF800));
        const __m128i blue = _mm_and_si128(_mm_slli_epi32(c, 19), _mm_set1_epi32(0xF80000));
        const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
        return _mm_or_si128(_mm_or_si128(red, green), _mm_or_si128(blue, alpha));
    }
};

// Stores four lit texels as whole 24-bit pixels from p on: each 4-byte store's last byte
// is the next one's first.
inline void StoreFour(const uint32_t* out, uint8_t* p) {
    memcpy(p, &out[0], 4);
    memcpy(p + 3, &out[1], 4);
    memcpy(p + 6, &out[2], 4);
    memcpy(p + 9, &out[3], 2);
    p[11] = static_cast<uint8_t>(out[3] >> 16);
}

// Stores the lit texels 0..count-1 (count at most 8) whose source texel (in `in`) has an
// alpha not 0.
inline void StoreDrawn(const uint32_t* out, const uint32_t* in, size_t count, uint8_t* p) {
#pragma GCC unroll 8
    for (size_t k = 0; k < count; ++k) {
        if ((in[k] >> 24) == 0) {  // alpha, the highest byte
            continue;
        }
        memcpy(p + 3 * k, &out[k], 2);  // red and green
        p[3 * k + 2] = static_cast<uint8_t>(out[k] >> 16);
    }
}

// Texels 0..count-1 of a run (count at most 4) of a map of either layout (`shift` as the
// map's), whose pixels lie side by side from p on: gathered, lit four at once, and stored
// where their alpha is not 0. Called with count 4 for all but the last group of a run, so
// that the loops over k unroll (the pragmas ask for it where the compiler would not by
// itself).
template <class Texels, class Entry>
__attribute__((always_inline)) inline void CompositeGroup(const Entry* texels, size_t count,
                                                          const uint8_t* pixels,
                                                          const CornerLights& lights, int shift,
                                                          uint8_t* p) {
    const __m128i source = Texels::Gather(pixels, texels, count);
    uint32_t out[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     LightFour(source, FourDeltas(WeightsOfFour(texels, count, shift), lights)));
    if (count == 4 && (Texels::kOpaque || AllOpaque(source))) {
        StoreFour(out, p);
        return;
    }
    uint32_t in[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(in), source);
    StoreDrawn(out, in, count, p);
}

// Asks for the texels first..end-1 of a map to be loaded.
template <class Texels, class Entry>
inline void PrefetchTexels(const Entry* texels, size_t first, size_t end, const uint8_t* pixels) {
    for (size_t t = first; t < end; ++t) {
        const size_t at = Texels::kBytes * static_cast<size_t>(EntryIndex(texels[t]));
        _mm_prefetch(reinterpret_cast<const char*>(pixels + at), _MM_HINT_T0);
    }
}

// The packed 24-bit case: the parts of the runs inside the clip, with no per-pixel tests
// but alpha, drawn by group(texels, count, p) `Lanes` texels at a time and then the
// shorter rest of each run. The texels of a cell lie scattered over its texture (each
// column of the cell is an anti-diagonal of it), and the texture is seldom in the cache
// when a cell begins: the load of each texel is asked for PREFETCH_AHEAD texels before it
// is drawn, so that the loads overlap one another and the drawing.
template <class Texels, size_t Lanes, class Entry, class Group>
inline void CompositeGroups(const StretchMap& map, const Entry* all, const uint8_t* pixels,
                            const CellClip& clip, uint8_t* target, int pitch, int x, int y,
                            const Group& group) {
    const size_t PREFETCH_AHEAD = 96;
    const size_t count = map.texelCount;
    PrefetchTexels<Texels>(all, 0, std::min(PREFETCH_AHEAD, count), pixels);
    ForEachRunPart(map, clip, [&](const RunPart& part, size_t first, int row) {
        uint8_t* p = target + static_cast<ptrdiff_t>(y + row) * pitch + 3 * (x + part.column);
        const Entry* texels = all + first;
        const size_t ahead = first + PREFETCH_AHEAD;
        size_t k = 0;
        for (; k + Lanes <= part.count; k += Lanes) {
            if (ahead + k + Lanes <= count) {
                PrefetchTexels<Texels>(all, ahead + k, ahead + k + Lanes, pixels);
            }
            group(texels + k, Lanes, p + 3 * k);
        }
        if (k < part.count) {
            group(texels + k, part.count - k, p + 3 * k);
        }
    });
}

// Draws the groups of a map in the layout it has, as CompositeGroups does.
template <class Texels, size_t Lanes, class Group>
inline void CompositeLayout(const StretchMap& map, const uint8_t* pixels, const CellClip& clip,
                            uint8_t* target, int pitch, int x, int y, const Group& group) {
    if (map.places) {
        CompositeGroups<Texels, Lanes>(map, map.places, pixels, clip, target, pitch, x, y, group);
    } else {
        CompositeGroups<Texels, Lanes>(map, map.texels, pixels, clip, target, pitch, x, y, group);
    }
}

// Draws a group of up to four texels.
template <class Texels>
struct FourTexels {
    const uint8_t* pixels;
    CornerLights lights;
    int shift;  // the map's

    template <class Entry>
    __attribute__((always_inline)) void operator()(const Entry* texels, size_t count,
                                                   uint8_t* p) const {
        CompositeGroup<Texels>(texels, count, pixels, lights, shift, p);
    }
};

template <class Texels>
void CompositeFours(const StretchMap& map, const uint8_t* pixels, const int* lights,
                    const CellClip& clip, uint8_t* target, int pitch, int x, int y) {
    CompositeLayout<Texels, 4>(map, pixels, clip, target, pitch, x, y,
                               FourTexels<Texels>{pixels, CornerLights(lights), map.shift});
}

// Eight texels at a time, on CPUs with AVX2. These functions are compiled for AVX2 alone,
// the rest of the program staying plain x86-64, and called only where the CPU has it. FMA
// stays off: a fused multiply-add rounds once where the four-texel path rounds twice, and
// a light on the edge of an integer would then truncate differently.

// The corner lights, each in all eight lanes.
struct CornerLights8 {
    __m256 l[4];

    AVX2_CODE explicit CornerLights8(const int* lights) {
        for (int k = 0; k < 4; ++k) {
            l[k] = _mm256_set1_ps(static_cast<float>(lights[k]));
        }
    }
};

// The bilinear weights of eight texels, as FourWeights those of four: texels 0..3 in the
// low half of each, 4..7 in the high one.
struct EightWeights {
    __m256 w0, w1, w2, w3;
};

// The four weights of texel k and of texel k + 4; those of texels past `count` are 0.
AVX2_CODE inline __m256 WeightPair(const uint32_t* texels, size_t k, size_t count) {
    return _mm256_set_m128(TexelWeightRow(texels, k + 4, count), TexelWeightRow(texels, k, count));
}

// The weights of texels 0..count-1 of a wide map (count at most 8): texels k and k + 4
// side by side, then each half transposed as in WeightsOfFour.
AVX2_CODE inline EightWeights WeightsOfEight(const uint32_t* texels, size_t count, int) {
    const __m256 r0 = WeightPair(texels, 0, count), r1 = WeightPair(texels, 1, count);
    const __m256 r2 = WeightPair(texels, 2, count), r3 = WeightPair(texels, 3, count);
    const __m256 low01 = _mm256_unpacklo_ps(r0, r1), low23 = _mm256_unpacklo_ps(r2, r3);
    const __m256 high01 = _mm256_unpackhi_ps(r0, r1), high23 = _mm256_unpackhi_ps(r2, r3);
    return {_mm256_shuffle_ps(low01, low23, _MM_SHUFFLE(1, 0, 1, 0)),
            _mm256_shuffle_ps(low01, low23, _MM_SHUFFLE(3, 2, 3, 2)),
            _mm256_shuffle_ps(high01, high23, _MM_SHUFFLE(1, 0, 1, 0)),
            _mm256_shuffle_ps(high01, high23, _MM_SHUFFLE(3, 2, 3, 2))};
}

// The weights of texels 0..7 of a narrow map, as WeightsOfFour works them out.
AVX2_CODE inline EightWeights WeightsOfEight(const uint16_t* places, size_t, int shift) {
    const __m128i packed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(places));
    LaneWeights<8> w;
    PlaceWeights<8>((Lanes<8>::Int)_mm256_cvtepu16_epi32(packed), shift, &w);
    return {w.w0, w.w1, w.w2, w.w3};
}

// The light deltas of eight texels of weights `w`, each computed as FourDeltas computes it.
AVX2_CODE inline __m256i EightDeltas(const EightWeights& w, const CornerLights8& c) {
    __m256 light = _mm256_add_ps(_mm256_mul_ps(c.l[0], w.w0), _mm256_mul_ps(c.l[1], w.w1));
    light = _mm256_add_ps(light, _mm256_mul_ps(c.l[2], w.w2));
    light = _mm256_add_ps(light, _mm256_mul_ps(c.l[3], w.w3));
    const __m256i delta = _mm256_cvttps_epi32(light);
    return _mm256_srai_epi32(_mm256_slli_epi32(delta, 16), 16);
}

// Eight RGBA texels lit by their deltas, as LightFour lights four: its unpacks and packs
// work within each half, where texels 0..3 and 4..7 lie with their deltas.
AVX2_CODE inline __m256i LightEight(__m256i texels, __m256i deltas) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i d16 = _mm256_packs_epi32(deltas, deltas);
    d16 = _mm256_unpacklo_epi16(d16, d16);
    const __m256i first =
        _mm256_adds_epi16(_mm256_unpacklo_epi8(texels, zero), _mm256_unpacklo_epi32(d16, d16));
    const __m256i second =
        _mm256_adds_epi16(_mm256_unpackhi_epi8(texels, zero), _mm256_unpackhi_epi32(d16, d16));
    return _mm256_packus_epi16(first, second);
}

AVX2_CODE inline bool AllOpaque(__m256i texels) {
    const __m256i alpha = _mm256_srli_epi32(texels, 24);
    return _mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, _mm256_setzero_si256())) == 0;
}

// Texels 0..count-1 (count at most 8) gathered four by four; lanes past `count` are 0.
template <class Texels, class Entry>
AVX2_CODE inline __m256i GatherEight(const uint8_t* pixels, const Entry* texels, size_t count) {
    const __m128i low = Texels::Gather(pixels, texels, std::min<size_t>(count, 4));
    const __m128i high =
        count > 4 ? Texels::Gather(pixels, texels + 4, count - 4) : _mm_setzero_si128();
    return _mm256_set_m128i(high, low);
}

// Texels 0..count-1 of a run (count at most 8), as CompositeGroup draws up to four.
template <class Texels>
struct EightTexels {
    const uint8_t* pixels;
    CornerLights8 lights;
    int shift;  // the map's

    template <class Entry>
    AVX2_CODE void operator()(const Entry* texels, size_t count, uint8_t* p) const {
        const __m256i source = GatherEight<Texels>(pixels, texels, count);
        const __m256i lit =
            LightEight(source, EightDeltas(WeightsOfEight(texels, count, shift), lights));
        if (count == 8 && (Texels::kOpaque || AllOpaque(source))) {
            StorePacked24(lit, p);
            return;
        }
        uint32_t out[8], in[8];
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), lit);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(in), source);
        StoreDrawn(out, in, count, p);
    }
};

// Flattened, so that all it calls is compiled into it for AVX2.
template <class Texels>
AVX2_CODE __attribute__((flatten)) void CompositeEights(const StretchMap& map,
                                                        const uint8_t* pixels, const int* lights,
                                                        const CellClip& clip, uint8_t* target,
                                                        int pitch, int x, int y) {
    CompositeLayout<Texels, 8>(map, pixels, clip, target, pitch, x, y,
                               EightTexels<Texels>{pixels, CornerLights8(lights), map.shift});
}

void CompositeRuns(const StretchMap& map, const TexelSource& source, const int* lights,
                   const CellClip& clip, uint8_t* target, int pitch, int x, int y,
                   CompositeLanes lanes) {
    const bool eight = lanes != CompositeLanes::Four && CanCompositeEight();
    if (source.bytes == 2) {
        (eight ? CompositeEights<Rgb555Texels> : CompositeFours<Rgb555Texels>)(map, source.pixels,
                                                                               lights, clip, target,
                                                                               pitch, x, y);
    } else {
        (eight ? CompositeEights<Rgba32Texels> : CompositeFours<Rgba32Texels>)(map, source.pixels,
                                                                               lights, clip, target,
                                                                               pitch, x, y);
    }
}
#else
// The packed 24-bit case: the parts of the runs inside the clip, with no per-pixel tests
// but alpha.
void CompositeRuns(const StretchMap& map, const TexelSource& source, const int* lights,
                   const CellClip& clip, uint8_t* target, int pitch, int x, int y, CompositeLanes) {
    ForEachRunPart(map, clip, [&](const RunPart& part, size_t first, int row) {
        uint8_t* p = target + static_cast<ptrdiff_t>(y + row) * pitch + 3 * (x + part.column);
        for (size_t t = first; t < first + part.count; ++t, p += 3) {
            uint8_t lit[4];
            LitTexel(source, map.Index(t), map.Weights(t), lights, lit);
            if (lit[3] != 0) {
                memcpy(p, lit, 3);
            }
        }
    });
}
#endif

}  // namespace

bool CanCompositeEight() {
#if defined(__SSE2__)
    return CpuHasAvx2();
#else
    return false;
#endif
}

void CompositeStretched(const StretchMap& map, const TexelSource& source, const int* lights,
                        SDL_Surface* target, int x, int y, CompositeLanes lanes) {
    const SDL_Rect& clip = target->clip_rect;
    const int x0 = clip.x, y0 = clip.y, x1 = clip.x + clip.w, y1 = clip.y + clip.h;
    if (!source.bytes || x >= x1 || x + CELL_WIDTH <= x0 || y >= y1 || y + map.height <= y0) {
        return;
    }
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) {
        return;
    }
    uint8_t* pixels = static_cast<uint8_t*>(target->pixels);
    const int bpp = target->format->BytesPerPixel;
    if (PackedRgb24(target)) {
        const CellClip cell = {std::max(x0 - x, 0), std::min(x1 - x, CELL_WIDTH),
                               std::max(y0 - y, 0), std::min(y1 - y, map.height)};
        CompositeRuns(map, source, lights, cell, pixels, target->pitch, x, y, lanes);
    } else {
        map.ForEachTexel([&](int row, int column, uint32_t index, uint32_t weights) {
            const int tx = x + column;
            const int ty = y + row;
            if (tx < x0 || tx >= x1 || ty < y0 || ty >= y1) {
                return;
            }
            uint8_t lit[4];
            LitTexel(source, index, weights, lights, lit);
            if (lit[3] == 0) {
                return;
            }
            StoreMapped(target, pixels + static_cast<ptrdiff_t>(ty) * target->pitch + tx * bpp,
                        lit);
        });
    }
    if (SDL_MUSTLOCK(target)) {
        SDL_UnlockSurface(target);
    }
}

namespace {

const size_t MAX_CACHED_CELLS = 4096;

bool FitsBits(int v, int bits) {
    return v >= -(1 << (bits - 1)) && v < (1 << (bits - 1));
}

// The cell's pixels lit, and the spans of those drawn (alpha not 0): within a run, the
// neighbouring drawn pixels. Pixels outside the spans are left as they were.
void BuildLitCell(const StretchMap& map, const TexelSource& source, const int* lights,
                  LitCell* cell) {
    cell->rgb.resize(static_cast<size_t>(CELL_WIDTH) * map.height * 3);
    cell->spans.clear();
    size_t t = 0;
    for (size_t r = 0; r < map.runCount; ++r) {
        const StretchRun& run = map.runs[r];
        uint8_t* line = &cell->rgb[3 * static_cast<size_t>(run.row) * CELL_WIDTH];
        bool open = false;  // whether the last span ends at the previous pixel
        for (int column = run.column; column < run.column + run.count; ++column, ++t) {
            uint8_t lit[4];
            LitTexel(source, map.Index(t), map.Weights(t), lights, lit);
            if (lit[3] == 0) {
                open = false;
                continue;
            }
            memcpy(line + 3 * column, lit, 3);
            if (open) {
                ++cell->spans.back().end;
            } else {
                cell->spans.push_back(
                    {run.row, static_cast<uint16_t>(column), static_cast<uint16_t>(column + 1)});
                open = true;
            }
        }
    }
}

void CopyLitCell(const LitCell& cell, SDL_Surface* target, int x, int y) {
    const SDL_Rect& clip = target->clip_rect;
    const int x0 = clip.x, y0 = clip.y, x1 = clip.x + clip.w, y1 = clip.y + clip.h;
    uint8_t* pixels = static_cast<uint8_t*>(target->pixels);
    for (const LitCell::Span& s : cell.spans) {
        int ty = y + s.row;
        int first = std::max(x + s.first, x0);
        int end = std::min(x + s.end, x1);
        if (ty < y0 || ty >= y1 || first >= end) {
            continue;
        }
        memcpy(pixels + static_cast<ptrdiff_t>(ty) * target->pitch + 3 * first,
               &cell.rgb[3 * (static_cast<size_t>(s.row) * CELL_WIDTH + (first - x))],
               3 * static_cast<size_t>(end - first));
    }
}

}  // namespace

void StretchedCellPainter::Draw(const StretchMap& map, int dTop, int dBottom, int dRight,
                                int texmapId, const TexelSource& source, const int* lights,
                                SDL_Surface* target, int x, int y) {
    bool even = lights[0] == lights[1] && lights[1] == lights[2] && lights[2] == lights[3];
    if (!source.bytes || !even || !PackedRgb24(target) || SDL_MUSTLOCK(target) ||
        !FitsBits(dTop, 12) || !FitsBits(dBottom, 12) || !FitsBits(dRight, 12) ||
        !FitsBits(lights[0], 12) || texmapId < 0 || texmapId > 0xFFFF) {
        CompositeStretched(map, source, lights, target, x, y);
        return;
    }
    uint64_t key =
        static_cast<uint64_t>(dTop & 0xFFF) | static_cast<uint64_t>(dBottom & 0xFFF) << 12 |
        static_cast<uint64_t>(dRight & 0xFFF) << 24 |
        static_cast<uint64_t>(lights[0] & 0xFFF) << 36 | static_cast<uint64_t>(texmapId) << 48;
    if (textureLoads != Texture::LoadCount()) {
        textureLoads = Texture::LoadCount();
        Clear();
    }
    auto found = cells.find(key);
    if (found == cells.end()) {
        if (cells.size() >= MAX_CACHED_CELLS) {
            Clear();
        }
        found = cells.emplace(key, LitCell()).first;
        if (!spare.empty()) {
            found->second = std::move(spare.back());
            spare.pop_back();
        }
        BuildLitCell(map, source, lights, &found->second);
    }
    CopyLitCell(found->second, target, x, y);
}

void StretchedCellPainter::Clear() {
    for (auto& held : cells) {
        spare.push_back(std::move(held.second));
    }
    cells.clear();
}
