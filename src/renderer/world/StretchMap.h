#pragma once

// The making of the mappings of stretched land cells (see StretchMap): a mapping of a shape
// is built once and kept (StretchMapCache.h).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Geometry.h"
#include "renderer/kernels/StretchedCell.h"

// The rows of the image of a cell whose top, bottom and right corners lie dTop, dBottom and
// dRight rows below its left one (negative: above); `off` is where its top row lies
// relative to the left corner.
int CalcStretchHeight(int dTop, int dBottom, int dRight, int& off);

// The layout a map is built in: narrow where the texture allows it, or wide regardless.
enum class StretchLayout { Best, Wide };

// The mapping of a cell image of height h whose top row lies `off` rows above the left
// corner, for a square texture of `size` pixels (at most MAX_STRETCH_TEXTURE) whose rows
// are `rowTexels` texels apart, in `layout`.
void BuildStretchMap(int dTop, int dBottom, int dRight, int size, int rowTexels, int h, int off,
                     StretchMap* map, StretchLayout layout = StretchLayout::Best);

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

// Points map at the map placed in the arena at `base`.
void ShowPlaced(const unsigned char* base, const StretchPlacement& placed, StretchMap* map);

// The walk down one column of the cell image: rows first..last, the texel position
// moving by `step` per row.
struct ColumnWalk {
    int first;
    int last;
    float texX;
    float texY;
    float step;
};

// The making of one mapping: first its shape (the columns each image row holds), which
// gives its size, then its runs and texels, written into memory of that size.
class StretchMapBuilder {
public:
    StretchMapBuilder(int dTop, int dBottom, int dRight, int textureSize, int textureRow, int h,
                      int off, StretchScratch& s, StretchLayout layout = StretchLayout::Best);

    size_t Runs() const { return runs; }
    size_t Texels() const { return texels; }
    size_t Bytes() const;
    // Where the map written at byte `at` of an arena lies, and its layout.
    StretchPlacement Placed(size_t at) const {
        return {at, static_cast<uint32_t>(runs), static_cast<uint32_t>(texels), height, shift};
    }

    // Writes the map into the Bytes() bytes at `at`, 8-byte aligned.
    void Write(unsigned char* at);
    // Writes the map at byte `at` of `base`; where it lies.
    StretchPlacement WriteAt(unsigned char* base, size_t at) {
        Write(base + at);
        return Placed(at);
    }
    // Writes the map into map's own storage.
    void WriteOwn(StretchMap* map);

private:
    void WriteRuns(StretchRun* out);
    void MakeTables();
    template <class Entry>
    void Walk(const ColumnWalk& c, Entry* out);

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
