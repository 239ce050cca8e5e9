// picture_dump [--backdrop] PICTURE OUT.png
// PICTURE is a built-in image asset ("font.png", "splash.png", "kdx.png") or an
// EIMG file. Writes it scaled 4x as RGBA PNG; --backdrop flattens it onto a
// dark blue checkerboard so transparent and black parts can be told apart.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/assets.h"

static int fail(const std::string& message) {
    std::fprintf(stderr, "picture_dump: %s\n", message.c_str());
    return 1;
}

static bool write_png(const char* path, const std::vector<uint8_t>& rgba, int w, int h) {
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) png_write_row(png, rgba.data() + size_t(y) * size_t(w) * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

int main(int argc, char** argv) {
    int arg = 1;
    const bool backdrop = argc > 1 && std::strcmp(argv[1], "--backdrop") == 0;
    if (backdrop) ++arg;
    if (argc - arg != 2) return fail("usage: picture_dump [--backdrop] PICTURE OUT.png");
    const char* name = argv[arg];
    uint8_t* pixels = nullptr;
    int32_t w = 0, h = 0;
    bool built_in = false;
    for (const AssetEntry& row : asset_directory) built_in = built_in || std::strcmp(row.name, name) == 0;
    if (built_in) {
        if (!image_decode(name, &pixels, &w, &h)) return fail(std::string(name) + " is not a decodable image asset");
    } else {
        std::ifstream in(name, std::ios::binary);
        if (!in) return fail(std::string("cannot read ") + name + " (and no built-in asset has that name)");
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!image_decode_memory(bytes.data(), uint32_t(bytes.size()), &pixels, &w, &h)) {
            return fail(std::string(name) + " is not a valid EIMG image");
        }
    }
    const int scale = 4, sw = w * scale, sh = h * scale;
    std::vector<uint8_t> out(size_t(sw) * size_t(sh) * 4);
    for (int y = 0; y < sh; ++y) {
        for (int x = 0; x < sw; ++x) {
            const uint8_t* p = pixels + (size_t(y / scale) * size_t(w) + size_t(x / scale)) * 4;
            uint8_t* o = out.data() + (size_t(y) * size_t(sw) + size_t(x)) * 4;
            if (backdrop) {
                const int check = ((x / 8 + y / 8) & 1) != 0 ? 60 : 40;
                const int bg[3] = {check / 2, check / 2, check + 50};
                for (int c = 0; c < 3; ++c) o[c] = uint8_t((p[c] * p[3] + bg[c] * (255 - p[3])) / 255);
                o[3] = 255;
            } else {
                std::memcpy(o, p, 4);
            }
        }
    }
    mem_free(pixels);
    if (!write_png(argv[arg + 1], out, sw, sh)) return fail(std::string("cannot write ") + argv[arg + 1]);
    std::printf("%s: %d x %d -> %s (%d x %d)\n", name, w, h, argv[arg + 1], sw, sh);
    return 0;
}
