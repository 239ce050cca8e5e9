// eimgpack SOURCE OUT: turns a text picture source into an EIMG image at 4 bits
// per pixel.
//
// Source lines (';' starts a comment line):
//   palette C R G B A    one legend entry: character C stands for that colour;
//                        entries are numbered in the order given (at most 16)
//   size W H             optional for pictures, checked against the grid
//   pixels               the following lines are the picture, one character per pixel
//   cells N W H          a glyph sheet instead: N cells of W x H side by side
//   glyph X              the following lines are the glyph of character X (one
//                        character, or a decimal code), drawn at the cell's top left
//   glyph box            the glyph for every control code 1-31 that has none
// On a glyph sheet a lower-case letter without a glyph takes its upper-case one.
// A source is read up to 16 MiB.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/common/tool_io.h"

namespace {

constexpr size_t eimgpack_max_source = size_t(16) << 20;

struct Source {
    std::vector<std::array<int, 4>> colours;
    std::map<char, int> legend;
    int width = 0, height = 0;
    std::vector<std::string> grid;
    int cells = 0, cell_w = 0, cell_h = 0;
    std::map<int, std::vector<std::string>> glyphs;
    std::vector<std::string> box;
    bool has_box = false;
};

std::string error_line;

bool fail_at(int line, const std::string& what) {
    error_line = "line " + std::to_string(line) + ": " + what;
    return false;
}

bool is_grid_row(const Source& s, const std::string& text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (s.legend.count(c) == 0) return false;
    }
    return true;
}

bool parse(std::istream& in, Source& s) {
    std::string text;
    int line = 0;
    enum { none, picture, glyph } block = none;
    std::vector<std::string>* target = nullptr;
    while (std::getline(in, text)) {
        ++line;
        while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) text.pop_back();
        if (text.empty() || text[0] == ';') continue;
        if (block != none && is_grid_row(s, text)) {
            target->push_back(text);
            continue;
        }
        std::istringstream words(text);
        std::string word;
        words >> word;
        if (word == "palette") {
            std::string key;
            std::array<int, 4> c{};
            if (!(words >> key >> c[0] >> c[1] >> c[2] >> c[3]) || key.size() != 1)
                return fail_at(line, "palette needs a character and R G B A");
            for (int v : c) {
                if (v < 0 || v > 255) return fail_at(line, "colour values run from 0 to 255");
            }
            if (s.legend.count(key[0]) != 0) return fail_at(line, "palette character '" + key + "' given twice");
            if (s.colours.size() == 16) return fail_at(line, "more than 16 palette entries");
            s.legend[key[0]] = int(s.colours.size());
            s.colours.push_back(c);
        } else if (word == "size") {
            if (!(words >> s.width >> s.height) || s.width < 1 || s.height < 1 || s.width > 65535 || s.height > 65535)
                return fail_at(line, "size needs W H from 1 to 65535");
        } else if (word == "pixels") {
            if (s.colours.empty()) return fail_at(line, "pixels before any palette entry");
            block = picture;
            target = &s.grid;
        } else if (word == "cells") {
            // In 64 bits, so that no product wraps before it is checked against the format's
            // 16-bit width and height.
            long long n = 0, w = 0, h = 0;
            if (!(words >> n >> w >> h) || n < 1 || w < 1 || h < 1)
                return fail_at(line, "cells needs N W H, each at least 1");
            if (n > 65535 || w > 65535 || n * w > 65535 || h > 65535)
                return fail_at(line, "cells " + std::to_string(n) + " x " + std::to_string(w) + " x " +
                                         std::to_string(h) + ": the sheet must be at most 65535 x 65535");
            s.cells = int(n);
            s.cell_w = int(w);
            s.cell_h = int(h);
        } else if (word == "glyph") {
            if (s.cells == 0) return fail_at(line, "glyph before cells");
            std::string key;
            if (!(words >> key)) return fail_at(line, "glyph needs a character");
            block = glyph;
            if (key == "box") {
                s.has_box = true;
                target = &s.box;
                continue;
            }
            if (key.size() > 1 && key.find_first_not_of("0123456789") != std::string::npos)
                return fail_at(line, "glyph needs one character or a decimal code");
            // A decimal code longer than the sheet could ever be wide is outside it; this also
            // keeps the conversion below from overflowing.
            if (key.size() > 5) return fail_at(line, "glyph code " + key + " outside the sheet");
            const int code = key.size() == 1 ? int(uint8_t(key[0])) : std::atoi(key.c_str());
            if (code >= s.cells) return fail_at(line, "glyph code " + key + " outside the sheet");
            if (s.glyphs.count(code) != 0) return fail_at(line, "glyph " + key + " given twice");
            target = &s.glyphs[code];
        } else {
            return fail_at(line, "unexpected '" + text + "' (unknown word or a character missing from the palette)");
        }
    }
    return true;
}

