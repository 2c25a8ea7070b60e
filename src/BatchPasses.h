#pragma once

#include "BitmapOutput.h"

class Renderer;

// Drawing threads for a batch run: VARNEL_THREADS (1..16) when set, otherwise one per
// core, at most two (each thread holds its own surface, blocks and image caches).
int PassThreads();

// Draws every pass of the image and writes each pass row at its place in the file. Pass
// rows are shared out among `threads` drawing threads, each with its own surface, block
// buffer and texture buffer; the calling thread prints the pass counters in pass order as
// the rows finish. False (error logged) when a row could not be written: the counters
// then end with that row's. A renderer that is not streaming is drawn by one thread on
// the screen surface.
bool RenderPasses(const PassGeometry& g, Renderer* renderer, BitmapFile& out, int threads);
