/*
 * Turns the text of a marker list in one of three formats into markers, plus a list of skipped
 * lines with reasons. ParseMarkers picks the format from the first non-blank line, or failing that
 * from the file extension, and hands the text to that format's parser. Each parser cuts the text
 * into lines or elements, and a per-marker function fills a Marker through shared field checks
 * that return an empty string for success or the reason for failure. Keep then files the result as
 * a marker or a skipped line, so one bad marker does not stop the rest.
 */
#include "loaders/MarkerFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/FacetGeometry.h"
#include "base/Limits.h"

namespace {

const char BOM[] = "\xEF\xBB\xBF";
const char BLANKS[] = " \t\r\n";
const uint64_t kAllBlocks = ~uint64_t{0};  // facets at their widest

std::string Trim(const std::string& text) {
    size_t first = text.find_first_not_of(BLANKS);
    // For a blank text `first` is npos, and substr would throw on it.
    if (first == std::string::npos) {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(BLANKS) - first + 1);
}

std::string Lower(std::string text) {
    // The lambda takes unsigned char because tolower is undefined for negative values, which UTF-8
    // bytes from 0x80 up become where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The text without a leading byte order mark.
size_t TextStart(const std::string& text) {
    return text.compare(0, 3, BOM) == 0 ? 3 : 0;
}

// Well-formed UTF-8 without NUL bytes (a UTF-16 file is full of them).
bool IsUtf8(const char* p, size_t n) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n;) {
        unsigned c = s[i];
        // Bytes that follow the lead byte: 0 (ASCII), 1, 2 or 3; 4 marks a byte no
        // character starts with.
        size_t more = c < 0x80         ? 0
                      : (c >> 5) == 6  ? 1
                      : (c >> 4) == 14 ? 2
                      : (c >> 3) == 30 ? 3
                                       : 4;
        // The last byte needed is at i + more: a three-byte character starting at 8 in a 10-byte
        // text needs index 10 and is cut. Refusing it here keeps the loop below inside the text.
        bool cut = more > 0 && i + more >= n;
        // Lead bytes 0xC0 and 0xC1 could only spell ASCII in two bytes, which UTF-8 forbids.
        if (c == 0 || more == 4 || (more == 1 && c < 0xC2) || cut) {
            return false;
        }
        for (size_t k = 1; k <= more; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) {
                return false;
            }
        }
        i += more + 1;
    }
    return true;
}

