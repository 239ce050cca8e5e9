// eimgpack [--as font|splash|logo] SOURCE OUT: turns a picture into an EIMG image at
// 4 bits per pixel. SOURCE is a text picture or, ending in .png, a paint program's PNG:
// an indexed PNG keeps its palette and indices (a palette above 16 entries is cut to the
// entries used); any other PNG with at most 16 distinct colours is indexed in order of
// first appearance, with every fully transparent pixel as (0, 0, 0, 0) in entry 0 (the
// entry the decoder falls back to). --as checks the size the show places the picture at.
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

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "tools/common/tool_io.h"
#include "tools/common/tool_main.h"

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

// A PNG in memory for libpng's reader.
struct PngInput {
    const std::vector<uint8_t>* bytes;
    size_t at;
    char message[200];
    jmp_buf jump;
};

void png_input_read(png_structp png, png_bytep out, png_size_t n) {
    PngInput* in = static_cast<PngInput*>(png_get_io_ptr(png));
    if (n > in->bytes->size() - in->at) png_error(png, "the file ends inside the picture");
    std::memcpy(out, in->bytes->data() + in->at, n);
    in->at += n;
}

void png_input_error(png_structp png, png_const_charp message) {
    PngInput* in = static_cast<PngInput*>(png_get_error_ptr(png));
    std::snprintf(in->message, sizeof in->message, "%s", message);
    longjmp(in->jump, 1);
}

void png_input_warning(png_structp, png_const_charp) {}

// The largest picture eimgpack takes from a PNG (the font sheet is 6,096 pixels).
constexpr uint64_t png_max_pixels = uint64_t(1) << 22;

// Decodes a PNG into palette indices; false with the reason in error_line.
bool parse_png(const std::vector<uint8_t>& bytes, Source& s, std::vector<uint8_t>& indices) {
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) return fail_at(0, "not a PNG file");
    PngInput in{&bytes, 8, {}, {}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &in, png_input_error, png_input_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_read_struct(&png, &info, nullptr);
        return fail_at(0, "out of memory");
    }
    // rows and colours live outside the jump's frame; libpng frees its own on the way out
    std::vector<png_bytep> rows;
    std::vector<uint8_t> pixels;
    std::vector<std::array<int, 4>> colours;
    if (setjmp(in.jump) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return fail_at(0, std::string("damaged PNG: ") + in.message);
    }
    png_set_sig_bytes(png, 8);
    png_set_read_fn(png, &in, png_input_read);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    const int type = png_get_color_type(png, info);
    if (w > 65535 || h > 65535 || uint64_t(w) * h > png_max_pixels) {
        png_destroy_read_struct(&png, &info, nullptr);
        return fail_at(0, std::to_string(w) + " x " + std::to_string(h) + " pixels, more than eimgpack takes");
    }
    const bool indexed = type == PNG_COLOR_TYPE_PALETTE;
    if (indexed) {
        png_set_packing(png);  // 1, 2 and 4 bits to a byte each
        png_colorp plte = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &plte, &count);
        png_bytep alpha = nullptr;
        int alphas = 0;
        png_get_tRNS(png, info, &alpha, &alphas, nullptr);
        for (int i = 0; i < count; ++i)
            colours.push_back({plte[i].red, plte[i].green, plte[i].blue, i < alphas ? alpha[i] : 255});
    } else {
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    }
    png_read_update_info(png, info);
    const size_t stride = png_get_rowbytes(png, info);
    if (stride != size_t(w) * (indexed ? 1 : 4)) png_error(png, "unexpected row layout");
    pixels.resize(stride * h);
    for (png_uint_32 y = 0; y < h; ++y) rows.push_back(pixels.data() + stride * y);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);

    s.width = int(w);
    s.height = int(h);
    if (indexed) {
        int used = 0;
        for (uint8_t v : pixels) used = v + 1 > used ? v + 1 : used;
        if (used > int(colours.size()))
            return fail_at(0, "a pixel names palette entry " + std::to_string(used - 1) + " of " +
                                  std::to_string(colours.size()));
        if (colours.size() > 16) {
            if (used > 16)
                return fail_at(0, "the pixels use " + std::to_string(used) +
                                      " palette entries; the format holds 16 (reduce the palette)");
            colours.resize(size_t(used));
        }
        s.colours = colours;
        indices = pixels;
        return true;
    }
    // truecolour: the transparent colour first, then the others as they appear
    std::map<uint32_t, int> index;
    bool any_clear = false;
    for (size_t i = 3; i < pixels.size(); i += 4) any_clear = any_clear || pixels[i] == 0;
    if (any_clear) {
        index[0] = 0;
        s.colours.push_back({0, 0, 0, 0});
    }
    indices.reserve(size_t(w) * h);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        const uint8_t* p = &pixels[i];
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

// Whether the show can place a picture of this size in the given role; the reason in error_line.
bool check_role(const std::string& role, int w, int h) {
    const std::string size = std::to_string(w) + " x " + std::to_string(h);
    if (role == "font") {
        if (w != 1016 || h != 6) return fail_at(0, "a font sheet is 1016 x 6 (127 cells of 8 x 6), not " + size);
    } else if (role == "splash") {
        if (w > 320 || h != 48)
            return fail_at(0, "the splash slides in as bands of 48 rows and is at most 320 wide, not " + size);
    } else if (role == "logo") {
        if (w > 136 || h > 32)
            return fail_at(0, "the logo is drawn twice its size under the top edge: at most 136 x 32, not " + size);
    }
    return true;
}

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

int eimgpack_main(int argc, char** argv) {
    std::string role;
    if (argc >= 3 && std::string(argv[1]) == "--as") {
        role = argv[2];
        if (role != "font" && role != "splash" && role != "logo")
            return usage_error("--as takes font, splash or logo, not " + role);
        argv += 2;
        argc -= 2;
    }
    if (!tool_plain_arguments(argc, argv, 2)) return usage_error_arguments(argc, argv, 2, {"--as"});
    const std::string path = argv[1];
    std::vector<uint8_t> text;
    std::string error;
    if (!read_file(path, eimgpack_max_source, &text, &error)) return fail(error);
    Source s;
    std::vector<uint8_t> indices;
    const bool png = path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0;
    if (png) {
        if (!parse_png(text, s, indices)) return fail(path + ": " + error_line.substr(std::strlen("line 0: ")));
    } else {
        std::istringstream in(std::string(text.begin(), text.end()));
        if (!parse(in, s) || !build(s, indices)) return fail(path + ": " + error_line);
    }
    if (!check_role(role, s.width, s.height)) return fail(path + ": " + error_line.substr(std::strlen("line 0: ")));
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

const ToolInfo eimgpack_info = {"eimgpack", "eimgpack [--as font|splash|logo] SOURCE.txt|SOURCE.png OUT.eimg",
                                "Turns a text picture (a palette legend and a character grid, or a glyph sheet) or a\n"
                                "PNG of at most 16 colours into the show's 4-bit image format.\n"
                                "  --as ROLE    check the size the show places the picture at: font 1016 x 6,\n"
                                "               splash 48 high and at most 320 wide, logo at most 136 x 32\n"};

}  // namespace

int main(int argc, char** argv) { return tool_run(eimgpack_info, argc, argv, eimgpack_main); }
