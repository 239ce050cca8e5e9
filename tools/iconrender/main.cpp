// iconrender IN.eimg SIZE OUT.png
// iconrender IN.eimg --ico OUT.ico
//
// The program's icon from the logo picture: the logo's visible part, scaled to fit the
// width of a dark rounded tile, in a square of SIZE pixels (16 to 1024). --ico writes a
// Windows icon file holding 16, 32, 48 and 64 pixel renderings, each stored as PNG (no
// 256: the icon sits uncompressed in the packed exe's stub, inside the 65,536 bytes).
// The build runs it for the desktop icons and the exe's icon resource.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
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
    return icon;
}

void put_le(std::vector<uint8_t>* out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// An ICO file: the directory (6 bytes), one 16-byte entry per image, then the PNG images.
bool write_ico(const Picture& logo, const std::string& path, std::string* error) {
    const int sizes[] = {16, 32, 48, 64};
    std::vector<std::vector<uint8_t>> images;
    for (int s : sizes) {
        const Picture icon = render_icon(logo, s);
        images.emplace_back();
        if (!encode_png(icon.rgba.data(), s, s, true, 9, &images.back(), error)) return false;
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