// A whole number (an optional sign, then digits) in the int range.
bool ParseInt(const std::string& field, int& out) {
    std::string text = Trim(field);
    // Signs are let through anywhere here; strtol then stops at a misplaced one, so "1-2" and a
    // lone "+" fail the `*end` test below. On failure `out` is left as it was.
    if (text.empty() || text.find_first_not_of("+-0123456789") != std::string::npos) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 10);
    // errno catches values beyond long, and the range test those beyond int where long is wider.
    if (*end != '\0' || errno != 0 || value < INT32_MIN || value > INT32_MAX) {
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

// Colours by name (as the field's map tools write them) or as #RRGGBB / 0xRRGGBB.
bool ParseColor(const std::string& field, uint32_t& out) {
    static const struct {
        const char* name;
        uint32_t rgb;
    } NAMED[] = {{"red", 0xFF3030},    {"green", 0x30D030},  {"blue", 0x4070FF},
                 {"purple", 0xB040E0}, {"black", 0x000000},  {"yellow", 0xFFE040},
                 {"white", 0xFFFFFF},  {"orange", 0xFF9020}, {"cyan", 0x40E0E0},
                 {"gray", 0xA0A0A0},   {"grey", 0xA0A0A0},   {"pink", 0xFF80C0}};
    // Lower-casing first lets the name table, the "0x" prefix and the digit test below deal with
    // one case only.
    std::string text = Lower(Trim(field));
    for (const auto& named : NAMED) {
        if (text == named.name) {
            out = named.rgb;
            return true;
        }
    }
    // `digits` is the length of the prefix, 0 when there is none. Exactly six hex digits must
    // follow: "#FF8000" has 1 + 6 characters and gives 0xFF8000, while "#F80" is refused.
    size_t digits = text.compare(0, 1, "#") == 0 ? 1 : text.compare(0, 2, "0x") == 0 ? 2 : 0;
    if (digits == 0 || text.size() != digits + 6 ||
        text.find_first_not_of("0123456789abcdef", digits) != std::string::npos) {
        return false;
    }
    out = static_cast<uint32_t>(std::strtoul(text.c_str() + digits, nullptr, 16));
    return true;
}

// Reads x, y and facet into `marker` and checks them against the facet's size; empty when
// they are good, else why not.
std::string PlaceFields(const std::string& x, const std::string& y, const std::string& facet,
                        Marker& marker) {
    // The first field that fails decides the reason. By then `marker` may be partly filled, which
    // does no harm because Keep drops a marker that comes with a reason.
    if (!ParseInt(x, marker.x)) {
        return "x is not a number";
    }
    if (!ParseInt(y, marker.y)) {
        return "y is not a number";
    }
    if (!ParseInt(facet, marker.facet)) {
        return "facet is not a number";
    }
    // Has to come before the geometry lookup, which is made for a facet number in range.
    if (marker.facet < 0 || marker.facet >= kFacetCount) {
        return "facet " + std::to_string(marker.facet) + " is not 0.." +
               std::to_string(kFacetCount - 1);
    }
    FacetGeometry size = FacetGeometryFor(marker.facet, kAllBlocks);
    // Width and height count blocks of 8 cells, so a facet 512 blocks high takes y from 0 to 4095.
    if (marker.x < 0 || marker.y < 0 || marker.x >= 8 * size.width || marker.y >= 8 * size.height) {
        return "coordinates " + std::to_string(marker.x) + ", " + std::to_string(marker.y) +
               " are outside facet " + std::to_string(marker.facet);
    }
    return std::string();
}

// The name, checked; empty when good, else why not.
std::string NameField(const std::string& name, Marker& marker) {
    marker.name = Trim(name);
    if (marker.name.empty()) {
        return "no name";
    }
    // The limit counts bytes, so a name with multi-byte characters reaches it with fewer letters.
    if (marker.name.size() > limits::kMarkerNameBytes) {
        return "name longer than " + std::to_string(limits::kMarkerNameBytes) + " bytes";
    }
    return std::string();
}

// The first word of an icon field, in lower case.
std::string IconName(const std::string& field) {
    // "Bank  north" gives "bank"; a blank field gives an empty name.
    std::string text = Trim(field);
    return Lower(text.substr(0, text.find_first_of(BLANKS)));
}

// Calls `take(line number, line)` for each line of the text (without its line break).
template <typename Take>
void ForEachLine(const std::string& text, Take take) {
    size_t start = TextStart(text);
    // The test is <= so that an empty text still gives one line, and a text ending in a line break
    // gives a last empty one; the callers pass over blank lines. Numbers start at 1 and count
    // blank lines too, so they match what an editor shows.
    for (int number = 1; start <= text.size(); ++number) {
        size_t end = text.find('\n', start);
        // Without this, `end + 1` would wrap from npos to 0 and the loop would start over.
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        take(number, line);
        start = end + 1;
    }
}

// Adds the marker, or the problem when `reason` says there is one.
void Keep(MarkerList& list, Marker& marker, int line, const std::string& reason) {
    // A marker without a reason is moved into the list, so the caller must not use it afterwards.
    if (!reason.empty()) {
        list.skipped.push_back({line, reason});
        return;
    }
    marker.line = line;
    list.markers.push_back(std::move(marker));
}

// ---- CSV ----

// The comma-separated fields of a line; quoted fields may hold commas, "" is a quote.
std::vector<std::string> CsvFields(const std::string& line) {
    // Starts with one empty field, so fields[0] exists even for an empty line.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        // Must be tested before the closing quote, or the first of two quotes would end the field.
        // The field "Inn, ""Old""" reads as Inn, "Old" with its comma kept.
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"' && quoted) {
            quoted = false;
        } else if (c == '"' && Trim(fields.back()).empty()) {
            // A quote opens a field only when nothing but blanks came before it, and those blanks
            // are dropped. Further in, as in 5" nail, it is an ordinary character.
            quoted = true;
            fields.back().clear();
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

std::string CsvMarker(const std::vector<std::string>& f, Marker& marker) {
    // Only the first four fields are required, although the message lists the optional ones too.
    if (f.size() < 4) {
        return "missing fields (x,y,facet,name,icon,color[,zoom])";
    }
    std::string reason = PlaceFields(f[0], f[1], f[2], marker);
    if (reason.empty()) {
        reason = NameField(f[3], marker);
    }
    if (f.size() > 4) {
        marker.icon = IconName(f[4]);
    }
    if (f.size() > 5) {
        // A colour that cannot be read does not cost the marker: it is kept with hasColor false.
        marker.hasColor = ParseColor(f[5], marker.color);
    }
    // A blank zoom leaves the marker's initial value in place; one that is present but not a
    // number rejects the marker.
    if (reason.empty() && f.size() > 6 && !Trim(f[6]).empty() && !ParseInt(f[6], marker.zoom)) {
        reason = "zoom is not a number";
    }
    return reason;
}

MarkerList ParseCsv(const std::string& text) {
    MarkerList list;
    list.format = MarkerFormat::Csv;
    bool first = true;
    ForEachLine(text, [&](int number, const std::string& line) {
        if (Trim(line).empty()) {
            return;
        }
        // Checked line by line, so one badly encoded line is reported and the others still load.
        if (!IsUtf8(line.data(), line.size())) {
            list.skipped.push_back({number, "not UTF-8 text"});
            return;
        }
        std::vector<std::string> fields = CsvFields(line);
        int ignored = 0;
        // The first line that gets this far is taken as column titles when its first field is not
        // a number, and is passed over without a report. On later lines the same field is reported
        // as a bad x.
        bool header = first && !ParseInt(fields[0], ignored);
        first = false;
        if (!header) {
            Marker marker;
            Keep(list, marker, number, CsvMarker(fields, marker));
        }
    });
    return list;
}

// ---- automapper ----

// "+icon words: x y facet name words"
std::string AutomapperMarker(const std::string& line, Marker& marker) {
    // The first colon ends the icon words; later ones belong to the name.
    size_t colon = line.find(':');
    if ((line[0] != '+' && line[0] != '-') || colon == std::string::npos) {
        return "not a marker line (+icon: x y facet name)";
    }
    marker.icon = IconName(line.substr(1, colon - 1));
    std::string rest = line.substr(colon + 1);
    std::string fields[3];
    size_t at = 0;
    // Takes three blank-separated words and leaves `at` just past the third. For "+inn: 1420 1700
    // 0 The Inn" these are 1420, 1700 and 0, and the rest, "The Inn", is the name.
    for (std::string& field : fields) {
        size_t start = rest.find_first_not_of(BLANKS, at);
        if (start == std::string::npos) {
            return "missing fields (x y facet name)";
        }
        // min turns npos into the text's length when the word runs to the end; the name is then
        // empty and NameField rejects it.
        at = std::min(rest.find_first_of(BLANKS, start), rest.size());
        field = rest.substr(start, at - start);
    }
    std::string reason = PlaceFields(fields[0], fields[1], fields[2], marker);
    return reason.empty() ? NameField(rest.substr(at), marker) : reason;
}

MarkerList ParseAutomapper(const std::string& text) {
    MarkerList list;
    list.format = MarkerFormat::Automapper;
    ForEachLine(text, [&](int number, const std::string& line) {
        std::string trimmed = Trim(line);
        if (trimmed.empty() || (number == 1 && trimmed == "3")) {
            return;
        }
        Marker marker;
        std::string reason =
            IsUtf8(line.data(), line.size()) ? AutomapperMarker(trimmed, marker) : "not UTF-8 text";
        Keep(list, marker, number, reason);
    });
    return list;
}

// ---- XML ----

// Replaces the five named entities and numeric references of an attribute value.
std::string Unescape(const std::string& value) {
    static const char* const NAMES[][2] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}};
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        bool replaced = false;
        for (const auto& entity : NAMES) {
            size_t length = strlen(entity[0]);
            if (value.compare(i, length, entity[0]) == 0) {
                out += entity[1];
                // Stops on the entity's last character, since the loop adds one more. Replaced
                // text is not scanned again, so "&amp;lt;" gives "&lt;" and not "<".
                i += length - 1;
                replaced = true;
                break;
            }
        }
        size_t semicolon = value.find(';', i);
        // The length limit keeps a stray "&#" from pairing with a semicolon far along in the
        // value.
        if (!replaced && value.compare(i, 2, "&#") == 0 && semicolon != std::string::npos &&
            semicolon - i < 12) {
            bool hex = value.compare(i, 3, "&#x") == 0;
            unsigned long code =
                std::strtoul(value.c_str() + i + (hex ? 3 : 2), nullptr, hex ? 16 : 10);
            // Only ASCII codes are replaced: "&#65;" and "&#x41;" both give A, while "&#233;"
            // stays as written. Code 0 is left alone too, so no NUL gets into a value.
            if (code > 0 && code < 0x80) {
                out += static_cast<char>(code);
                i = semicolon;
                replaced = true;
            }
        }
        if (!replaced) {
            out += value[i];
        }
    }
    return out;
}

