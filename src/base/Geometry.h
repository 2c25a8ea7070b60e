#pragma once

// The isometric projection and the layout of batch passes, shared by the renderer, the view
// buffer, the batch passes and the output geometry.

// A land cell is a 44 x 44-pixel diamond; one cell step is 22 pixels across and 22 down
// (+x to the right, +y to the left), and one unit of altitude lifts a point 4 pixels.
constexpr int CELL_WIDTH = 44;
constexpr int CELL_STEP = CELL_WIDTH / 2;
constexpr int ALTITUDE_STEP = 4;

// A block holds 8 x 8 cells; one block step moves 176 pixels along either screen axis.
constexpr int BLOCK_CELLS = 8;
constexpr int BLOCK_STEP = BLOCK_CELLS * CELL_STEP;
// Block-local y of the top of cell (0, 0)'s box at altitude 0, the top of the block's terrain.
constexpr int CELL_BOX_TOP = -196;

// Art ids below this are land tiles; a static's tile id is drawn with the art id
// FIRST_STATIC_ART + tile id.
constexpr int FIRST_STATIC_ART = 0x4000;

// The batch run draws the image in square passes of PASS_SIZE pixels, and the renderer culls
// whole blocks against a drawing area of CULL_AREA pixels: the two must be the same, or
// blocks at the edge of a pass are dropped or drawn twice.
constexpr int PASS_SIZE = 1024;
constexpr int CULL_AREA = 1024;
static_assert(CULL_AREA == PASS_SIZE, "blocks are culled against exactly one pass");

// a / b rounded towards minus infinity (block and cell coordinates of negative positions).
constexpr int FloorDiv(int a, int b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}
// a / b rounded towards plus infinity.
constexpr int CeilDiv(int a, int b) {
    return -FloorDiv(-a, b);
}

// Cells from `min` to `max` inclusive: 0 when max < min, at most the largest int (the
// width or height of a radar map of those cells).
constexpr int CellSpan(int min, int max) {
    long long span = static_cast<long long>(max) - min + 1;
    return static_cast<int>(span < 0 ? 0 : span > 0x7FFFFFFF ? 0x7FFFFFFF : span);
}
