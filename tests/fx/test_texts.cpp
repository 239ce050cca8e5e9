// The show's texts keep the layout the pages and the scroller are built for.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "fx/text_pages.h"
#include "fx/texts.h"

namespace {

// -1 ruler, 0 empty, n a text line of n characters
const int page_layout[4][12] = {
    {-1, 17, -1, 33, 31, 31, 0, 32, 34, 33, 20, -1},
    {-1, 0, 0, 17, 35, 30, 25, 0, 31, 0, 0, -1},
    {-1, 22, 24, 39, 40, 22, 25, 10, 40, 39, 14, -1},
    {-1, 0, 25, 0, 17, 0, 0, 33, 32, 29, 0, -1},
};

bool page_char_ok(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr(" -.,!?':/#()+=&", c);
}

}  // namespace

TEST(Texts, PagesFollowTheLineLayout) {
    int text_lines = 0;
    for (int p = 0; p < 4; p++)
        for (int k = 0; k < 12; k++) {
            SCOPED_TRACE("page " + std::to_string(p) + " line " + std::to_string(k));
            const char* slot = page_texts[p][k];
            size_t n = strnlen(slot, 44);
            ASSERT_LT(n, 44u);
            for (size_t i = n; i < 44; i++) EXPECT_EQ(slot[i], 0) << "bytes after the terminator are zero";
            int want = page_layout[p][k];
            if (want < 0) {
                EXPECT_EQ(std::string(slot), std::string(42, '-'));
                continue;
            }
            EXPECT_EQ(int(n), want);
            if (want > 0) text_lines++;
            for (size_t i = 0; i < n; i++) EXPECT_TRUE(page_char_ok(slot[i])) << "'" << slot[i] << "'";
            if (n) {
                EXPECT_NE(slot[0], ' ');
                EXPECT_NE(slot[n - 1], ' ');
            }
        }
    EXPECT_EQ(text_lines, 28);
}

TEST(Texts, ScrollTextLengthAndSpacing) {
    std::string s(scroll_text);
    ASSERT_EQ(s.size(), 424u);
    EXPECT_NE(s.front(), ' ');
    ASSERT_GE(s.size(), 10u);
    EXPECT_EQ(s.substr(s.size() - 9), std::string(9, ' '));
    EXPECT_NE(s[s.size() - 10], ' ');

    std::vector<size_t> runs;  // every run of spaces, the trailing one included
    for (size_t i = 0; i < s.size();) {
        char c = s[i];
        if (c == ' ') {
            size_t j = i;
            while (j < s.size() && s[j] == ' ') j++;
            runs.push_back(j - i);
            i = j;
            continue;
        }
        EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '!') << "'" << c << "'";
        i++;
    }
    bool seen4 = false, seen5 = false, seen9 = false;
    for (size_t r : runs) {
        EXPECT_TRUE(r == 1 || r == 4 || r == 5 || r == 9) << "run of " << r << " spaces";
        seen4 |= r == 4;
        seen5 |= r == 5;
        seen9 |= r == 9;
    }
    EXPECT_TRUE(seen4 && seen5 && seen9);
}

// With the shipped font every line fits the raster, and the rulers measure 251.
TEST(Texts, EveryLineFitsWithTheShippedFont) {
    uint8_t* font = nullptr;
    int32_t w = 0, h = 0;
    if (!image_decode("font.png", &font, &w, &h)) GTEST_SKIP() << "font asset not built";
    ASSERT_EQ(w, 1016);
    int widest = 0;
    for (int p = 0; p < 4; p++)
        for (int k = 0; k < 12; k++) {
            int lw = textpage_line_width(font, w, page_texts[p][k]);
            EXPECT_LE(lw, textpage_width) << page_texts[p][k];
            if (page_layout[p][k] < 0) {
                EXPECT_EQ(lw, 251);
            }
            if (lw > widest) widest = lw;
        }
    mem_free(font);
    RecordProperty("widest_line_pixels", widest);
}
