// The rules the pages and the scroller rely on, whatever the texts say: every page line
// is terminated inside its slot, trimmed, and fits the page raster with the shipped
// font; every character of the pages and the scroll text has a glyph to draw.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "assets/assets.h"
#include "fx/text_pages.h"
#include "fx/texts.h"

namespace {

// The built-in font; failing to decode it fails the test.
struct ShippedFont {
    uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    ShippedFont() { EXPECT_TRUE(image_decode("font.png", &pixels, &width, &height)) << "built-in font.png"; }
    ~ShippedFont() { mem_free(pixels); }
};

std::string where(int page, int line) { return "page " + std::to_string(page) + " line " + std::to_string(line); }

// The texts as the show loads them from the content, freed after the test.
struct LoadedTexts {
    LoadedTexts() { EXPECT_TRUE(texts_load()) << "the content's texts"; }
    ~LoadedTexts() { texts_free(); }
};

}  // namespace

TEST(Texts, PageLinesAreTerminatedAndTrimmed) {
    LoadedTexts loaded;
    ASSERT_NE(texts.pages, nullptr);
    for (int p = 0; p < 4; p++) {
        int lines_with_text = 0;
        for (int k = 0; k < textpage_bands; k++) {
            SCOPED_TRACE(where(p, k));
            const char* slot = texts.pages[p][k];
            const size_t n = strnlen(slot, textpage_slot);
            ASSERT_LT(n, size_t(textpage_slot)) << "no terminator";
            for (size_t i = n; i < size_t(textpage_slot); i++) EXPECT_EQ(slot[i], 0) << "bytes after the terminator";
            if (n == 0) continue;
            ++lines_with_text;
            // a space at either end would move the centred line off the middle
            EXPECT_NE(slot[0], ' ');
            EXPECT_NE(slot[n - 1], ' ');
        }
        EXPECT_GT(lines_with_text, 0) << "page " << p << " is blank";
    }
}

TEST(Texts, EveryCharacterHasAGlyphAndEveryLineFits) {
    LoadedTexts loaded;
    ASSERT_NE(texts.pages, nullptr);
    ShippedFont font;
    ASSERT_NE(font.pixels, nullptr);
    const auto drawable = [&](char c) {
        const int code = static_cast<uint8_t>(c);
        return c == ' ' || textpage_glyph_extent(font.pixels, font.width, code, nullptr, nullptr) > 0;
    };
    int widest = 0;
    for (int p = 0; p < 4; p++)
        for (int k = 0; k < textpage_bands; k++) {
            SCOPED_TRACE(where(p, k));
            const char* line = texts.pages[p][k];
            for (const char* c = line; *c; ++c) EXPECT_TRUE(drawable(*c)) << "'" << *c << "'";
            const int lw = textpage_line_width(font.pixels, font.width, line);
            EXPECT_LE(lw, textpage_width) << line;
            if (lw > widest) widest = lw;
        }
    RecordProperty("widest_line_pixels", widest);

    const size_t n = std::strlen(texts.scroll);
    EXPECT_GT(n, 0u);
    for (size_t i = 0; i < n; i++) EXPECT_TRUE(drawable(texts.scroll[i])) << "scroll text at " << i;
}
