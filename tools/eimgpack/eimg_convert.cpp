// Picture sources into EIMG images: see eimg_convert.h.
#include "tools/eimgpack/eimg_convert.h"

#include "tools/eimgpack/png_read.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

namespace {

// Everything a source says, gathered before any pixel is packed. parse fills it from text and
// build then turns its rows into indices; parse_png sets only the colours and the size and writes
// the indices itself. legend gives each palette character its position in colours.
struct Source {
    std::vector<std::array<int, 4>> colours;
    std::map<char, int> legend;
    // In a text picture, width 0 means that no size line was given, which is how build knows
    // whether there is a size to check the grid against.
    int width = 0, height = 0;
    std::vector<std::string> grid;
    // cells stays 0 for a plain picture; parse and build both use that to tell a picture from a
    // glyph sheet.
    int cells = 0, cell_w = 0, cell_h = 0;
    // parse keeps a pointer to the rows of the glyph it is reading. A std::map leaves its elements
    // in place when others are added, so that pointer stays good.
    std::map<int, std::vector<std::string>> glyphs;
    std::vector<std::string> box;
    bool has_box = false;
};

// The problem of the conversion running on this thread: its line (0: the whole picture).
thread_local int error_at = 0;
thread_local std::string error_what;

bool fail_at(int line, const std::string& what) {
    error_at = line;
    error_what = what;
    return false;
}

// A row consists of palette characters only. The stream extraction that reads a palette key skips
// white space, so a space is never in the legend and a keyword followed by arguments cannot pass
// for a row.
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
        // Skipped before the row test: a blank line neither adds an empty row nor ends the block,
        // and a row cannot begin with ';' even if the palette has that character.
        if (text.empty() || text[0] == ';') continue;
        // Rows are tried before keywords while a block is open. The block stays open across other
        // lines until the next pixels or glyph line moves target.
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
            // An index has to fit the 4 bits a pixel gets in the image, hence 0 to 15.
            if (s.colours.size() == 16) return fail_at(line, "more than 16 palette entries");
            // The size before the push is the new entry's index, so the third palette line becomes
            // entry 2.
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
            // n and w are bounded before they are multiplied. 1000 cells 100 wide pass the first
            // two tests and are refused for their 100000 columns.
            if (n > 65535 || w > 65535 || n * w > 65535 || h > 65535)
                return fail_at(line, "cells " + std::to_string(n) + " x " + std::to_string(w) + " x " +
                                         std::to_string(h) + ": the sheet must be at most 65535 x 65535");
            s.cells = int(n);
            s.cell_w = int(w);
            s.cell_h = int(h);
        } else if (word == "glyph") {
            // The range check on the glyph's code needs the number of cells, so cells has to come
            // first.
            if (s.cells == 0) return fail_at(line, "glyph before cells");
            std::string key;
            if (!(words >> key)) return fail_at(line, "glyph needs a character");
            block = glyph;
            // Tested before the decimal check, which would refuse the word. The box rows are kept
            // apart from glyphs because they serve many codes.
            if (key == "box") {
                s.has_box = true;
                target = &s.box;
                continue;
            }
            // A single character stands for itself even when it is a digit: "7" is code 55, while
            // "07" is code 7.
            if (key.size() > 1 && key.find_first_not_of("0123456789") != std::string::npos)
                return fail_at(line, "glyph needs one character or a decimal code");
            // A decimal code longer than the sheet could ever be wide is outside it; this also
            // keeps the conversion below from overflowing.
            if (key.size() > 5) return fail_at(line, "glyph code " + key + " outside the sheet");
            // Going through uint8_t keeps a byte above 127 positive, so it becomes a code from 128
            // to 255 and not a negative one.
            const int code = key.size() == 1 ? int(uint8_t(key[0])) : std::atoi(key.c_str());
            if (code >= s.cells) return fail_at(line, "glyph code " + key + " outside the sheet");
            if (s.glyphs.count(code) != 0) return fail_at(line, "glyph " + key + " given twice");
            // This creates the entry even if no rows follow. Such a glyph counts as given: its
            // cell stays blank and build uses neither the upper-case glyph nor the box for it.
            target = &s.glyphs[code];
        } else {
            // A picture row with one wrong character also ends up here, because is_grid_row turned
            // it down; the message therefore names both causes.
            return fail_at(line, "unexpected '" + text + "' (unknown word or a character missing from the palette)");
        }
    }
    return true;
}

