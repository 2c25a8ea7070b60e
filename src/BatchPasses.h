#pragma once

#include "BitmapOutput.h"
#include "output/ImageSink.h"

class Renderer;

// Drawing threads for a batch run: VARNEL_THREADS (1..16) when set, otherwise one per
// core, at most two (each thread holds its own surface, blocks and image caches).
int PassThreads();

enum class PassesResult { Written, WriteFailed, Interrupted };

// Bytes from one row of a pass row's strip to the next: 3 x Wd, packed RGB.
uint64_t StripPitch(const PassGeometry& g);

// Draws every pass of the image and hands each finished pass row to the sink. Pass rows
// are shared out among `threads` drawing threads, each with its own surface, block buffer
// and texture buffer; the calling thread hands the rows to the sink and prints the pass
// counters, both in pass order, as the rows finish. WriteFailed when a row could not be
// drawn or handed over (an out-of-memory error is logged; a sink's error is left to the
// caller): the counters then end with that row's. Interrupted when a stop signal came: the
// drawing stops between passes and the counters end with the last row finished before
// it. A renderer that is not streaming is drawn by one thread on the screen surface.
PassesResult RenderPasses(const PassGeometry& g, Renderer* renderer, ImageSink& sink, int threads);
