#pragma once

class Renderer;

// The interactive view: the renderer's back buffer holds the blocks around its view block
// (blockX, blockY); the view shows the part of it at (scrollX, scrollY). With the scroll at
// its starting point (176, 176) the centre of the view block lies at the centre of the view.

// Draws the blocks around the view block into the back buffer: the terrain of all of them,
// then their statics and characters. Blocks are generated through the block buffer.
void FillBackBuffer(Renderer* renderer);

// The world cell under view pixel (x, y), taken at altitude 0.
void ViewCell(const Renderer& renderer, int x, int y, int* cellX, int* cellY);

// Back-buffer position of the block-local origin of the view block.
void ViewAnchor(int* x, int* y);
