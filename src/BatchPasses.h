#pragma once

#include <cstddef>

#include "BitmapOutput.h"
#include "renderer/ImageStore.h"

class Renderer;

// Drawing threads for a batch run: VARNEL_THREADS (1..16) when set, otherwise one per
// core, at most two (each thread holds its own surface, blocks and image caches).
int PassThreads();

enum class PassesResult { Written, WriteFailed, Interrupted };

// Draws every pass of the image and writes each pass row at its place in the file. Pass
// rows are shared out among `threads` drawing threads, each with its own surface, block
// buffer and texture buffer; the calling thread prints the pass counters in pass order as
// the rows finish. WriteFailed when a row could not be written (an out-of-memory error is
// logged; a write error is left to the caller): the counters then end with that row's.
// Interrupted when a stop signal came: the drawing stops between passes and the counters
// end with the last row finished before it. A renderer that is not streaming is drawn by
// one thread on the screen surface. The threads share one store of decoded tile images of
// at most `imageBudget` bytes (beyond it, the images decoded first are let go).
PassesResult RenderPasses(const PassGeometry& g, Renderer* renderer, BitmapFile& out, int threads,
                          size_t imageBudget = ImageStore::kDefaultBudget);
