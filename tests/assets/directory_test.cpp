#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "assets/assets.h"

namespace {

TEST(AssetDirectory, RowsInOrder) {
    const char* names[4] = {"font.png", "song.mod", "splash.png", "kdx.png"};
    const uint32_t kinds[4] = {2, 1, 2, 2};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(asset_directory[i].name, names[i]);
        EXPECT_EQ(asset_directory[i].kind, kinds[i]);
        EXPECT_GT(asset_directory[i].packed_size, 0u);
    }
    EXPECT_EQ(asset_directory[0].unpacked_size, 3072u);  // EIMG sizes follow from the picture sizes
    EXPECT_EQ(asset_directory[2].unpacked_size, 2712u);
    EXPECT_EQ(asset_directory[3].unpacked_size, 1540u);
}

TEST(AssetDirectory, LookupByExactName) {
    uint8_t* data = reinterpret_cast<uint8_t*>(1);
    uint32_t size = 9;
    for (const char* name : {"FONT.PNG", "Font.png", "font", "font.png ", "", "kdx.pn"}) {
        EXPECT_FALSE(asset_unpack(name, &data, &size)) << name;
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(size, 0u);
    }
    EXPECT_FALSE(asset_unpack(nullptr, &data, &size));
    EXPECT_FALSE(asset_unpack("font.png", nullptr, &size));
    EXPECT_FALSE(asset_unpack("font.png", &data, nullptr));
    // the first row with the name wins: each name gives its own row's block
    for (const AssetEntry& row : asset_directory) {
        std::string copy = row.name;  // compared by content, not by pointer
        ASSERT_TRUE(asset_unpack(copy.c_str(), &data, &size)) << row.name;
        EXPECT_EQ(size, row.unpacked_size);
        mem_free(data);
    }
}

TEST(AssetDirectory, BuiltInAssetsDecode) {
    for (const AssetEntry& row : asset_directory) {
        uint8_t* block = nullptr;
        ASSERT_TRUE(stream_unpack(row.packed_data, row.packed_size, &block, row.unpacked_size)) << row.name;
        if (row.kind == asset_kind_image) {
            EXPECT_EQ(std::memcmp(block, "EIMG", 4), 0) << row.name;
        }
        mem_free(block);
    }
    uint8_t* song = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(asset_unpack("song.mod", &song, &size));
    ASSERT_GE(size, 1084u);
    const std::string tag(reinterpret_cast<char*>(song) + 1080, 4);
    EXPECT_TRUE(tag == "M.K." || tag == "M!K!" || tag == "4CHN" || tag == "FLT4") << tag;
    mem_free(song);
}

// Palette of a built-in picture, read from its unpacked EIMG header.
std::vector<uint8_t> palette_of(const char* name) {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (!asset_unpack(name, &data, &size)) return {};
    const uint32_t count = data[10] | data[11] << 8;
    std::vector<uint8_t> palette(data + 16, data + 16 + 4 * count);
    mem_free(data);
    return palette;
}

TEST(BuiltInPictures, SizesAndPalettes) {
    struct Picture {
        const char* name;
        int32_t w, h;
        std::vector<uint8_t> palette;
    };
    const Picture pictures[] = {
        {"font.png", 1016, 6, {0, 0, 0, 0, 255, 255, 255, 255}},
        {"splash.png", 112, 48, {0, 0, 0, 0, 255, 255, 255, 255}},
        {"kdx.png", 112, 27, {255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 255}},
    };
    for (const Picture& p : pictures) {
        uint8_t* pixels = nullptr;
        int32_t w = 0, h = 0;
        ASSERT_TRUE(image_decode(p.name, &pixels, &w, &h)) << p.name;
        EXPECT_EQ(w, p.w) << p.name;
        EXPECT_EQ(h, p.h) << p.name;
        mem_free(pixels);
        EXPECT_EQ(palette_of(p.name), p.palette) << p.name;
    }
}

struct Font {
    uint8_t* pixels = nullptr;
    int32_t w = 0, h = 0;
    bool set(int x, int y) const { return pixels[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3] > 15; }
    // inked columns of the cell of code c: first, last (-1 when empty)
    std::pair<int, int> extent(int c) const {
        int first = 8, last = -1;
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 8; ++x) {
                if (set(8 * c + x, y)) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
            }
        }
        return {first, last};
    }
};

TEST(BuiltInPictures, FontCells) {
    Font f;
    ASSERT_TRUE(image_decode("font.png", &f.pixels, &f.w, &f.h));
    ASSERT_EQ(f.w, 1016);
    ASSERT_EQ(f.h, 6);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f.pixels[i], 0);  // pixel (0, 0) is (0, 0, 0, 0)
    const auto dash = f.extent('-');
    EXPECT_EQ(dash.second - dash.first + 1, 5);  // a 42-dash ruler measures 42 * 5 + 41 = 251
    EXPECT_EQ(f.extent(' ').second, -1);
    for (int c = 1; c < 127; ++c) {
        if (c == ' ') continue;
        EXPECT_GE(f.extent(c).second, 0) << "code " << c << " has no ink";
    }
    for (int x = 8 * 32; x < 1016; ++x) EXPECT_FALSE(f.set(x, 5)) << "sixth row inked at x " << x;
    for (int c = 'A'; c <= 'Z'; ++c) {
        const auto e = f.extent(c);
        const int width = e.second - e.first + 1;
        EXPECT_GE(width, c == 'I' ? 1 : 4) << char(c);
        EXPECT_LE(width, c == 'M' || c == 'W' ? 7 : 5) << char(c);
        EXPECT_EQ(f.extent(c + 32), e) << "lower case " << char(c + 32);
    }
    mem_free(f.pixels);
}

}  // namespace
