// picture_dump [--backdrop] PICTURE OUT.png
// PICTURE is a built-in image asset ("font.png", "splash.png", "kdx.png") or an
// EIMG file. Writes it scaled 4x as RGBA PNG; --backdrop flattens it onto a
// dark blue checkerboard so transparent and black parts can be told apart.
//
// An EIMG file is read up to 4 MiB and may hold up to 1,048,576 pixels (its 4x
// picture is then 64 MiB of RGBA); larger ones are refused before decoding.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "tools/common/tool_io.h"

namespace {

constexpr size_t picture_max_file = size_t(4) << 20;
constexpr uint64_t picture_max_pixels = uint64_t(1) << 20;
constexpr int picture_scale = 4;

int picture_dump_main(int argc, char** argv) {
    int arg = 1;
    const bool backdrop = argc > 1 && std::strcmp(argv[1], "--backdrop") == 0;
    if (backdrop) ++arg;
    if (argc - arg != 2) return fail("usage: picture_dump [--backdrop] PICTURE OUT.png");
    const char* name = argv[arg];
    const char* out_path = argv[arg + 1];
    uint8_t* pixels = nullptr;
    int32_t w = 0, h = 0;
    bool built_in = false;
    for (const AssetEntry& row : asset_directory) built_in = built_in || std::strcmp(row.name, name) == 0;
    if (built_in) {
        if (!image_decode(name, &pixels, &w, &h)) return fail(std::string(name) + " is not a decodable image asset");
    } else {
        std::vector<uint8_t> bytes;
        std::string error;
        if (!read_file(name, picture_max_file, &bytes, &error))
            return fail(error + " (and no built-in asset has that name)");
        // the header's size, before the decoder allocates for it
        if (bytes.size() >= 8) {
            const uint64_t hw = bytes[4] | bytes[5] << 8, hh = bytes[6] | bytes[7] << 8;
            if (hw * hh > picture_max_pixels)
                return fail(std::string(name) + " is " + std::to_string(hw) + " x " + std::to_string(hh) +
                            ", more than the " + std::to_string(picture_max_pixels) + " pixels picture_dump takes");
        }
        if (!image_decode_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &pixels, &w, &h)) {
            return fail(std::string(name) + " is not a valid EIMG image: " + asset_failure_reason());
        }
    }
    const int sw = w * picture_scale, sh = h * picture_scale;
    std::vector<uint8_t> out(size_t(sw) * size_t(sh) * 4);
    for (int y = 0; y < sh; ++y) {
        for (int x = 0; x < sw; ++x) {
            const uint8_t* p = pixels + (size_t(y / picture_scale) * size_t(w) + size_t(x / picture_scale)) * 4;
            uint8_t* o = out.data() + (size_t(y) * size_t(sw) + size_t(x)) * 4;
            if (backdrop) {
                const int check = ((x / 8 + y / 8) & 1) != 0 ? 60 : 40;
                const int bg[3] = {check / 2, check / 2, check + 50};
                for (int c = 0; c < 3; ++c) o[c] = static_cast<uint8_t>((p[c] * p[3] + bg[c] * (255 - p[3])) / 255);
                o[3] = 255;
            } else {
                std::memcpy(o, p, 4);
            }
        }
    }
    mem_free(pixels);
    std::string error;
    if (!write_png(out_path, out.data(), sw, sh, true, -1, &error)) return fail(error);
    std::printf("%s: %d x %d -> %s (%d x %d)\n", name, w, h, out_path, sw, sh);
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return tool_run("picture_dump", argc, argv, picture_dump_main); }
