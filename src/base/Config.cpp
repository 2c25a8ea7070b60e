/*
 * Keeps the program's settings in globals and fills them from an XML file by way of one table,
 * which ties each key to a type and a variable. Init loads the document, stores every table key it
 * finds and then derives the block bounds from the tile bounds. Setting, printing and resetting a
 * key walk the same table, so a new entry of an existing type is covered by all of them. The
 * built-in values are copied during static initialisation, for ResetDefaults to put back.
 */
#include "base/Config.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/Debug.h"
#include "base/xml.h"

namespace nConfig {

int width = 640;
int height = 480;
int bpp = 16;
int startfullscreen = 0;
int serverport = 2593;
int startx = 1500;
int starty = 1000;
int startz = 0;
// Defaults of their own, not derived from the tile defaults below.
int minblockx = 344;
int maxblockx = 364;
int minblocky = 222;
int maxblocky = 242;
int minx = 1880;
int miny = 2660;
int maxx = 1900;
int maxy = 2680;
int detail = 0;
std::string server = "localhost";
std::string login = "account";
std::string password = "password";
std::string output = "output.bmp";
std::string mulpath;

// Order matters: a section entry governs the keys after it up to the next section, and the
// PARSER_END entry must stay last because every walk stops there. The type must match the
// variable, since the target is cast without a check. Key names must be unique across sections, as
// FindKey returns the first match.
const ParserEntry ParserInfo[] = {
    {"GFX", PARSER_SECTION, nullptr},
    {"WIDTH", PARSER_INTEGER, &width},
    {"HEIGHT", PARSER_INTEGER, &height},
    {"BPP", PARSER_INTEGER, &bpp},
    {"FULLSCREEN", PARSER_INTEGER, &startfullscreen},
    {"UO", PARSER_SECTION, nullptr},
    {"MINX", PARSER_INTEGER, &minx},
    {"MINY", PARSER_INTEGER, &miny},
    {"MAXX", PARSER_INTEGER, &maxx},
    {"MAXY", PARSER_INTEGER, &maxy},
    {"STARTX", PARSER_INTEGER, &startx},
    {"STARTY", PARSER_INTEGER, &starty},
    {"STARTZ", PARSER_INTEGER, &startz},
    {"MULPATH", PARSER_STRING, &mulpath},
    {"OUTPUT", PARSER_STRING, &output},
    {"DETAIL", PARSER_INTEGER, &detail},
    {"NET", PARSER_SECTION, nullptr},
    {"PORT", PARSER_INTEGER, &serverport},
    {"SERVER", PARSER_STRING, &server},
    {"LOGIN", PARSER_STRING, &login},
    {"PASSWORD", PARSER_STRING, &password},
    {"", PARSER_END, nullptr},
};

namespace {

// These have no keys in the table, so the snapshot and the reset reach them through this list, in
// this order.
int* const blockBounds[] = {&minblockx, &maxblockx, &minblocky, &maxblocky};

// The built-in values, taken once at start-up (after the definitions above) so that
// ResetDefaults needs no second copy of them.
struct Snapshot {
    // One list per type, filled in table order. Names are not stored: ResetDefaults finds each
    // value by repeating the same walk.
    std::vector<int> ints;
    std::vector<std::string> strings;
    std::vector<bool> bools;
    std::vector<int> bounds;
};

Snapshot TakeSnapshot() {
    Snapshot saved;
    for (const ParserEntry* e = ParserInfo; e->type != PARSER_END; ++e) {
        if (e->type == PARSER_INTEGER) {
            saved.ints.push_back(*static_cast<int*>(e->target));
        } else if (e->type == PARSER_STRING) {
            saved.strings.push_back(*static_cast<std::string*>(e->target));
        } else if (e->type == PARSER_BOOL) {
            saved.bools.push_back(*static_cast<bool*>(e->target));
        }
    }
    for (int* bound : blockBounds) {
        saved.bounds.push_back(*bound);
    }
    return saved;
}

// Initialisers within a file run in order of definition, so the string settings are already
// constructed here. Placed above them, this would copy strings that do not exist yet.
const Snapshot defaults = TakeSnapshot();

const ParserEntry* FindKey(const std::string& name) {
    for (const ParserEntry* e = ParserInfo; e->type != PARSER_END; ++e) {
        // Names are compared with case, and sections are skipped: "MINX" is found, "minx" and
        // "GFX" are not.
        if (e->type != PARSER_SECTION && name == e->name) {
            return e;
        }
    }
    return nullptr;
}

// An optional sign and digits, with blanks around them allowed.
bool WholeNumber(const std::string& text) {
    const char* blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return false;
    }
    size_t digits = first + (text[first] == '+' || text[first] == '-' ? 1 : 0);
    // The min turns "no other character found" into the text's length. For " -12 ", first is 1,
    // digits is 2 and end is 4, and only a blank follows, so it passes. A lone "-" has end equal
    // to digits and fails; "12x" fails on the x.
    size_t end = std::min(text.find_first_not_of("0123456789", digits), text.size());
    return end > digits && text.find_first_not_of(blanks, end) == std::string::npos;
}

void Store(const ParserEntry& entry, const XML::Node& node) {
    switch (entry.type) {
        case PARSER_INTEGER:
            *static_cast<int*>(entry.target) = node.asInteger();
            // The converted number is already stored and is kept; the warning only reports it.
            // Range is not checked here, just the form of the text.
            if (!WholeNumber(node.asString())) {
                std::string message = std::string(entry.name) + " \"" + node.asString() +
                                      "\" is not a whole number; using " +
                                      std::to_string(node.asInteger());
                VLOG(message.c_str(), LEVEL_WARNING);
            }
            break;
        case PARSER_STRING:
            *static_cast<std::string*>(entry.target) = node.asString();
            break;
        case PARSER_BOOL:
            *static_cast<bool*>(entry.target) = node.asBool();
            break;
        default:
            break;
    }
}

// Walks the key table. A present section hides its keys from the CONFIG level; the keys
// of a missing section are looked up directly under CONFIG.
void ReadKeys(const XML::Node& config) {
    const XML::Node* section = nullptr;
    for (const ParserEntry* e = ParserInfo; e->type != PARSER_END; ++e) {
        if (e->type == PARSER_SECTION) {
            section = config.findNode(e->name, 0, false);
            continue;
        }
        const XML::Node* key = (section ? section : &config)->findNode(e->name, 0, false);
        // An absent key leaves its variable as it is, so values from an earlier Init persist
        // unless ResetDefaults is called in between.
        if (key) {
            Store(*e, *key);
        }
    }
}

}  // namespace

