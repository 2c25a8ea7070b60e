#include "renderer/world/StretchMap.h"

#include <algorithm>

namespace {

int PowerOfTwoShift(int size) {
    for (int shift = 0; shift < 31; ++shift) {
        if (size == 1 << shift) {
            return shift;
        }
    }
    return -1;
}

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

}  // namespace

int CalcStretchHeight(int dTop, int dBottom, int dRight, int& off) {
    off = std::min({0, dTop, dBottom, dRight});
    return std::max({0, dTop, dBottom, dRight}) - off + 1;
}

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

StretchMapBuilder::StretchMapBuilder(int dTop, int dBottom, int dRight, int textureSize,
                                     int textureRow, int h, int off, StretchScratch& s,
                                     StretchLayout layout)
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
        const int from = std::max(columns[i].first - top, 0);
        const int to = std::min(columns[i].last - top, rows - 1);
        if (from <= to) {
            scratch.columns[static_cast<size_t>(from)] ^= uint64_t(1) << i;
            scratch.columns[static_cast<size_t>(to) + 1] ^= uint64_t(1) << i;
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

size_t StretchMapBuilder::Bytes() const {
    return MapBytes(runs, texels, shift);
}

// The runs, row by row, and where the first texel of each row goes.
void StretchMapBuilder::WriteRuns(StretchRun* out) {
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
void StretchMapBuilder::MakeTables() {
    scratch.weightX.resize(static_cast<size_t>(size));    // by tx: 32 * ((last - tx) * 32 / size)
    scratch.weightY.resize(static_cast<size_t>(size));    // by ty: ty * 32 / size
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
void StretchMapBuilder::Walk(const ColumnWalk& c, Entry* out) {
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

void StretchMapBuilder::Write(unsigned char* at) {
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

void StretchMapBuilder::WriteOwn(StretchMap* map) {
    map->storage.resize(Bytes() / sizeof(uint64_t));
    unsigned char* at = reinterpret_cast<unsigned char*>(map->storage.data());
    Write(at);
    ShowPlaced(at, Placed(0), map);
}

// Each column is walked alone, top to bottom, its texel position moving by its step per
// row; each texel is put straight into its place among those of its row, so the map comes
// out row by row, in the order of the image's memory, without a walk over the empty
// places of every row.
void BuildStretchMap(int dTop, int dBottom, int dRight, int size, int rowTexels, int h, int off,
                     StretchMap* map, StretchLayout layout) {
    StretchScratch scratch;
    StretchMapBuilder build(dTop, dBottom, dRight, size, rowTexels, h, off, scratch, layout);
    build.WriteOwn(map);
}
