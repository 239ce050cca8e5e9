// iconrender IN.eimg SIZE OUT.png
// iconrender IN.eimg --ico OUT.ico
//
// The program's icon from the logo picture: the logo's visible part, scaled to fit the
// width of a dark rounded tile, in a square of SIZE pixels (16 to 1024). --ico writes a
// Windows icon file holding 16, 32, 48 and 64 pixel renderings, each stored as the
// smallest PNG of the same pixels (no 256: the icon sits uncompressed in the packed exe's
// stub, inside the size limit). Up to 64 pixels an icon has at most 32 colours.
// The build runs it for the desktop icons and the exe's icon resource.
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "tools/common/tool_io.h"
#include "tools/common/tool_main.h"

namespace {

constexpr size_t icon_max_file = size_t(1) << 20;
constexpr uint64_t icon_max_pixels = uint64_t(1) << 20;
constexpr int icon_min_size = 16, icon_max_size = 1024;

struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
};

// The smallest rectangle holding every pixel with some alpha; false when none has any.
bool opaque_bounds(const Picture& p, int* x0, int* y0, int* x1, int* y1) {
    *x0 = p.w, *y0 = p.h, *x1 = 0, *y1 = 0;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            if (p.rgba[(size_t(y) * size_t(p.w) + size_t(x)) * 4 + 3] != 0) {
                *x0 = std::min(*x0, x), *y0 = std::min(*y0, y);
                *x1 = std::max(*x1, x + 1), *y1 = std::max(*y1, y + 1);
            }
    return *x1 > *x0;
}

// Coverage (0 to 1) of the pixel at (x, y) by a square tile of size s with corner radius r,
// from 4 x 4 samples.
double tile_coverage(int x, int y, int s, double r) {
    int inside = 0;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            const double px = x + (i + 0.5) / 4, py = y + (j + 0.5) / 4;
            const double cx = std::clamp(px, r, s - r), cy = std::clamp(py, r, s - r);
            inside += (px - cx) * (px - cx) + (py - cy) * (py - cy) <= r * r;
        }
    return inside / 16.0;
}

