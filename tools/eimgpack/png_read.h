// A PNG's pixels as eimg_convert reads them: libpng's reading natively
// (png_read_libpng.cpp), our own decoder where libpng is not at hand (png_read_own.cpp:
// the maker page's WebAssembly). Both refuse a picture above 4 Mi pixels or 65,535 a
// side, and image data that inflates to more than its header's size needs, before
// inflating it all.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint64_t png_max_pixels = uint64_t(1) << 22;

struct PngPixels {
    uint32_t width = 0, height = 0;
    bool indexed = false;                     // pixels are palette indices, a byte each
    bool wide = false;                        // else RGBA at 16 bits a channel (big-endian), not 8
    std::vector<std::array<int, 4>> palette;  // indexed: PLTE with tRNS's alphas
    std::vector<uint8_t> pixels;              // rows top first, no padding
};

// The bytes a PNG's image data inflates to, from its header: each row's filter byte and
// pixels, in each of the seven passes when interlaced (Adam7). Colour types as in the
// header: 0 grey, 2 RGB, 3 indexed, 4 grey and alpha, 6 RGBA.
inline uint64_t png_image_bytes(uint64_t w, uint64_t h, int depth, int type, bool interlaced) {
    const int channels = type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
    const uint64_t bits = uint64_t(depth) * uint64_t(channels);
    const auto rows = [bits](uint64_t pw, uint64_t ph) { return pw == 0 ? 0 : ph * (1 + (pw * bits + 7) / 8); };
    if (!interlaced) return rows(w, h);
    static const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                     {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};  // first x, y, step x, y
    uint64_t total = 0;
    for (const auto& p : passes) total += rows((w + p[2] - 1 - p[0]) / p[2], (h + p[3] - 1 - p[1]) / p[3]);
    return total;
}

// False with the reason, one line ("not a PNG file", "damaged PNG: ...", ...).
bool png_read(const uint8_t* data, size_t size, PngPixels* out, std::string* error);
