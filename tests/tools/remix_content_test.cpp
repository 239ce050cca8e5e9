// remix_content, the content a remix makes (kdx_remix and the maker page): from the build's
// own block and our texts it makes that block byte for byte; a refused input leaves the
// content as it was; a new font without new texts has the old texts measured with it.
#include "tools/remix/remix_content.h"

#include <gtest/gtest.h>

#include "tools/common/tool_io.h"

namespace {

std::vector<uint8_t> read(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(read_file(path, size_t(16) << 20, &bytes, &error)) << error;
    return bytes;
}

struct RemixContentTest : ::testing::Test {
    std::vector<uint8_t> ours = read(KDX_BINARY_DIR "/content/kdx.bundle");
    std::vector<uint8_t> texts = read(KDX_SOURCE_DIR "/content/texts.txt");
    RemixContent content;
    std::vector<std::string> lines;
    std::vector<uint8_t> block;
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(remix_begin(ours, &content, &error)) << error;
    }
};

TEST_F(RemixContentTest, OurInputsMakeTheBuildsBlock) {
    ASSERT_TRUE(remix_take(&content, remix_texts, "texts.txt", texts.data(), texts.size(), &lines));
    ASSERT_TRUE(remix_block(&content, &block, &lines));
    EXPECT_TRUE(block == ours);
}

TEST_F(RemixContentTest, ARefusedInputLeavesTheContent) {
    std::vector<uint8_t> six(2048, 0);
    EXPECT_FALSE(remix_take(&content, remix_song, "six.mod", six.data(), six.size(), &lines));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("six.mod: ", 0), 0u) << lines[0];
    const std::vector<uint8_t> grey(136 * 33 * 4, 255);
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(encode_png(grey.data(), 136, 33, true, -1, &png, &error)) << error;
    EXPECT_FALSE(remix_take(&content, remix_logo, "tall.png", png.data(), png.size(), &lines));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "tall.png: the logo is drawn twice its size under the top edge: at most 136 x 32, not 136 x 33");
    ASSERT_TRUE(remix_block(&content, &block, &lines));
    EXPECT_TRUE(block == ours);
}

TEST_F(RemixContentTest, ANewFontMeasuresTheOldTexts) {
    // every glyph a full 8 x 6 block: our lines are then wider than a page's 288 pixels
    std::vector<uint8_t> solid(1016 * 6 * 4, 255), png;
    std::string error;
    ASSERT_TRUE(encode_png(solid.data(), 1016, 6, true, -1, &png, &error)) << error;
    ASSERT_TRUE(remix_take(&content, remix_font, "font.png", png.data(), png.size(), &lines));
    EXPECT_FALSE(remix_block(&content, &block, &lines));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("texts:", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("pixels"), std::string::npos) << lines[0];
    // back to our font: the block is ours again
    ASSERT_TRUE(remix_take(&content, remix_font, "", nullptr, 0, &lines));
    ASSERT_TRUE(remix_block(&content, &block, &lines));
    EXPECT_TRUE(block == ours);
}

}  // namespace