// A pixel as one RGBA word, every pixel with no alpha the same word 0: the colour the icon
// code counts, reduces and indexes.
uint32_t rgba_key(const uint8_t* p) {
    return p[3] == 0 ? 0u : uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Icons of up to icon_reduce_size pixels keep at most icon_colours colours: at those sizes
// the shading's in-between tones of a scaled logo cannot be told apart, and the exe carries
// its icons inside the size limit (the 64-pixel image of a shaded logo: 2,381 bytes with its
// 400 colours, 834 with 32).
constexpr int icon_reduce_size = 64;
constexpr size_t icon_colours = 32;

// Median cut over the icon's colours (RGBA; a pixel with no alpha is one colour, 0): the box
// of colours with the most pixels times its widest channel's range is split at that
// channel's pixel median until there are `colours` boxes; each box's colour is its pixels'
// mean, and every pixel takes the nearest of them. The same pixels give the same icon.
void reduce_colours(Picture* icon, size_t colours) {
    struct Colour {
        uint8_t c[4];
        uint32_t count;
    };
    std::map<uint32_t, uint32_t> counts;
    const size_t n = icon->rgba.size() / 4;
    auto key = [&](size_t i) { return rgba_key(&icon->rgba[i * 4]); };
    for (size_t i = 0; i < n; ++i) ++counts[key(i)];
    if (counts.size() <= colours) return;
    std::vector<Colour> all;
    for (const auto& [k, count] : counts)
        all.push_back({{uint8_t(k >> 24), uint8_t(k >> 16), uint8_t(k >> 8), uint8_t(k)}, count});
    struct Box {
        size_t begin, end;  // of all
    };
    auto widest = [&](const Box& b, int* channel) {
        int best = 0;
        *channel = 0;
        for (int ch = 0; ch < 4; ++ch) {
            int lo = 255, hi = 0;
            for (size_t i = b.begin; i < b.end; ++i)
                lo = std::min<int>(lo, all[i].c[ch]), hi = std::max<int>(hi, all[i].c[ch]);
            if (hi - lo > best) best = hi - lo, *channel = ch;
        }
        return best;
    };
    auto pixels = [&](const Box& b) {
        uint64_t sum = 0;
        for (size_t i = b.begin; i < b.end; ++i) sum += all[i].count;
        return sum;
    };
    std::vector<Box> boxes = {{0, all.size()}};
    while (boxes.size() < colours) {
        size_t pick = boxes.size();
        uint64_t score = 0;
        int channel = 0;
        for (size_t b = 0; b < boxes.size(); ++b) {
            int ch;
            const uint64_t s = uint64_t(widest(boxes[b], &ch)) * pixels(boxes[b]);
            if (boxes[b].end - boxes[b].begin > 1 && s > score) score = s, pick = b, channel = ch;
        }
        if (pick == boxes.size()) break;
        Box& b = boxes[pick];
        std::stable_sort(all.begin() + long(b.begin), all.begin() + long(b.end),
                         [&](const Colour& x, const Colour& y) { return x.c[channel] < y.c[channel]; });
        const uint64_t half = pixels(b) / 2;
        uint64_t run = 0;
        size_t cut = b.begin;
        while (cut < b.end - 1 && run + all[cut].count <= half) run += all[cut++].count;
        if (cut == b.begin) ++cut;  // both halves keep a colour
        const Box upper = {cut, b.end};
        b.end = cut;
        boxes.push_back(upper);
    }
    std::vector<std::array<uint8_t, 4>> palette;
    for (const Box& b : boxes) {
        double sum[4] = {0, 0, 0, 0};
        const double total = double(pixels(b));
        for (size_t i = b.begin; i < b.end; ++i)
            for (int ch = 0; ch < 4; ++ch) sum[ch] += double(all[i].c[ch]) * all[i].count;
        std::array<uint8_t, 4> c;
        for (int ch = 0; ch < 4; ++ch) c[ch] = uint8_t(std::lround(sum[ch] / total));
        palette.push_back(c);
    }
    std::map<uint32_t, std::array<uint8_t, 4>> nearest;
    for (const Colour& colour : all) {
        int best = -1;
        long best_d = 0;
        for (size_t i = 0; i < palette.size(); ++i) {
            long d = 0;
            for (int ch = 0; ch < 4; ++ch) d += long(colour.c[ch] - palette[i][ch]) * (colour.c[ch] - palette[i][ch]);
            if (best < 0 || d < best_d) best = int(i), best_d = d;
        }
        nearest[rgba_key(colour.c)] = palette[size_t(best)];
    }
    for (size_t i = 0; i < n; ++i) {
        const std::array<uint8_t, 4>& c = nearest[key(i)];
        uint8_t* p = &icon->rgba[i * 4];
        if (c[3] == 0) {
            p[0] = p[1] = p[2] = p[3] = 0;
        } else {
            for (int ch = 0; ch < 4; ++ch) p[ch] = c[ch];
        }
    }
}

// The icon: the tile, then the logo's visible part over it, each destination pixel the
// area average of the source pixels it covers (alpha-weighted), so that edges stay soft
// when shrinking and blocks stay blocks when growing.
Picture render_icon(const Picture& logo, int size) {
    int x0, y0, x1, y1;
    opaque_bounds(logo, &x0, &y0, &x1, &y1);
    const double lw = x1 - x0, lh = y1 - y0;
    const double scale = std::min(size * 0.86 / lw, size * 0.86 / lh);
    const double ox = (size - lw * scale) / 2, oy = (size - lh * scale) / 2;
    Picture icon;
    icon.w = icon.h = size;
    icon.rgba.assign(size_t(size) * size_t(size) * 4, 0);
    const double tile[3] = {40, 12, 56};  // a deep purple that the white and black letters both read on
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // source area under this pixel
            const double sx0 = (x - ox) / scale + x0, sx1 = (x + 1 - ox) / scale + x0;
            const double sy0 = (y - oy) / scale + y0, sy1 = (y + 1 - oy) / scale + y0;
            double sum[3] = {0, 0, 0}, alpha = 0, area = (sx1 - sx0) * (sy1 - sy0);
            for (int sy = std::max(int(std::floor(sy0)), y0); sy < std::min(int(std::ceil(sy1)), y1); ++sy) {
                const double fy = std::min(sy1, sy + 1.0) - std::max(sy0, double(sy));
                for (int sx = std::max(int(std::floor(sx0)), x0); sx < std::min(int(std::ceil(sx1)), x1); ++sx) {
                    const double f = fy * (std::min(sx1, sx + 1.0) - std::max(sx0, double(sx)));
                    const uint8_t* p = &logo.rgba[(size_t(sy) * size_t(logo.w) + size_t(sx)) * 4];
                    const double a = f * p[3] / 255.0;
                    for (int c = 0; c < 3; ++c) sum[c] += a * p[c];
                    alpha += a;
                }
            }
            const double la = alpha / area;  // the logo's coverage of this pixel
            const double ta = tile_coverage(x, y, size, size / 6.0);
            uint8_t* o = &icon.rgba[(size_t(y) * size_t(size) + size_t(x)) * 4];
            const double out_a = la + ta * (1 - la);
            for (int c = 0; c < 3; ++c) {
                const double logo_c = alpha > 0 ? sum[c] / alpha : 0;
                const double v = out_a > 0 ? (logo_c * la + tile[c] * ta * (1 - la)) / out_a : 0;
                o[c] = static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
            }
            o[3] = static_cast<uint8_t>(std::lround(std::clamp(out_a * 255, 0.0, 255.0)));
        }
    }
    if (size <= icon_reduce_size) reduce_colours(&icon, icon_colours);
    return icon;
}

