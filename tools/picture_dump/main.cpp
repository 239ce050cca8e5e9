// picture_dump [--backdrop | --indexed] PICTURE OUT.png
// PICTURE is a built-in picture ("font.png", "splash.png", "kdx.png": the EIMG images this
// build packs, read from its content folder), an EIMG file, or a picture source (.png or
// .txt, converted as eimgpack does). A name with a '/' is always a file: "./kdx.png" is
// the PNG here, "kdx.png" the built-in logo. Writes it scaled 4x as RGBA PNG; --backdrop
// flattens it onto a dark blue checkerboard so transparent and black parts can be told
// apart. --indexed writes it at its own size as an indexed PNG with the image's palette
// and indices, for a paint program: eimgpack turns that file back into the same EIMG.
//
// It links no content, so that pictures that do not build can still be looked at.
// A file is read up to 4 MiB and may hold up to 1,048,576 pixels (its 4x picture is then
// 64 MiB of RGBA); larger ones are refused before decoding.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <png.h>

#include <csetjmp>

#include "assets/assets.h"
#include "tools/common/tool_io.h"
#include "tools/common/tool_main.h"
#include "tools/eimgpack/eimg_convert.h"

#ifndef KDX_CONTENT_DIR
#error "KDX_CONTENT_DIR names the build's content folder (tools/picture_dump/CMakeLists.txt)"
#endif

namespace {

constexpr size_t picture_max_file = size_t(4) << 20;
constexpr uint64_t picture_max_pixels = uint64_t(1) << 20;
constexpr int picture_scale = 4;

// The built-in names and the build's files of them (content/CMakeLists.txt makes them).
const char* const built_in_pictures[][2] = {
    {"font.png", "font.eimg"}, {"splash.png", "splash.eimg"}, {"kdx.png", "kdx.eimg"}};

bool ends_with(const std::string& s, const char* end) {
    const size_t n = std::strlen(end);
    return s.size() >= n && s.compare(s.size() - n, n, end) == 0;
}

void png_append(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
void png_flush(png_structp) {}

// An indexed PNG of the EIMG in bytes (already validated by the decoder): its palette
// (alpha as tRNS) and its indices, at 4 bits per pixel when the palette fits.
bool encode_indexed(const std::vector<uint8_t>& eimg, std::vector<uint8_t>* out) {
    const int w = eimg[4] | eimg[5] << 8, h = eimg[6] | eimg[7] << 8, depth = eimg[8];
    const int count = eimg[10] | eimg[11] << 8;
    if (count < 1 || count > 256) return false;
    std::vector<png_color> plte(static_cast<size_t>(count));
    std::vector<png_byte> alpha(static_cast<size_t>(count));
    const uint8_t* pal = eimg.data() + 16;
    for (int i = 0; i < count; ++i) {
        plte[size_t(i)] = {pal[4 * i], pal[4 * i + 1], pal[4 * i + 2]};
        alpha[size_t(i)] = pal[4 * i + 3];
    }
    const uint8_t* data = pal + 4 * count;
    std::vector<uint8_t> pixels(size_t(w) * size_t(h));
    for (size_t i = 0; i < pixels.size(); ++i) {
        uint8_t v = depth == 8 ? data[i] : uint8_t(i % 2 == 0 ? data[i / 2] >> 4 : data[i / 2] & 15);
        pixels[i] = v < count ? v : 0;  // as the decoder shows an index beyond the palette
    }
    std::vector<png_bytep> rows(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) rows[size_t(y)] = pixels.data() + size_t(y) * size_t(w);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, png_append, png_flush);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), count <= 16 ? 4 : 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, plte.data(), count);
    int alphas = count;
    while (alphas > 0 && alpha[size_t(alphas - 1)] == 255) --alphas;  // trailing opaque entries need no tRNS
    if (alphas > 0) png_set_tRNS(png, info, alpha.data(), alphas, nullptr);
    png_write_info(png, info);
    if (count <= 16) png_set_packing(png);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

