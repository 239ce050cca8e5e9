// The maker page's PNG reader (png_read_own.cpp, compiled here under another name) against
// libpng's (what the native tools use): every colour type, bit depth and interlace, with
// and without tRNS, gives the same pixels; damaged files are refused by both, and a
// picture whose data inflates past its size in the same words.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <random>

// Builds PNGs in memory with libpng, decodes them with both readers and compares what comes out.
// make_png turns a PngSpec and a seed into a file; the first test goes through the kinds at three
// sizes and compares sizes, flags, palettes and pixels. The second damages one good file in
// several ways and then builds a picture whose data is longer than its header allows, where even
// the two error texts must agree.
#define png_read png_read_own
#include "tools/eimgpack/png_read_own.cpp"
#undef png_read
// The reader linked in from outside. Both readers have the same signature, so without the renaming
// around the include their definitions would clash; after the #undef the plain name means this one
// again.
bool png_read(const uint8_t* data, size_t size, PngPixels* out, std::string* error);

namespace {

// type is PNG's colour type: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGBA.
struct PngSpec {
    int type, depth, interlace;
    bool trns;
};

// libpng calls this for each piece it writes; the io pointer is the vector handed to
// png_set_write_fn.
void write_to(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

// A w x h picture of that kind, its samples from a seeded generator (small values too,
// so that a colour key and palette entries repeat).
std::vector<uint8_t> make_png(const PngSpec& k, uint32_t w, uint32_t h, uint32_t seed) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, write_to, nullptr);
    png_set_IHDR(png, info, w, h, k.depth, k.type, k.interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Lets libpng choose among the filter types row by row, so the readers have to undo more than
    // plain rows.
    png_set_filter(png, 0, PNG_ALL_FILTERS);
    const int channels = k.type == 2 ? 3 : k.type == 4 ? 2 : k.type == 6 ? 4 : 1;
    const uint32_t max = (1u << k.depth) - 1;
    // mt19937 gives the same numbers for a seed on every platform, so a failing picture can be
    // made again.
    std::mt19937 random(seed);
    if (k.type == 3) {
        // The palette has an entry for each value a sample can take, so no random index falls
        // outside it.
        std::vector<png_color> palette(size_t(max) + 1);
        for (png_color& c : palette) c = {uint8_t(random()), uint8_t(random()), uint8_t(random())};
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
        if (k.trns) {
            // Shorter than the palette from two bits up, 129 of 256 at eight bits. Entries without
            // an alpha are opaque, and the readers must fill that in.
            std::vector<uint8_t> alpha(palette.size() / 2 + 1);
            for (uint8_t& a : alpha) a = uint8_t(random());
            png_set_tRNS(png, info, alpha.data(), int(alpha.size()), nullptr);
        }
    } else if (k.trns && (k.type == 0 || k.type == 2)) {
        png_color_16 key{};
        key.gray = uint16_t(1 & max), key.red = 1, key.green = 1, key.blue = 1;
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    // Bits rounded up to whole bytes: 13 grey pixels of one bit take (13 + 7) / 8 = 2 bytes.
    const size_t stride = (size_t(w) * channels * k.depth + 7) / 8;
    std::vector<uint8_t> pixels(stride * h, 0);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t i = 0; i < w * uint32_t(channels); ++i) {
            // At least a quarter of the samples are 1, the value of the colour key. For RGB all
            // three must be 1, about one pixel in 64, which would hardly happen with evenly spread
            // samples.
            uint32_t v = random() % 4 == 0 ? 1 : random() & max;
            if (k.depth == 16) {
                pixels[y * stride + 2 * i] = uint8_t(v >> 8), pixels[y * stride + 2 * i + 1] = uint8_t(v);
            } else {
                const size_t bit = size_t(i) * size_t(k.depth);
                // Small samples fill a byte from its high end: at two bits the second one starts
                // at bit 2 and moves up by 8 - 2 - 2 = 4. The OR relies on the buffer being
                // zeroed.
                pixels[y * stride + bit / 8] |= uint8_t(v << (8 - k.depth - bit % 8));
            }
        }
    }
    std::vector<png_bytep> rows;
    for (uint32_t y = 0; y < h; ++y) rows.push_back(pixels.data() + y * stride);
    // Takes complete rows for interlaced pictures too and splits them into passes itself.
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

TEST(PngReadOwn, SamePixelsAsLibpngForEveryKind) {
    std::vector<PngSpec> kinds;
    for (int interlace : {0, 1}) {
        for (bool trns : {false, true}) {
            for (int d : {1, 2, 4, 8, 16}) kinds.push_back({0, d, interlace, trns});
            for (int d : {1, 2, 4, 8}) kinds.push_back({3, d, interlace, trns});
            for (int d : {8, 16}) {
                kinds.push_back({2, d, interlace, trns});
                // PNG does not allow tRNS together with an alpha channel, so types 4 and 6 are
                // added without it in both rounds. The seed differs, so the second round still
                // gives new pictures.
                kinds.push_back({4, d, interlace, false});
                kinds.push_back({6, d, interlace, false});
            }
        }
    }
    uint32_t seed = 1;
    for (const PngSpec& k : kinds) {
        // An interlaced 1 x 1 picture has pixels in its first pass only. 13 and 7 are not
        // multiples of 8, so low bit depths end inside a byte and the passes are uneven.
        for (auto [w, h] : {std::pair{1u, 1u}, std::pair{13u, 7u}, std::pair{40u, 9u}}) {
            const std::vector<uint8_t> file = make_png(k, w, h, seed++);
            PngPixels want, got;
            std::string want_error, got_error;
            const std::string what = "type " + std::to_string(k.type) + " depth " + std::to_string(k.depth) +
                                     (k.interlace ? " interlaced" : "") + (k.trns ? " tRNS" : "") + " " +
                                     std::to_string(w) + "x" + std::to_string(h);
            // libpng goes first: if it refuses the file, the picture is at fault and not the
            // reader under test.
            ASSERT_TRUE(png_read(file.data(), file.size(), &want, &want_error)) << what << ": " << want_error;
            ASSERT_TRUE(png_read_own(file.data(), file.size(), &got, &got_error)) << what << ": " << got_error;
            EXPECT_EQ(got.width, want.width) << what;
            EXPECT_EQ(got.height, want.height) << what;
            EXPECT_EQ(got.indexed, want.indexed) << what;
            EXPECT_EQ(got.wide, want.wide) << what;
            EXPECT_EQ(got.palette, want.palette) << what;
            EXPECT_TRUE(got.pixels == want.pixels) << what;
        }
    }
}

TEST(PngReadOwn, DamagedFilesRefusedLikeLibpng) {
    const std::vector<uint8_t> good = make_png({6, 8, 0, false}, 20, 10, 7);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> cases = {
        {"cut in its data", std::vector<uint8_t>(good.begin(), good.begin() + int64_t(good.size() / 2))},
        {"no signature", std::vector<uint8_t>(good.begin() + 1, good.end())},
    };
    std::vector<uint8_t> crc = good;
    crc[40] ^= 0x10;  // inside IDAT: the chunk's CRC no longer matches
    cases.push_back({"a damaged byte", crc});
    for (const auto& [what, file] : cases) {
        PngPixels px;
        std::string libpng_error, own_error;
        EXPECT_FALSE(png_read(file.data(), file.size(), &px, &libpng_error)) << what;
        EXPECT_FALSE(png_read_own(file.data(), file.size(), &px, &own_error)) << what;
        EXPECT_FALSE(own_error.empty()) << what;
    }
    // an IHDR of 4 x 4 whose data inflates to 64 KiB of zeros: the same refusal
    std::vector<uint8_t> bomb(good.begin(), good.begin() + 33);
    // Width is stored at 16 to 19 and height at 20 to 23, high byte first, so the last byte of
    // each becomes 4.
    bomb[16 + 3] = 4, bomb[20 + 3] = 4, bomb[16 + 2] = 0, bomb[20 + 2] = 0;
    // The CRC covers the four letters and the 13 bytes of data, 17 from offset 12. It has to be
    // made anew, or the header would be refused before the image data is looked at.
    const uint32_t ihdr_crc = crc32_of(bomb.data() + 12, 17);
    for (int i = 0; i < 4; ++i) bomb[29 + i] = uint8_t(ihdr_crc >> (24 - 8 * i));
    std::vector<uint8_t> zeros(65536, 0), packed(70000);
    uLongf packed_size = packed.size();
    // packed_size goes in as the room available and comes back as the bytes used, which the IDAT
    // chunk below needs.
    compress(packed.data(), &packed_size, zeros.data(), zeros.size());
    const auto chunk = [&bomb](const char* type, const uint8_t* data, uint32_t n) {
        const size_t at = bomb.size();
        for (int i = 0; i < 4; ++i) bomb.push_back(uint8_t(n >> (24 - 8 * i)));
        bomb.insert(bomb.end(), type, type + 4);
        bomb.insert(bomb.end(), data, data + n);
        // at + 4 skips the length, which is not part of the CRC; n + 4 adds the letters of the
        // type.
        const uint32_t c = crc32_of(bomb.data() + at + 4, n + 4);
        for (int i = 0; i < 4; ++i) bomb.push_back(uint8_t(c >> (24 - 8 * i)));
    };
    chunk("IDAT", packed.data(), uint32_t(packed_size));
    chunk("IEND", nullptr, 0);
    PngPixels px;
    std::string libpng_error, own_error;
    EXPECT_FALSE(png_read(bomb.data(), bomb.size(), &px, &libpng_error));
    EXPECT_FALSE(png_read_own(bomb.data(), bomb.size(), &px, &own_error));
    EXPECT_EQ(own_error, libpng_error);
    // Four rows of one filter byte and four RGBA pixels: 4 * (1 + 16) = 68.
    EXPECT_NE(own_error.find("inflates to more than the 68 bytes"), std::string::npos) << own_error;
}

}  // namespace