// The attributes of one start tag (the text between its name and its '>'), names in lower
// case; false when they do not read as name="value" pairs.
bool ReadAttributes(const std::string& tag, std::vector<std::pair<std::string, std::string>>& out) {
    size_t at = 0;
    while (true) {
        at = tag.find_first_not_of(BLANKS, at);
        // A slash where a name should start is accepted only as the last thing in the tag, as in
        // an element that closes itself.
        if (at == std::string::npos || tag[at] == '/') {
            return at == std::string::npos || Trim(tag.substr(at)) == "/";
        }
        size_t eq = tag.find('=', at);
        if (eq == std::string::npos) {
            return false;
        }
        std::string name = Lower(Trim(tag.substr(at, eq - at)));
        size_t open = tag.find_first_not_of(BLANKS, eq + 1);
        if (name.empty() || open == std::string::npos || (tag[open] != '"' && tag[open] != '\'')) {
            return false;
        }
        // Looks for the same kind of quote that opened the value, so a double-quoted value may
        // hold apostrophes.
        size_t close = tag.find(tag[open], open + 1);
        if (close == std::string::npos) {
            return false;
        }
        out.emplace_back(name, Unescape(tag.substr(open + 1, close - open - 1)));
        at = close + 1;
    }
}

std::string XmlMarker(const std::string& attributes, Marker& marker) {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!IsUtf8(attributes.data(), attributes.size())) {
        return "not UTF-8 text";
    }
    if (!ReadAttributes(attributes, pairs)) {
        return "attributes do not read as name=\"value\"";
    }
    std::string x, y, facet, name, icon, color, zoom;
    const std::pair<const char*, std::string*> WANTED[] = {
        {"x", &x},       {"y", &y},         {"facet", &facet}, {"name", &name},
        {"icon", &icon}, {"color", &color}, {"zoom", &zoom}};
    // Attributes may come in any order and unknown ones are ignored; when a name is repeated, the
    // last value wins.
    for (const auto& pair : pairs) {
        for (const auto& wanted : WANTED) {
            *wanted.second = pair.first == wanted.first ? pair.second : *wanted.second;
        }
    }
    // Looks at the pairs and not the strings, so an absent x is reported as missing and x="" as
    // not a number.
    for (const char* needed : {"x", "y", "facet", "name"}) {
        bool found = std::any_of(pairs.begin(), pairs.end(),
                                 [needed](const auto& pair) { return pair.first == needed; });
        if (!found) {
            return std::string("missing attribute ") + needed;
        }
    }
    marker.icon = IconName(icon);
    marker.hasColor = ParseColor(color, marker.color);
    std::string reason = PlaceFields(x, y, facet, marker);
    if (reason.empty()) {
        reason = NameField(name, marker);
    }
    if (reason.empty() && !Trim(zoom).empty() && !ParseInt(zoom, marker.zoom)) {
        reason = "zoom is not a number";
    }
    return reason;
}

