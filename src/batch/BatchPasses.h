#pragma once

#include <cstddef>
#include <cstdint>

#include "output/BitmapOutput.h"
#include "output/ImageSink.h"
#include "renderer/world/ImageStore.h"

class DrawContext;
class MarkerOverlay;
class Renderer;
struct SDL_Surface;

const int MAX_PASS_THREADS = 16;

// Bytes the strips of pass rows take at most in a run: a pass row of the widest facets at
// full detail is about 0.76 GB, so their web maps draw and hand over one row at a time.
const uint64_t PASS_STRIP_BUDGET = uint64_t(1) << 30;

// Drawing threads for a batch run: VARNEL_THREADS (1..16) when set, otherwise one per
// core, at most two (each thread holds its own surface, blocks and image caches).
int PassThreads();

// Told how far the passes have come, on the thread that called RenderPasses: Begin before
// the first pass, Update now and then while they are drawn (the passes drawn so far, in
// whatever order the threads drew them), End when the drawing is over.
class PassProgress {
public:
    virtual ~PassProgress() = default;
    virtual void Begin(const PassGeometry& g) = 0;
    virtual void Update(int passesDrawn) = 0;
    virtual void End() = 0;
};

// How the passes are reported: the progress lines on standard output, and an observer.
struct PassReport {
    bool printLines = true;
    PassProgress* progress = nullptr;
};

enum class PassesResult { Written, WriteFailed, NoMemory, Interrupted };

// The area line and the start of the progress line ("Rendering %i blocks ", the number of
// passes), which every style of image prints before its passes.
void PrintPassesStart(const PassGeometry& g);

// Bytes from one row of a pass row's strip to the next: 3 x Wd, packed RGB.
uint64_t StripPitch(const PassGeometry& g);

// Draws every pass of the image and hands each finished pass row to the sink. Pass rows
// are shared out among `threads` drawing threads, each with its own surface and drawing
// context; the calling thread hands the rows to the sink and prints the pass counters,
// both in pass order, as the rows finish. WriteFailed when a row could not be handed
// over (the sink's error is left to the caller), NoMemory when one could not be drawn for
// want of memory (logged): the counters then end with that row's. Interrupted when a stop
// signal came: the drawing stops between passes and the counters end with the last row
// finished before it.
//
// The first thread draws on `surface` (PASS_SIZE pixels a side) with the caller's context
// `first`, whose blocks the area was measured with; the others on surfaces like it, with
// contexts of their own whose images come from the store of `first` (made for `threads`
// readers, shared by all). A renderer that is not streaming is drawn by the first thread
// alone. The geometry's passes are PASS_SIZE pixels a side.
//
// `markers`, when not null, are drawn over each pass row once all its passes are in it,
// by the thread that finished the row, before the row goes to the sink.
//
// `selection` names the pass rows drawn (by default all of them): the others are neither
// drawn nor handed to the sink, and the counters and the progress count only the passes
// of the rows drawn.
//
// The strips of the pass rows being drawn and handed over take at most `stripBudget`
// bytes, one strip at least: with fewer strips than threads, the threads draw the passes
// of the same row.
PassesResult RenderPasses(const PassGeometry& g, const Renderer* renderer, ImageSink& sink,
                          int threads, const PassReport& report, DrawContext& first,
                          SDL_Surface* surface, const MarkerOverlay* markers = nullptr,
                          const PassRowSelection& selection = PassRowSelection(),
                          uint64_t stripBudget = PASS_STRIP_BUDGET);

// The geometry the counters and the progress are given for the rows of `selection`: as
// many pass rows as are selected, and the full-detail height in proportion.
PassGeometry CountedGeometry(const PassGeometry& g, const PassRowSelection& selection);