bool Init() {
    return Init("config.xml");
}

bool Init(const std::string& path) {
    const XML::Node* config = nullptr;
    // The document must stay alive until ReadConfig returns, because config points into its tree.
    std::unique_ptr<XML::Node> document = LoadDocument(path, config);
    if (!config) {
        return false;
    }
    ReadConfig(*config);
    return true;
}

std::unique_ptr<XML::Node> LoadDocument(const std::string& path, const XML::Node*& config) {
    XML::Parser parser;
    std::unique_ptr<XML::Node> document;
    config = nullptr;
    try {
        parser.loadData(path);
        document.reset(parser.parseDocument());
        config = document->findNode("CONFIG", 0, false);
    } catch (char* message) {
        // The thrown message belongs to the catcher. Both handlers leave config null, which the
        // check below turns into a null result.
        delete[] message;
    } catch (...) {
    }
    // Also covers a file that parses but has no CONFIG element, so the caller gets either both
    // pointers or neither.
    if (!config) {
        document.reset();
    }
    return document;
}

void ReadConfig(const XML::Node& config) {
    ReadKeys(config);
    // Comes after the keys because it uses the tile bounds just read. It replaces the built-in
    // block bounds even if the file sets no area: the default minx of 1880 gives 235 instead of
    // 344.
    DeriveBlockBounds();
}

std::string AreaProblem() {
    // Equal bounds are accepted, and an X problem is reported before a Y one. An empty result
    // means that neither was found.
    if (minx > maxx) {
        return "MINX " + std::to_string(minx) + " is greater than MAXX " + std::to_string(maxx);
    }
    if (miny > maxy) {
        return "MINY " + std::to_string(miny) + " is greater than MAXY " + std::to_string(maxy);
    }
    return "";
}

void DeriveBlockBounds() {
    // A block is 8 tiles wide and the division drops the remainder, so each bound is the block
    // holding that tile: maxx 1900 gives 237.
    minblockx = minx / 8;
    minblocky = miny / 8;
    maxblockx = maxx / 8;
    maxblocky = maxy / 8;
}

bool SetKey(const std::string& name, const std::string& text) {
    const ParserEntry* e = FindKey(name);
    if (!e) {
        return false;
    }
    // Unlike the file reader, this gives no warning: atoi turns text without a leading number into
    // 0. Changing MINX, MINY, MAXX or MAXY here leaves the block bounds as they were until
    // DeriveBlockBounds runs.
    if (e->type == PARSER_INTEGER) {
        *static_cast<int*>(e->target) = atoi(text.c_str());
    } else if (e->type == PARSER_STRING) {
        *static_cast<std::string*>(e->target) = text;
    } else if (e->type == PARSER_BOOL) {
        *static_cast<bool*>(e->target) = text.find('1') != std::string::npos || text == "true";
    }
    return true;
}

std::string KeyText(const std::string& name) {
    const ParserEntry* e = FindKey(name);
    if (!e) {
        return "";
    }
    if (e->type == PARSER_INTEGER) {
        return std::to_string(*static_cast<int*>(e->target));
    }
    if (e->type == PARSER_BOOL) {
        return *static_cast<bool*>(e->target) ? "true" : "false";
    }
    // Only strings remain at this point, as FindKey returns neither sections nor the end entry. An
    // empty string setting reads the same as an unknown key.
    return *static_cast<std::string*>(e->target);
}

void ResetDefaults() {
    size_t ints = 0;
    size_t strings = 0;
    size_t bools = 0;
    for (const ParserEntry* e = ParserInfo; e->type != PARSER_END; ++e) {
        // Each counter moves only on an entry of its own type, which keeps it in step with the
        // order in which TakeSnapshot saved the values.
        if (e->type == PARSER_INTEGER) {
            *static_cast<int*>(e->target) = defaults.ints[ints++];
        } else if (e->type == PARSER_STRING) {
            *static_cast<std::string*>(e->target) = defaults.strings[strings++];
        } else if (e->type == PARSER_BOOL) {
            *static_cast<bool*>(e->target) = defaults.bools[bools++];
        }
    }
    // Puts back the built-in block bounds, not ones derived from the restored tile bounds.
    for (size_t i = 0; i < defaults.bounds.size(); ++i) {
        *blockBounds[i] = defaults.bounds[i];
    }
}

}  // namespace nConfig
