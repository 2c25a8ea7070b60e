#pragma once

#include <memory>
#include <string>

namespace XML {
class Node;
}

// The program's settings, with their built-in defaults until Init reads config.xml.
namespace nConfig {

// Three meanings in one batch run: the window size from config.xml (the renderer's back
// buffers), then the full image size left by Renderer::RecalcHeight, then the pass size
// (1024) that the driver sets before drawing. The viewer only uses the first.
extern int width;
extern int height;
extern int bpp;
extern int startfullscreen;
extern int serverport;
extern int startx;
extern int starty;
extern int startz;
// The block range to render; derived from minx..maxy by a successful Init.
extern int minblockx;
extern int maxblockx;
extern int minblocky;
extern int maxblocky;
extern int minx;
extern int miny;
extern int maxx;
extern int maxy;
extern int detail;
extern std::string server;
extern std::string login;
extern std::string password;
extern std::string output;
extern std::string mulpath;

enum ParserType {
    PARSER_SECTION = 1,
    PARSER_INTEGER = 2,
    PARSER_STRING = 3,
    PARSER_BOOL = 4,
    PARSER_END = 5,
};

// One key of the settings file: the element looked up, how it is read and where it goes
// (an int, a std::string or a bool; none for sections and the end of the table).
struct ParserEntry {
    const char* name;
    int type;
    void* target;
};

// The keys in file order, grouped by their sections; ends with a PARSER_END entry.
extern const ParserEntry ParserInfo[];

// Reads config.xml in the current directory. True when the file was read and its CONFIG
// element found; otherwise nothing has changed.
bool Init();
// The same for the settings file at `path`.
bool Init(const std::string& path);

// The settings file at `path` read and parsed once, with `config` pointing at its CONFIG
// element; null (and `config` null) when it cannot be read, is malformed or has no CONFIG.
std::unique_ptr<XML::Node> LoadDocument(const std::string& path, const XML::Node*& config);
// Reads the keys of a CONFIG element as Init does, and derives the block range. A numeric
// key whose text is not a whole number is read as by atoi, with a warning.
void ReadConfig(const XML::Node& config);

// Why the area MINX..MAXX x MINY..MAXY holds no cell ("MINX 9 is greater than MAXX 2"), or
// empty when it holds some.
std::string AreaProblem();

// Sets the block range to render from minx..maxy (each divided by 8, toward zero).
void DeriveBlockBounds();

// Stores `text` into the variable of key `name` as the settings file would (integers as by
// atoi); false when no key has that name.
bool SetKey(const std::string& name, const std::string& text);

// The key's value as text (integers in decimal); empty for an unknown key.
std::string KeyText(const std::string& name);

// Puts every setting back to its built-in default (the block range included).
void ResetDefaults();

}  // namespace nConfig
