#pragma once

#include <cstdio>
#include <string>

#include "base/RunOptions.h"

// The report of `varnel --info` on the client folder of the settings (nConfig::mulpath):
// each file the program reads, found or missing (under the name found, whatever its case),
// and its size; the map's geometry; the statics index, tile data, art and texture counts;
// the configured area, image size and output; and whether a render would work, and why
// not. Reads file sizes, headers and indexes only. The files are those a render with
// `options` reads (its facet; radarcol.mul for a radar map): a container of a newer client
// in place of the classic files it stands for when the program would read it, and the
// facet's diff files unless DIFFS is 0. The size and
// the reasons follow the style, DETAIL and the kind of output, as the run does.
// `settings` says where the settings came from. True when the map can be rendered.
bool ReportClientFolder(const std::string& settings, const RunOptions& options, FILE* out);
