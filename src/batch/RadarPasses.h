#pragma once

#include "batch/BatchPasses.h"
#include "output/BitmapOutput.h"
#include "output/ImageSink.h"

class RadarMap;

// Draws the radar image of the cells (minx, miny) .. (minx + W0 - 1, miny + H0 - 1) pass
// by pass, 1024 x 1024 cells each, reduced by the detail level as the isometric passes
// are, gathers each pass row in a strip and hands it to the sink. Reports progress as
// RenderPasses does. WriteFailed when the sink did not take a row, NoMemory when the passes
// had no memory (logged), Interrupted when a stop signal came (the drawing stops between passes).
PassesResult RenderRadarPasses(const PassGeometry& g, RadarMap& radar, int minx, int miny,
                               ImageSink& sink, const PassReport& report = PassReport());
