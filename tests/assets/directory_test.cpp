#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "assets/assets.h"
#include "assets/module_delta.h"

namespace {

TEST(AssetDirectory, RowsInOrder) {
    const char* names[4] = {"font.png", "song.mod", "splash.png", "kdx.png"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(asset_directory[i].name, names[i]);
        // the song: synthesised from its recipes, or a tracker's module (-DKDX_SONG) as it is
        const uint32_t kind = asset_directory[i].kind;
        if (i == 1) {
            EXPECT_TRUE(kind == asset_kind_module_recipes || kind == asset_kind_module);
        } else {
            EXPECT_EQ(kind, asset_kind_image);
        }
        EXPECT_GT(asset_directory[i].packed_size, 0u);
    }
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
        // a module's delta form comes out as the module: its mask taken off
        if (row.kind != asset_kind_module_recipes) {
            EXPECT_EQ(size, row.unpacked_size - (row.kind == asset_kind_module_delta ? module_delta_mask_bytes : 0));
        }
        mem_free(data);
    }
}

TEST(AssetDirectory, BuiltInAssetsDecode) {
    for (const AssetEntry& row : asset_directory) {
        uint8_t* block = nullptr;
        ASSERT_TRUE(stream_unpack(row.packed_data, row.packed_size, &block, row.unpacked_size)) << row.name;
        if (row.kind == asset_kind_image) {
            ASSERT_GE(row.unpacked_size, 16u) << row.name;
            EXPECT_EQ(std::memcmp(block, "EIMG", 4), 0) << row.name;
            // the block is exactly header, palette and pixel data, as the header counts them
            const uint32_t colours = block[10] | block[11] << 8;
            const uint32_t data = block[12] | block[13] << 8 | block[14] << 16 | uint32_t(block[15]) << 24;
            EXPECT_EQ(row.unpacked_size, 16 + 4 * colours + data) << row.name;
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

}  // namespace