int picture_dump_main(int argc, char** argv) {
    int arg = 1;
    const bool backdrop = argc > 1 && std::strcmp(argv[1], "--backdrop") == 0;
    const bool indexed = argc > 1 && std::strcmp(argv[1], "--indexed") == 0;
    if (backdrop || indexed) ++arg;
    if (!tool_plain_arguments(argc - arg + 1, argv + arg - 1, 2))
        return usage_error_arguments(argc, argv, 2, {"--backdrop", "--indexed"});
    const std::string name = argv[arg];
    const char* out_path = argv[arg + 1];
    std::vector<uint8_t> bytes;  // the EIMG itself
    std::string error;
    const char* built_in = nullptr;  // the build's file of a built-in name
    for (const auto& b : built_in_pictures) built_in = name == b[0] ? b[1] : built_in;
    if (built_in != nullptr) {
        const std::string file = std::string(KDX_CONTENT_DIR) + "/" + built_in;
        if (!read_file(file, picture_max_file, &bytes, &error))
            return fail(name + ": the build has not made this picture (" + error +
                        "): build the content, or name a picture file (./" + name + ")");
        struct stat here;
        if (stat(name.c_str(), &here) == 0)
            std::fprintf(stderr, "picture_dump: %s is the built-in picture; ./%s names the file here\n", name.c_str(),
                         name.c_str());
    } else {
        if (!read_file(name, picture_max_file, &bytes, &error)) return fail(error);
        if (ends_with(name, ".png") || ends_with(name, ".txt")) {
            std::vector<uint8_t> eimg;
            std::vector<std::string> problems;
            if (!eimgpack_convert(name, bytes.data(), bytes.size(), EimgRole::any, &eimg, &problems))
                return fail(problems[0]);
            bytes = eimg;
        }
    }
    // the header's size, before the decoder allocates for it
    if (bytes.size() >= 8) {
        const uint64_t hw = bytes[4] | bytes[5] << 8, hh = bytes[6] | bytes[7] << 8;
        if (hw * hh > picture_max_pixels)
            return fail(name + " is " + std::to_string(hw) + " x " + std::to_string(hh) + ", more than the " +
                        std::to_string(picture_max_pixels) + " pixels picture_dump takes");
    }
    uint8_t* pixels = nullptr;
    int32_t w = 0, h = 0;
    if (!image_decode_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &pixels, &w, &h))
        return fail(name + " is not a valid EIMG image: " + asset_failure_reason());
    const std::string shown = built_in != nullptr ? name + " (built in)" : name;
    if (indexed) {
        mem_free(pixels);
        std::vector<uint8_t> png;
        if (!encode_indexed(bytes, &png)) return fail(name + ": cannot encode it as an indexed PNG");
        if (!write_file(out_path, png.data(), png.size(), &error)) return fail(error);
        std::printf("%s: %d x %d -> %s (indexed)\n", shown.c_str(), w, h, out_path);
        return 0;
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
    if (!write_png(out_path, out.data(), sw, sh, true, -1, &error)) return fail(error);
    std::printf("%s: %d x %d -> %s (%d x %d)\n", shown.c_str(), w, h, out_path, sw, sh);
    return 0;
}

const ToolInfo picture_dump_info = {
    "picture_dump", "picture_dump [--backdrop | --indexed] PICTURE OUT.png",
    "Writes a picture as a PNG at four times its size. PICTURE is a built-in one (font.png,\n"
    "splash.png, kdx.png: what this build packs), an EIMG file, or a picture source (.png or\n"
    ".txt, converted as eimgpack does). A name with a '/' is a file: ./kdx.png is the one here.\n"
    "  --backdrop   flatten it onto a checkerboard, so that transparent and black differ\n"
    "  --indexed    write it at its own size with its palette and indices, for a paint\n"
    "               program (eimgpack turns that file back into the same bytes)\n"};

}  // namespace

int main(int argc, char** argv) { return tool_run(picture_dump_info, argc, argv, picture_dump_main); }