void put_le(std::vector<uint8_t>* out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// One PNG encoding of an icon image: truecolour with alpha, or indexed (with the alpha of
// each entry in tRNS) at bit depth 8, 4, 2 or 1; one filter for every row, or libpng's
// choice per row; zlib's default or filtered strategy. The pixels are the same in each.
struct PngChoice {
    bool indexed;
    int depth;
    int filters;
    int strategy;
};

bool png_choice_encode(const Picture& icon, const PngChoice& c, const std::vector<uint32_t>& palette,
                       const std::vector<uint8_t>& indices, std::vector<uint8_t>* out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(
        png, out,
        [](png_structp p, png_bytep data, size_t size) {
            auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + size);
        },
        nullptr);
    png_set_compression_level(png, 9);
    png_set_compression_mem_level(png, 9);
    png_set_compression_strategy(png, c.strategy);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, c.filters);
    const png_uint_32 n = png_uint_32(icon.w);
    png_set_IHDR(png, info, n, n, c.indexed ? c.depth : 8, c.indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    png_byte alphas[256];
    int opaque_from = 0;  // tRNS holds the entries up to the last one that is not opaque
    for (size_t i = 0; i < palette.size(); ++i) {
        colours[i] = {png_byte(palette[i] >> 24), png_byte(palette[i] >> 16), png_byte(palette[i] >> 8)};
        alphas[i] = png_byte(palette[i]);
        if (alphas[i] != 255) opaque_from = int(i) + 1;
    }
    if (c.indexed) {
        png_set_PLTE(png, info, colours, int(palette.size()));
        if (opaque_from > 0) png_set_tRNS(png, info, alphas, opaque_from, nullptr);
    }
    png_write_info(png, info);
    std::vector<png_byte> row(size_t(icon.w) * 4);
    for (int y = 0; y < icon.w; ++y) {
        if (c.indexed) {
            std::fill(row.begin(), row.end(), 0);
            for (int x = 0; x < icon.w; ++x) {
                const int bit = x * c.depth;
                row[size_t(bit / 8)] |=
                    png_byte(indices[size_t(y) * size_t(icon.w) + size_t(x)] << (8 - c.depth - bit % 8));
            }
            png_write_row(png, row.data());
        } else {
            png_write_row(png, icon.rgba.data() + size_t(y) * size_t(icon.w) * 4);
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The icon image as the smallest PNG of every encoding above: the icon sits uncompressed
// in the packed exe's stub, so each byte counts there.
bool encode_png_smallest(const Picture& icon, std::vector<uint8_t>* best, std::string* error) {
    // the palette: the distinct colours, with the translucent ones first so that tRNS is short
    std::map<uint32_t, int> seen;
    for (size_t i = 0; i < icon.rgba.size(); i += 4) {
        seen.emplace(rgba_key(&icon.rgba[i]), 0);
    }
    std::vector<uint32_t> palette;
    for (const auto& [rgba, unused] : seen) palette.push_back(rgba);
    std::stable_sort(palette.begin(), palette.end(), [](uint32_t a, uint32_t b) { return (a & 0xFF) < (b & 0xFF); });
    std::vector<uint8_t> indices;
    std::vector<PngChoice> choices;
    const int filter_sets[] = {PNG_FILTER_NONE, PNG_FILTER_SUB,   PNG_FILTER_UP,
                               PNG_FILTER_AVG,  PNG_FILTER_PAETH, PNG_ALL_FILTERS};
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED};
    if (palette.size() <= 256) {
        for (size_t i = 0; i < palette.size(); ++i) seen[palette[i]] = int(i);
        for (size_t i = 0; i < icon.rgba.size(); i += 4) {
            indices.push_back(uint8_t(seen[rgba_key(&icon.rgba[i])]));
        }
        int depth = 1;
        while ((size_t(1) << depth) < palette.size()) depth *= 2;
        for (int f : filter_sets)
            for (int z : strategies) choices.push_back({true, depth, f, z});
    } else {
        palette.clear();
    }
    for (int f : filter_sets)
        for (int z : strategies) choices.push_back({false, 8, f, z});
    best->clear();
    for (const PngChoice& c : choices) {
        std::vector<uint8_t> png;
        if (!png_choice_encode(icon, c, palette, indices, &png)) continue;
        if (best->empty() || png.size() < best->size()) best->swap(png);
    }
    if (best->empty()) return *error = "cannot encode the icon as PNG", false;
    return true;
}

// An ICO file: the directory (6 bytes), one 16-byte entry per image, then the PNG images.
bool write_ico(const Picture& logo, const std::string& path, std::string* error) {
    const int sizes[] = {16, 32, 48, 64};
    std::vector<std::vector<uint8_t>> images;
    for (int s : sizes) {
        const Picture icon = render_icon(logo, s);
        images.emplace_back();
        if (!encode_png_smallest(icon, &images.back(), error)) return false;
    }
    std::vector<uint8_t> ico;
    put_le(&ico, 0, 2);  // reserved
    put_le(&ico, 1, 2);  // type: icon
    put_le(&ico, uint32_t(images.size()), 2);
    uint32_t offset = 6 + 16 * uint32_t(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        ico.push_back(static_cast<uint8_t>(sizes[i]));  // width and height; 0 would stand for 256
        ico.push_back(static_cast<uint8_t>(sizes[i]));
        ico.push_back(0);    // no palette
        ico.push_back(0);    // reserved
        put_le(&ico, 1, 2);  // colour planes
        put_le(&ico, 32, 2);
        put_le(&ico, uint32_t(images[i].size()), 4);
        put_le(&ico, offset, 4);
        offset += uint32_t(images[i].size());
    }
    for (const auto& image : images) ico.insert(ico.end(), image.begin(), image.end());
    return write_file(path, ico.data(), ico.size(), error);
}

int iconrender_main(int argc, char** argv) {
    const bool ico = argc == 4 && std::strcmp(argv[2], "--ico") == 0;
    // SIZE or --ico between the two paths; a SIZE that is no number is refused below
    if (argc != 4 || tool_is_option(argv[1]) || tool_is_option(argv[3]))
        return usage_error_arguments(argc, argv, 3, {"--ico"});
    int size = 0;
    if (!ico) {
        char* end = nullptr;
        const long v = std::strtol(argv[2], &end, 10);
        if (end == argv[2] || *end != 0 || v < icon_min_size || v > icon_max_size)
            return usage_error(std::string("SIZE wants a whole number of pixels from 16 to 1024, got \"") + argv[2] +
                               "\"");
        size = int(v);
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!read_file(argv[1], icon_max_file, &bytes, &error)) return fail(error);
    // the header's size, before the decoder allocates for it
    if (bytes.size() >= 8 && uint64_t(bytes[4] | bytes[5] << 8) * uint64_t(bytes[6] | bytes[7] << 8) > icon_max_pixels)
        return fail(std::string(argv[1]) + " is larger than the 1,048,576 pixels iconrender takes");
    uint8_t* pixels = nullptr;
    Picture logo;
    if (!image_decode_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &pixels, &logo.w, &logo.h))
        return fail(std::string(argv[1]) + " is not a valid EIMG image");
    logo.rgba.assign(pixels, pixels + size_t(logo.w) * size_t(logo.h) * 4);
    mem_free(pixels);
    int x0, y0, x1, y1;
    if (!opaque_bounds(logo, &x0, &y0, &x1, &y1)) return fail(std::string(argv[1]) + " has no visible pixel");
    if (ico) {
        if (!write_ico(logo, argv[3], &error)) return fail(error);
    } else {
        const Picture icon = render_icon(logo, size);
        if (!write_png(argv[3], icon.rgba.data(), size, size, true, 9, &error)) return fail(error);
    }
    return 0;
}

const ToolInfo iconrender_info = {
    "iconrender", "iconrender IN.eimg SIZE OUT.png\niconrender IN.eimg --ico OUT.ico",
    "Renders the program's icon from the logo picture: its visible part on a dark rounded\n"
    "tile, as a square PNG of SIZE pixels (16 to 1024), or with --ico as a Windows icon\n"
    "file of 16, 32, 48 and 64 pixel PNGs.\n"};

}  // namespace

int main(int argc, char** argv) { return tool_run(iconrender_info, argc, argv, iconrender_main); }