// Where markup of the form `open` ... `close` that starts at `at` ends (past `close`).
size_t SkipPast(const std::string& text, size_t at, const char* close) {
    size_t end = text.find(close, at);
    // Markup that is never closed runs to the end of the text, which ends the caller's search.
    return end == std::string::npos ? text.size() : end + strlen(close);
}

MarkerList ParseXml(const std::string& text) {
    MarkerList list;
    list.format = MarkerFormat::Xml;
    int line = 1;
    size_t counted = 0;  // lines are counted up to here
    // Counts only the line breaks since the last call, so the text is gone through once however
    // many elements it has. Calls must come with `at` never decreasing.
    auto lineAt = [&](size_t at) {
        line += static_cast<int>(std::count(text.begin() + counted, text.begin() + at, '\n'));
        counted = at;
        return line;
    };
    for (size_t at = text.find('<', TextStart(text)); at != std::string::npos;
         at = text.find('<', at)) {
        // Comments are passed over whole, so a marker inside one is not read.
        if (text.compare(at, 4, "<!--") == 0) {
            at = SkipPast(text, at, "-->");
            continue;
        }
        size_t end = text.find('>', at);
        // A closing tag has its slash right after the '<', so its name comes out empty and it is
        // ignored. '>' is among the stops, so whenever `end` is found, nameEnd is at or before it
        // and the substr below is valid.
        size_t nameEnd = text.find_first_of(" \t\r\n/>", at + 1);
        std::string name = Lower(text.substr(at + 1, std::min(nameEnd, text.size()) - at - 1));
        int number = lineAt(at);
        if (name == "marker") {
            Marker marker;
            std::string reason = end == std::string::npos
                                     ? "element not closed"
                                     : XmlMarker(text.substr(nameEnd, end - nameEnd), marker);
            Keep(list, marker, number, reason);
        }
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return list;
}

// The first line of the text that is not blank, trimmed.
std::string FirstLine(const std::string& text) {
    // Also skips blank lines, because line breaks count as blanks.
    size_t start = text.find_first_not_of(BLANKS, TextStart(text));
    if (start == std::string::npos) {
        return std::string();
    }
    return Trim(text.substr(start, text.find('\n', start) - start));
}

std::string Extension(const std::string& fileName) {
    size_t dot = fileName.rfind('.');
    size_t slash = fileName.rfind('/');
    // A dot before the last slash belongs to a folder: "maps.d/list" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return std::string();
    }
    return Lower(fileName.substr(dot + 1));
}

}  // namespace

