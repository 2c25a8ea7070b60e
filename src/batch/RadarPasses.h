#pragma once

#include "batch/BatchPasses.h"
#include "output/BitmapOutput.h"
#include "output/ImageSink.h"

class MarkerOverlay;
class RadarMap;

// Draws the radar image of the cells (minx, miny) .. (minx + W0 - 1, miny + H0 - 1) pass
// by pass, g.passSize x g.passSize cells each, reduced by the detail level as the
// isometric passes are, gathers each pass row in a strip, draws `markers` (when not null)
// over it and hands it to the sink. Reports progress as RenderPasses does. WriteFailed when
// the sink did not take a row, NoMemory when the passes had no memory (logged), Interrupted
// when a stop signal came (the drawing stops between passes). Only the pass rows of
// `selection` are drawn and handed over, as RenderPasses does.
PassesResult RenderRadarPasses(const PassGeometry& g, RadarMap& radar, int minx, int miny,
                               ImageSink& sink, const PassReport& report = PassReport(),
                               const MarkerOverlay* markers = nullptr,
                               const PassRowSelection& selection = PassRowSelection());
