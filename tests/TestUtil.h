#pragma once

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

// A fresh temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/varnel-test-XXXXXX";
        char* made = mkdtemp(pattern);
        path = made ? made : "/tmp";
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

// Makes a fresh temporary directory the working directory for the object's life.
class InTempDir {
public:
    InTempDir() : old(std::filesystem::current_path()) { std::filesystem::current_path(dir.path); }
    ~InTempDir() { std::filesystem::current_path(old); }
    InTempDir(const InTempDir&) = delete;
    InTempDir& operator=(const InTempDir&) = delete;

    TempDir dir;

private:
    std::filesystem::path old;
};

inline std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a shell command in `dir`, returns its exit status and standard output.
inline int RunIn(const std::string& dir, const std::string& command, std::string* out) {
    std::string full = "cd '" + dir + "' && " + command;
    FILE* p = popen(full.c_str(), "r");
    if (!p) {
        return -1;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
        if (out) {
            out->append(buf, n);
        }
    }
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Pixel (x, y) of a surface as a value of the surface's pixel width (uint16_t or uint32_t).
template <class T>
T SurfacePixel(const SDL_Surface* s, int x, int y) {
    T value;
    memcpy(&value, static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * sizeof(T),
           sizeof(T));
    return value;
}

// The integers the first match of `pattern` captures in `text` (none without a match).
inline std::vector<int> Captured(const std::string& text, const std::string& pattern) {
    std::smatch m;
    std::vector<int> values;
    if (std::regex_search(text, m, std::regex(pattern))) {
        for (size_t i = 1; i < m.size(); ++i) {
            values.push_back(std::stoi(m[i]));
        }
    }
    return values;
}
