#pragma once

#include <cstddef>
#include <cstdint>

#include "loaders/ByteReader.h"

// A static image record as the art file holds it: 4 bytes of flags, the width and the
// height (16 bits each), a table of one 16-bit start per row, counted in 16-bit words from
// the end of the table, then the rows' runs. A run is a skip (transparent pixels after the
// end of the run before it), a pixel count and that many 5-5-5 pixels; a skip and count of
// 0 end the row. Every pixel of a run is opaque, black included.
struct StaticArtRecord {
    const uint8_t* data = nullptr;  // the whole record
    size_t size = 0;
    uint32_t width = 0;
    uint32_t height = 0;

    // Where the runs of row y begin; false when the row table or the start lies outside
    // the record.
    bool RowStart(uint32_t y, ByteReader* runs) const;
};

// The width and height of a record; false when it is shorter than its header or an image
// side is 0.
bool ReadStaticArtHeader(const uint8_t* data, size_t size, StaticArtRecord* record);

// Walks the runs of one row from `r` on. Whole runs inside the width and the record go to
// run(column, pixels, count), pixels pointing at count little-endian 5-5-5 pixels; the first
// run that is not whole goes to damaged(column, count, r), r positioned at its pixels, and
// ends the row with damaged's result. True at the row's end, false when the record ends
// before it.
template <class Run, class Damaged>
bool WalkStaticRow(ByteReader& r, uint32_t width, Run run, Damaged damaged) {
    uint32_t column = 0;
    for (;;) {
        const uint16_t skip = r.u16le();
        const uint16_t count = r.u16le();
        if (!r.ok()) {
            return false;
        }
        if (skip == 0 && count == 0) {
            return true;
        }
        column += skip;
        if (count == 0) {
            continue;
        }
        if (!r.has(2 * size_t{count}) || column >= width || count > width - column) {
            return damaged(column, count, r);
        }
        run(column, r.take_bytes(2 * size_t{count}), count);
        column += count;
    }
}

// Whether every row of the record is whole: its start inside the record and each of its
// runs inside the width and the record up to the row's end. Only such records are drawn
// straight from their runs; the others are decoded, which keeps what can be read of them.
bool StaticArtIsWhole(const StaticArtRecord& record);

// Decodes the record into rows of `width` 16-bit pixels, `pitch` bytes apart, that are
// zero (the colour key): each run's pixels with bit 15 set, so that black is not the key;
// what lies outside the width or the record is left out. False when it was damaged.
bool DecodeStaticArt(const StaticArtRecord& record, uint8_t* rows, size_t pitch);
