/*
 * Builds small EIMG images in memory and checks what image_decode_memory makes of them: the pixels
 * when it accepts, the cleared outputs and the failure text when it refuses. The tests build their
 * bytes with eimg, and most pass them through decode, which turns the result into palette colours,
 * so an expectation can be written as a list of entries of four. Decoded pixels belong to the
 * caller and are released with mem_free.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "assets/assets.h"

namespace {

using Colour = std::array<uint8_t, 4>;

// Lays out a 16-byte header, the palette at four bytes an entry, then the pixel data. Numbers
// wider than a byte go low byte first, and width and height keep only their low 16 bits.
std::vector<uint8_t> eimg(uint32_t w, uint32_t h, uint32_t depth, const std::vector<Colour>& palette,
                          const std::vector<uint8_t>& data, int64_t claimed_size = -1) {
    // Any negative claim means the true data size. The parameter has 64 bits so that 0xFFFFFFFF
    // can be claimed without turning into -1.
    const uint32_t size = claimed_size < 0 ? uint32_t(data.size()) : uint32_t(claimed_size);
    std::vector<uint8_t> out = {'E',
                                'I',
                                'M',
                                'G',
                                uint8_t(w),
                                uint8_t(w >> 8),
                                uint8_t(h),
                                uint8_t(h >> 8),
                                uint8_t(depth),
                                0,
                                uint8_t(palette.size()),
                                uint8_t(palette.size() >> 8),
                                uint8_t(size),
                                uint8_t(size >> 8),
                                uint8_t(size >> 16),
                                uint8_t(size >> 24)};
    for (const Colour& c : palette) out.insert(out.end(), c.begin(), c.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// All sixteen bytes differ, so a wrong index or a swapped channel shows up in a comparison.
const std::vector<Colour> four = {{{1, 2, 3, 4}}, {{10, 20, 30, 40}}, {{50, 60, 70, 80}}, {{90, 91, 92, 93}}};

// Decoded pixels as palette colours, or an empty vector when refused.
std::vector<Colour> decode(const std::vector<uint8_t>& bytes, int32_t* w = nullptr, int32_t* h = nullptr) {
    // The outputs start with values a refusal must not leave behind; starting from null and 0
    // would hide a decoder that never cleared them.
    uint8_t* pixels = reinterpret_cast<uint8_t*>(1);
    int32_t width = -1, height = -1;
    if (!image_decode_memory(bytes.data(), uint32_t(bytes.size()), &pixels, &width, &height)) {
        EXPECT_EQ(pixels, nullptr);
        EXPECT_EQ(width, 0);
        EXPECT_EQ(height, 0);
        return {};
    }
    // Rows follow each other without padding, four bytes a pixel, so width times height entries
    // cover the whole buffer.
    std::vector<Colour> out(size_t(width) * size_t(height));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = {pixels[4 * i], pixels[4 * i + 1], pixels[4 * i + 2], pixels[4 * i + 3]};
    mem_free(pixels);
    if (w) *w = width;
    if (h) *h = height;
    return out;
}

TEST(ImageDecode, NibbleOrderAcrossOddWidths) {
    // 3 x 1: the third pixel is the high nibble of the second byte
    EXPECT_EQ(decode(eimg(3, 1, 4, four, {0x12, 0x30})), (std::vector<Colour>{four[1], four[2], four[3]}));
    // 3 x 2: the first pixel of the second row is the low nibble of the second byte
    int32_t w = 0, h = 0;
    // Six pixels at 4 bits fill exactly three bytes, as rows are not padded to a byte: the indices
    // read 0, 1, 2 and then 3, 1, 0.
    EXPECT_EQ(decode(eimg(3, 2, 4, four, {0x01, 0x23, 0x10}), &w, &h),
              (std::vector<Colour>{four[0], four[1], four[2], four[3], four[1], four[0]}));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    // 8 bits: one byte per index, spare data ignored
    EXPECT_EQ(decode(eimg(2, 1, 8, four, {3, 2, 9, 9})), (std::vector<Colour>{four[3], four[2]}));
}

TEST(ImageDecode, IndexOutsideThePaletteShowsEntryZero) {
    const std::vector<Colour> two = {four[0], four[1]};
    // 0x15 holds the indices 1 and 5; with two entries, 5 is out of range and falls back to entry
    // 0 instead of failing the image.
    EXPECT_EQ(decode(eimg(2, 1, 4, two, {0x15})), (std::vector<Colour>{two[1], two[0]}));
    EXPECT_EQ(decode(eimg(2, 1, 8, two, {200, 1})), (std::vector<Colour>{two[0], two[1]}));
}

TEST(ImageDecode, RefusedHeaders) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;  // what asset_failure_reason says
    };
    // Only the last letter of the magic is changed; the rest of the image stays valid.
    std::vector<uint8_t> bad_magic = eimg(1, 1, 4, four, {0});
    bad_magic[3] = 'H';
    // 16 bytes of header, 16 of palette and 2 of data. The cases below cut it to 20 bytes, which
    // leaves one palette entry of four, and to 15, one short of the header.
    const std::vector<uint8_t> good = eimg(2, 2, 4, four, {0x12, 0x30});
    // Each case breaks one rule, so the reason can be matched. The odd depths carry enough data
    // for their size, leaving only the depth to refuse. In the last one, 32 + 0xFFFFFFFF wraps to
    // 31 in 32 bits, which would seem to fit the 33 bytes present.
    const std::vector<Case> cases = {
        {"empty palette", eimg(2, 1, 4, {}, {0x00}), "empty palette"},
        {"depth 1", eimg(8, 1, 1, four, {0xFF, 0, 0, 0}), "depth not 4 or 8"},
        {"depth 2", eimg(4, 1, 2, four, {0xFF, 0}), "depth not 4 or 8"},
        {"depth 16", eimg(1, 1, 16, four, {0, 0}), "depth not 4 or 8"},
        {"depth 24", eimg(1, 1, 24, four, {0, 0, 0}), "depth not 4 or 8"},
        {"width 0", eimg(0, 1, 8, four, {0}), "zero width or height"},
        {"height 0", eimg(1, 0, 8, four, {0}), "zero width or height"},
        {"bad magic", bad_magic, "not EIMG"},
        {"header claims more data than present", eimg(2, 2, 4, four, {0x12, 0x30}, 3), "reach past its end"},
        {"palette runs past the end", std::vector<uint8_t>(good.begin(), good.begin() + 20), "reach past its end"},
        {"data below the minimum at 4 bits", eimg(3, 1, 4, four, {0x12}), "fewer pixel bytes"},
        {"data below the minimum at 8 bits", eimg(3, 1, 8, four, {1, 2}), "fewer pixel bytes"},
        {"shorter than the header", std::vector<uint8_t>(good.begin(), good.begin() + 15),
         "shorter than its 16-byte header"},
        {"claimed size overflowing 32 bits", eimg(1, 1, 8, four, {0}, 0xFFFFFFFF), "reach past its end"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(decode(c.bytes).empty()) << c.what;
        // The reason must be read before another asset call can replace it; a part of the text is
        // enough to match.
        EXPECT_NE(std::string(asset_failure_reason()).find(c.reason), std::string::npos)
            << c.what << ": " << asset_failure_reason();
    }
    EXPECT_FALSE(decode(good).empty());
}

TEST(ImageDecode, NullArguments) {
    const std::vector<uint8_t> good = eimg(1, 1, 8, four, {0});
    uint8_t* pixels = nullptr;
    // 7 is neither a real size here nor the 0 of a refusal, so an untouched output can be told
    // from a cleared one.
    int32_t w = 7, h = 7;
    EXPECT_FALSE(image_decode_memory(good.data(), uint32_t(good.size()), nullptr, &w, &h));
    EXPECT_EQ(w, 7);  // nothing written
    EXPECT_FALSE(image_decode_memory(good.data(), uint32_t(good.size()), &pixels, nullptr, &h));
    EXPECT_FALSE(image_decode_memory(good.data(), uint32_t(good.size()), &pixels, &w, nullptr));
    EXPECT_FALSE(image_decode_memory(nullptr, 20, &pixels, &w, &h));
    EXPECT_EQ(pixels, nullptr);
    EXPECT_FALSE(image_decode("no such picture", &pixels, &w, &h));
    EXPECT_EQ(w, 0);
    EXPECT_FALSE(image_decode("song.mod", &pixels, &w, &h));  // not an image
    EXPECT_EQ(pixels, nullptr);
}

}  // namespace