MarkerFormat DetectMarkerFormat(const std::string& text, const std::string& fileName) {
    std::string first = FirstLine(text);
    if (first.compare(0, 1, "<") == 0) {
        return MarkerFormat::Xml;
    }
    // The colon must come before any comma: "+inn: 1 2 0 A, B" is automapper, but "-5,10,0,a:b" is
    // CSV. With no comma find gives npos, which any colon position is below. For an empty line
    // first[0] is the terminating NUL.
    bool automapperLine = (first[0] == '+' || first[0] == '-') &&
                          first.find(':') != std::string::npos && first.find(':') < first.find(',');
    if (first == "3" || automapperLine) {
        return MarkerFormat::Automapper;
    }
    if (first.find(',') != std::string::npos) {
        return MarkerFormat::Csv;
    }
    // Reached when the content settles nothing, as with an empty text; unknown extensions fall
    // back to CSV.
    std::string extension = Extension(fileName);
    if (extension == "xml") {
        return MarkerFormat::Xml;
    }
    return extension == "txt" || extension == "map" ? MarkerFormat::Automapper : MarkerFormat::Csv;
}

MarkerList ParseMarkersAs(MarkerFormat format, const std::string& text) {
    switch (format) {
        case MarkerFormat::Xml:
            return ParseXml(text);
        case MarkerFormat::Automapper:
            return ParseAutomapper(text);
        default:
            return ParseCsv(text);
    }
}

MarkerList ParseMarkers(const std::string& text, const std::string& fileName) {
    return ParseMarkersAs(DetectMarkerFormat(text, fileName), text);
}

bool ReadMarkerText(const std::string& path, std::string& text) {
    std::error_code ec;
    std::ifstream in(path, std::ios::binary);
    // On some platforms a directory opens as a stream without error, so it is ruled out
    // separately.
    if (!in || std::filesystem::is_directory(path, ec)) {
        return false;
    }
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    // Checked before the buffer is allocated; a negative size means that the position could not be
    // told.
    if (size < 0 || size > limits::kMarkerFileBytes) {
        return false;
    }
    in.seekg(0, std::ios::beg);
    text.assign(static_cast<size_t>(size), '\0');
    in.read(&text[0], size);
    // A short read counts as failure, though `text` has been overwritten by then. An empty file
    // succeeds with an empty text.
    return in.gcount() == size;
}

const char* MarkerFormatName(MarkerFormat format) {
    switch (format) {
        case MarkerFormat::Xml:
            return "xml";
        case MarkerFormat::Automapper:
            return "automapper";
        default:
            return "csv";
    }
}