// Runs after the whole text has been parsed, since a glyph may borrow from one defined later and a
// grid's height is known only at its end. Its problems concern the whole picture and carry no
// line.
bool build(Source& s, std::vector<uint8_t>& indices) {
    if (s.colours.empty()) return fail_at(0, "no palette");
    if (s.cells != 0) {
        const int w = s.cells * s.cell_w, h = s.cell_h;
        if (!s.grid.empty()) return fail_at(0, "a source is either a picture or a glyph sheet");
        s.width = w;
        s.height = h;
        // Starting from index 0 makes the first palette entry the background: it fills cells
        // without a glyph and whatever a small glyph leaves uncovered.
        indices.assign(size_t(w) * size_t(h), 0);
        for (int code = 0; code < s.cells; ++code) {
            const std::vector<std::string>* g = nullptr;
            // A code's own glyph comes first, then the upper-case one ('a' is 97, 'A' is 65), then
            // the box. count is asked before the lookup so that no empty entries are added.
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
                // Shorter rows are fine, but a wider one would run into the next cell.
                if (int(row.size()) > s.cell_w)
                    return fail_at(0, "glyph " + std::to_string(code) + " is wider than its cell");
                for (size_t x = 0; x < row.size(); ++x) {
                    // Row start, then cell start, then column. In a sheet 1016 wide with cells of
                    // 8, row 2, column 3 of code 65 is at 2 * 1016 + 65 * 8 + 3 = 2555. The legend
                    // lookup finds its character because parse accepted only rows made of legend
                    // characters.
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
    // Without a size line nothing has bounded the grid yet, and the header stores both sides in 16
    // bits.
    if (w > 65535 || h > 65535) return fail_at(0, "picture too large");
    s.width = w;
    s.height = h;
    for (const std::string& row : s.grid) {
        for (char c : row) indices.push_back(uint8_t(s.legend[c]));
    }
    return true;
}

// Decodes a PNG into palette indices; false with the reason in error_what.
bool parse_png(const uint8_t* data, size_t size, Source& s, std::vector<uint8_t>& indices) {
    PngPixels png;
    std::string why;
    if (!png_read(data, size, &png, &why)) return fail_at(0, why);
    const uint32_t w = png.width, h = png.height;
    const bool indexed = png.indexed, wide = png.wide;
    std::vector<std::array<int, 4>>& colours = png.palette;
    std::vector<uint8_t>& pixels = png.pixels;
    s.width = int(w);
    s.height = int(h);
    if (indexed) {
        int used = 0;
        // used is the highest index plus one, not the number of different indices: pixels naming
        // only entries 0 and 20 give 21.
        for (uint8_t v : pixels) used = v + 1 > used ? v + 1 : used;
        if (used > int(colours.size()))
            return fail_at(0, "a pixel names palette entry " + std::to_string(used - 1) + " of " +
                                  std::to_string(colours.size()));
        if (colours.size() > 16) {
            if (used > 16)
                return fail_at(0, "the pixels use " + std::to_string(used) +
                                      " palette entries; the format holds 16 (reduce the palette)");
            // Only entries after the last used one are dropped, so the pixels' indices remain
            // valid without renumbering.
            colours.resize(size_t(used));
        }
        s.colours = colours;
        indices = pixels;
        return true;
    }
    if (wide) {
        // each channel's high byte, refused where two colours would become one (a fully
        // transparent pixel is one colour whatever its other channels)
        std::map<uint32_t, uint64_t> narrowed;  // 8-bit colour -> the 16-bit one it came from
        for (size_t i = 0; i < size_t(w) * h; ++i) {
            const uint8_t* p = &pixels[8 * i];
            uint64_t wide_key = 0;
            // Packs the four 16-bit channels with alpha lowest, which is why the next line can
            // test alpha with 0xFFFF.
            for (int c = 0; c < 4; ++c) wide_key = wide_key << 16 | uint64_t(p[2 * c] << 8 | p[2 * c + 1]);
            if ((wide_key & 0xFFFF) == 0) wide_key = 0;
            // Narrowing happens in place. Pixel i is read from byte 8 * i and written at byte 4 *
            // i, so a write never reaches data still to be read.
            for (int c = 0; c < 4; ++c) pixels[4 * i + size_t(c)] = p[2 * c];
            const uint8_t* q = &pixels[4 * i];
            const uint32_t key = q[3] == 0 ? 0 : uint32_t(q[0]) << 24 | q[1] << 16 | q[2] << 8 | q[3];
            // emplace keeps the first 16-bit colour seen for a key. Reds 0x1234 and 0x1256 both
            // narrow to 0x12, so with the other channels equal the second one finds a different
            // value and the picture is refused.
            const auto [at, added] = narrowed.emplace(key, wide_key);
            if (!added && at->second != wide_key)
                return fail_at(0, "two 16-bit colours differ only below 8 bits and would become one (at x " +
                                      std::to_string(i % w) + " y " + std::to_string(i / w) +
                                      "); the format keeps 8 bits a channel");
            // The pixels up to this one are already narrowed and hold 17 colours, so the loop
            // below refuses the picture before it gets to the ones left at 16 bits.
            if (narrowed.size() > 16) break;  // refused below as more than 16 colours
        }
        pixels.resize(size_t(w) * h * 4);
    }
    // truecolour: the transparent colour first, then the others as they appear
    std::map<uint32_t, int> index;
    bool any_clear = false;
    // The whole picture is searched first, because the transparent colour must be entry 0 even if
    // it first appears in the last pixel.
    for (size_t i = 3; i < pixels.size(); i += 4) any_clear = any_clear || pixels[i] == 0;
    if (any_clear) {
        index[0] = 0;
        s.colours.push_back({0, 0, 0, 0});
    }
    indices.reserve(size_t(w) * h);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        const uint8_t* p = &pixels[i];
        // Clear pixels share key 0. A visible colour cannot have that key, since its alpha sits in
        // the low byte and is not zero.
        const uint32_t key = p[3] == 0 ? 0 : uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
        auto it = index.find(key);
        if (it == index.end()) {
            if (s.colours.size() == 16)
                return fail_at(0, "more than 16 colours (the 17th at x " + std::to_string(i / 4 % w) + " y " +
                                      std::to_string(i / 4 / w) + "); the format holds 16");
            it = index.emplace(key, int(s.colours.size())).first;
            s.colours.push_back({p[0], p[1], p[2], p[3]});
        }
        indices.push_back(uint8_t(it->second));
    }
    return true;
}

// Whether the show can place the picture in the given role; the reason in error_what.
bool check_role(EimgRole role, const Source& s, const std::vector<uint8_t>& indices) {
    // The role any matches no branch and accepts every size.
    const int w = s.width, h = s.height;
    const std::string size = std::to_string(w) + " x " + std::to_string(h);
    if (role == EimgRole::font) {
        if (w != 1016 || h != 6) return fail_at(0, "a font sheet is 1016 x 6 (127 cells of 8 x 6), not " + size);
    } else if (role == EimgRole::splash) {
        if (w > 320 || h != 48)
            return fail_at(0, "the splash slides in as bands of 48 rows and is at most 320 wide, not " + size);
    } else if (role == EimgRole::logo) {
        if (w > 136 || h > 32)
            return fail_at(0, "the logo is drawn twice its size under the top edge: at most 136 x 32, not " + size);
        // the program's icons are the logo's visible part
        bool visible = false;
        for (size_t i = 0; i < indices.size() && !visible; ++i) visible = s.colours[indices[i]][3] != 0;
        if (!visible) return fail_at(0, "the logo has no visible pixel (every pixel is fully transparent)");
    }
    return true;
}

// Low byte first: 1016 is 0x03F8 and is stored as F8 03.
void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

}  // namespace

// Leaves *role untouched when the name is unknown.
bool eimgpack_role(const std::string& name, EimgRole* role) {
    if (name == "font")
        *role = EimgRole::font;
    else if (name == "splash")
        *role = EimgRole::splash;
    else if (name == "logo")
        *role = EimgRole::logo;
    else
        return false;
    return true;
}

bool eimgpack_convert(const std::string& name, const uint8_t* data, size_t size, EimgRole role,
                      std::vector<uint8_t>* eimg, std::vector<std::string>* problems) {
    eimg->clear();
    problems->clear();
    Source s;
    std::vector<uint8_t> indices;
    // The comparison is case-sensitive, and a name that is nothing but ".png" is read as text.
    const bool png = name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0;
    error_at = 0;
    bool ok;
    if (png) {
        ok = parse_png(data, size, s, indices);
    } else {
        std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
        ok = parse(in, s) && build(s, indices);
    }
    // Runs only on a finished picture, so the first problem found is the one reported, and the
    // logo test can index colours directly.
    ok = ok && check_role(role, s, indices);
    if (!ok) {
        problems->push_back(error_at > 0 ? name + ":" + std::to_string(error_at) + ": " + error_what
                                         : name + ": " + error_what);
        return false;
    }
    // Two pixels to a byte, rounded up over the whole picture and not per row: 5 x 3 is 15 pixels
    // in 8 bytes, and the second row starts in the low half of byte 2.
    const uint32_t data_size = uint32_t((indices.size() + 1) / 2);
    std::vector<uint8_t>& out = *eimg;
    // The header takes 16 bytes, with the width at 4, the height at 6 and the colour count at 10.
    // eimgpack's main prints its summary from these offsets, so the two must change together.
    out = {'E', 'I', 'M', 'G'};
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
        // The first pixel of a pair takes the high half: 3 and 10 become 0x3A. An odd last pixel
        // is paired with 0.
        const uint8_t low = i + 1 < indices.size() ? indices[i + 1] : 0;
        out.push_back(uint8_t(indices[i] << 4 | low));
    }
    return true;
}