bool build(Source& s, std::vector<uint8_t>& indices) {
    if (s.colours.empty()) return fail_at(0, "no palette");
    if (s.cells != 0) {
        const int w = s.cells * s.cell_w, h = s.cell_h;
        if (!s.grid.empty()) return fail_at(0, "a source is either a picture or a glyph sheet");
        s.width = w;
        s.height = h;
        indices.assign(size_t(w) * size_t(h), 0);
        for (int code = 0; code < s.cells; ++code) {
            const std::vector<std::string>* g = nullptr;
            if (s.glyphs.count(code) != 0)
                g = &s.glyphs[code];
            else if (code >= 'a' && code <= 'z' && s.glyphs.count(code - 32) != 0)
                g = &s.glyphs[code - 32];
            else if (code >= 1 && code <= 31 && s.has_box)
                g = &s.box;
            if (g == nullptr) continue;
            if (int(g->size()) > h) return fail_at(0, "glyph " + std::to_string(code) + " is taller than its cell");
            for (size_t y = 0; y < g->size(); ++y) {
                const std::string& row = (*g)[y];
                if (int(row.size()) > s.cell_w)
                    return fail_at(0, "glyph " + std::to_string(code) + " is wider than its cell");
                for (size_t x = 0; x < row.size(); ++x) {
                    indices[y * size_t(w) + size_t(code * s.cell_w) + x] = uint8_t(s.legend[row[x]]);
                }
            }
        }
        return true;
    }
    if (s.grid.empty()) return fail_at(0, "no pixels");
    const int w = int(s.grid[0].size()), h = int(s.grid.size());
    for (size_t y = 0; y < s.grid.size(); ++y) {
        if (int(s.grid[y].size()) != w)
            return fail_at(0, "pixel row " + std::to_string(y) + " is " + std::to_string(s.grid[y].size()) +
                                  " wide, the first is " + std::to_string(w));
    }
    if (s.width != 0 && (s.width != w || s.height != h))
        return fail_at(0, "the grid is " + std::to_string(w) + " x " + std::to_string(h) + ", size says " +
                              std::to_string(s.width) + " x " + std::to_string(s.height));
    if (w > 65535 || h > 65535) return fail_at(0, "picture too large");
    s.width = w;
    s.height = h;
    for (const std::string& row : s.grid) {
        for (char c : row) indices.push_back(uint8_t(s.legend[c]));
    }
    return true;
}

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

int eimgpack_main(int argc, char** argv) {
    if (argc != 3) return fail("usage: eimgpack SOURCE OUT");
    std::vector<uint8_t> text;
    std::string error;
    if (!read_file(argv[1], eimgpack_max_source, &text, &error)) return fail(error);
    std::istringstream in(std::string(text.begin(), text.end()));
    Source s;
    std::vector<uint8_t> indices;
    if (!parse(in, s) || !build(s, indices)) return fail(std::string(argv[1]) + ": " + error_line);
    const uint32_t data_size = uint32_t((indices.size() + 1) / 2);
    std::vector<uint8_t> out = {'E', 'I', 'M', 'G'};
    put16(out, uint32_t(s.width));
    put16(out, uint32_t(s.height));
    out.push_back(4);
    out.push_back(0);
    put16(out, uint32_t(s.colours.size()));
    put16(out, data_size & 0xFFFF);
    put16(out, data_size >> 16);
    for (const auto& c : s.colours) {
        for (int v : c) out.push_back(uint8_t(v));
    }
    for (size_t i = 0; i < indices.size(); i += 2) {
        const uint8_t low = i + 1 < indices.size() ? indices[i + 1] : 0;
        out.push_back(uint8_t(indices[i] << 4 | low));
    }
    if (!write_file(argv[2], out.data(), out.size(), &error)) return fail(error);
    std::printf("%s: %d x %d, %zu colours, %zu bytes\n", argv[1], s.width, s.height, s.colours.size(), out.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return tool_run("eimgpack", argc, argv, eimgpack_main); }
