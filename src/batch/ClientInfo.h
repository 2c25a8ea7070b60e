#pragma once

#include <cstdio>
#include <string>

// The report of `varnel --info` on the client folder of the settings (nConfig::mulpath):
// each file the program reads, found or missing, and its size; the map's geometry; the
// statics index, tile data, art and texture counts; the configured area and output; and
// whether a render would work, and why not. Reads file sizes, headers and indexes only.
// The files are those a render of facet `facet` reads: a container of a newer client in
// place of the classic files it stands for when the program would read it.
// `settings` says where the settings came from. True when the map can be rendered.
bool ReportClientFolder(const std::string& settings, int facet, FILE* out);
