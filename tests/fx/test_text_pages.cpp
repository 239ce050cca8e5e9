// Text page build: glyph extents, line measure and centring, the drop shadow,
// the line limits, and the particles made from a raster.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "fx/text_pages_internal.h"
#include "fx/texts.h"
#include "gfx/gfx_internal.h"
#include "gfx/numeric.h"

namespace {

// A 127-cell font of 8-pixel cells, 6 rows, all glyphs empty until set.
struct TestFont {
    static constexpr int width = 127 * 8;
    std::vector<uint8_t> px = std::vector<uint8_t>(size_t(width) * 6 * 4, 0);
    void set(int code, int col, int row, uint8_t alpha = 255) {
        uint8_t* p = &px[(size_t(row) * width + size_t(code) * 8 + size_t(col)) * 4];
        p[0] = p[1] = p[2] = 255;
        p[3] = alpha;
    }
    // a solid bar in row 0 over columns first..first+w-1
    void bar(int code, int first, int w) {
        for (int c = first; c < first + w; c++) set(code, c, 0);
    }
    const uint8_t* data() const { return px.data(); }
};

struct Raster {
    std::vector<uint8_t> px = std::vector<uint8_t>(size_t(textpage_width) * textpage_height * 4, 0);
    const uint8_t* at(int x, int y) const { return &px[(size_t(y) * textpage_width + size_t(x)) * 4]; }
    bool white(int x, int y) const {
        const uint8_t* p = at(x, y);
        return p[3] == 255 && p[0] == 255;
    }
    bool black(int x, int y) const {
        const uint8_t* p = at(x, y);
        return p[3] == 255 && p[0] == 0;
    }
    int set_count() const {
        int n = 0;
        for (size_t i = 3; i < px.size(); i += 4) n += px[i] > 15;
        return n;
    }
};

struct Page {
    char slots[12][textpage_slot] = {};
    void line(int k, const std::string& s) {
        for (size_t i = 0; i < s.size() && i < size_t(textpage_slot); ++i) slots[k][i] = s[i];
    }
};

}  // namespace

TEST(TextPageBuild, GlyphExtent) {
    TestFont f;
    f.set('A', 2, 0);
    f.set('A', 4, 5);
    f.set('A', 3, 2);
    f.set('B', 0, 1, 15);  // alpha 15 does not count
    f.set('C', 7, 3, 16);
    int first = 9, last = 9;
    EXPECT_EQ(textpage_glyph_extent(f.data(), f.width, 'A', &first, &last), 3);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 4);
    EXPECT_EQ(textpage_glyph_extent(f.data(), f.width, 'B', &first, &last), 0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, -1);
    EXPECT_EQ(textpage_glyph_extent(f.data(), f.width, 'C', &first, &last), 1);
    EXPECT_EQ(first, 7);
}

TEST(TextPageBuild, LineWidthLeavesOutTheLastGap) {
    TestFont f;
    f.bar('A', 1, 3);  // width 3
    f.bar('B', 0, 5);  // width 5; 'E' stays empty
    struct Case {
        const char* line;
        int width;
    } cases[] = {
        {"", 0},           {"A", 3},
        {"AB", 3 + 1 + 5}, {"A B", 3 + 1 + 4 + 5},  // a space adds 4 and no gap of its own
        {"A ", 3 + 1 + 4}, {"  ", 8},
        {"EA", 4 + 1 + 3},                        // an empty glyph measures 4 plus its gap
        {"AE", 3 + 1 + 4}, {"A\xC8", 3 + 1 + 4},  // bytes of 127 and up count as spaces
    };
    for (const Case& c : cases) EXPECT_EQ(textpage_line_width(f.data(), f.width, c.line), c.width) << c.line;
}

TEST(TextPageBuild, LineIsCentredWithShadow) {
    TestFont f;
    f.bar('A', 2, 3);
    for (int r = 0; r < 6; r++) f.set('I', 6, r);  // a one-column glyph, full height
    Raster ra;
    textpage_draw_line(ra.px.data(), f.data(), f.width, "A", 10);
    int x = (288 - 3) / 2;  // 142
    for (int c = 0; c < 3; c++) {
        EXPECT_TRUE(ra.white(x + c, 10));
        EXPECT_TRUE(ra.black(x + c + 2, 12)) << "shadow 2 right and 2 down";
    }
    EXPECT_EQ(ra.set_count(), 6);

    // the white glyph is drawn after the shadow: where they overlap white stays;
    // an empty glyph advances the pen by 4 in drawing
    Raster rb;
    textpage_draw_line(rb.px.data(), f.data(), f.width, "IEI", 20);
    int w = 1 + 1 + 4 + 1 + 1;  // measured 8; drawn with the second I at +6
    int x0 = (288 - w) / 2;
    EXPECT_TRUE(rb.white(x0, 20));
    EXPECT_TRUE(rb.white(x0 + 6, 25));
    EXPECT_TRUE(rb.black(x0 + 2, 27));
    EXPECT_TRUE(rb.black(x0 + 8, 22));
    EXPECT_FALSE(rb.at(x0 + 5, 22)[3]);
    EXPECT_EQ(rb.set_count(), 4 * 6);

    // "II": the second glyph lands on the first one's shadow column; drawn later, white wins
    Raster rc;
    textpage_draw_line(rc.px.data(), f.data(), f.width, "II", 30);
    int x1 = (288 - 3) / 2;
    EXPECT_TRUE(rc.white(x1 + 2, 33));
    EXPECT_TRUE(rc.black(x1 + 2, 36));
    EXPECT_TRUE(rc.black(x1 + 4, 32));
}

TEST(TextPageBuild, GlyphsOutsideTheRasterAreDropped) {
    TestFont f;
    f.bar('A', 0, 8);
    Raster ra;
    textpage_draw_glyph(ra.px.data(), f.data(), f.width, 'A', -3, 0, 255, 255, 255);
    textpage_draw_glyph(ra.px.data(), f.data(), f.width, 'A', 285, 95, 255, 255, 255);
    textpage_draw_glyph(ra.px.data(), f.data(), f.width, ' ', 100, 0, 255, 255, 255);
    EXPECT_EQ(ra.set_count(), 5 + 3);
    EXPECT_TRUE(ra.white(0, 0));
    EXPECT_TRUE(ra.white(287, 95));
}

TEST(TextPageBuild, LineLimits) {
    TestFont f;
    f.bar('W', 0, 8);
    f.bar('E', 0, 5);
    f.bar('F', 0, 6);
    f.bar('I', 0, 1);
    std::string wide = std::string(31, 'W') + " E";  // 248 + 31 + 4 + 5 = 288
    ASSERT_EQ(textpage_line_width(f.data(), f.width, wide.c_str()), 288);
    {
        Page pg;
        pg.line(3, wide);
        Raster ra;
        ASSERT_TRUE(textpage_raster(pg.slots, f.data(), f.width, ra.px.data()));
        EXPECT_TRUE(ra.white(0, 1 + 8 * 3)) << "a 288-pixel line starts at x = 0";
        EXPECT_TRUE(ra.white(287, 1 + 8 * 3));
    }
    {
        Page pg;
        pg.line(3, std::string(31, 'W') + " F");  // 289
        Raster ra;
        EXPECT_FALSE(textpage_raster(pg.slots, f.data(), f.width, ra.px.data()));
    }
    {
        Page pg;
        pg.line(11, std::string(43, 'I'));
        Raster ra;
        EXPECT_TRUE(textpage_raster(pg.slots, f.data(), f.width, ra.px.data()));
    }
    {
        Page pg;
        pg.line(5, std::string(44, 'I'));  // fills the slot, no terminator left
        Raster ra;
        EXPECT_FALSE(textpage_raster(pg.slots, f.data(), f.width, ra.px.data()));
    }
}

TEST(TextPageBuild, ParticlesFromRaster) {
    TestFont f;
    f.bar('A', 0, 4);
    for (int r = 0; r < 6; r++) f.set('I', 0, r);
    Page pg;
    pg.line(0, "A A");  // band 0: two bars, shadow in band 0
    pg.line(1, "I");    // band 1: one column; its shadow reaches band 2
    pg.line(11, "I");   // the last line: its lowest shadow row (96) is dropped
    Raster ra;
    ASSERT_TRUE(textpage_raster(pg.slots, f.data(), f.width, ra.px.data()));
    ParticleSet set{};
    ASSERT_TRUE(textpage_particles(ra.px.data(), &set));
    ASSERT_EQ(set.count, ra.set_count());
    EXPECT_EQ(set.rows, 12);

    int x0 = (288 - (4 + 1 + 4 + 4)) / 2;
    const Particle* prev = nullptr;
    bool seen_band2_shadow = false;
    int last_row_pixels = 0;
    for (int i = 0; i < set.count; i++) {
        const Particle& p = set.particles[i];
        int col = int(p.target_x) - 16, row = int(p.target_y) - 112;
        ASSERT_TRUE(col >= 0 && col < 288 && row >= 0 && row < 96);
        EXPECT_EQ(std::memcmp(p.colour, ra.at(col, row), 4), 0);
        if (prev) {
            EXPECT_TRUE(p.target_y > prev->target_y || (p.target_y == prev->target_y && p.target_x > prev->target_x))
                << "raster order";
        }
        prev = &p;
        int band = row / 8;
        EXPECT_FLOAT_EQ(p.delay, float(band) * 0.35f);
        EXPECT_GE(p.band_fraction, 0.0f);
        EXPECT_LE(p.band_fraction, 1.0f);
        if (band == 0) {
            // leftmost set column x0, rightmost x0 + 12 + 2 (shadow of the second A)
            EXPECT_FLOAT_EQ(p.band_fraction, float(col - x0) / float(14));
        }
        if (band == 2) {
            // only the shadow row of band 1's I: a single column, span 1, fraction 0
            EXPECT_EQ(p.colour[0], 0);
            EXPECT_EQ(p.band_fraction, 0.0f);
            seen_band2_shadow = true;
        }
        if (row == 95) last_row_pixels++;
    }
    EXPECT_TRUE(seen_band2_shadow);
    EXPECT_EQ(last_row_pixels, 1) << "the shadow of the last line stops at row 95";
    textpage_free(&set);
    EXPECT_EQ(set.count, 0);
    EXPECT_EQ(set.rows, 0);
    EXPECT_EQ(set.particles, nullptr);
}

TEST(TextPageBuild, EmptyRasterGivesAnEmptySet) {
    Raster ra;
    ParticleSet set{};
    ASSERT_TRUE(textpage_particles(ra.px.data(), &set));
    EXPECT_EQ(set.count, 0);
    EXPECT_EQ(set.rows, 12);
    textpage_free(&set);
    EXPECT_FALSE(textpage_particles(nullptr, &set));
    EXPECT_EQ(set.count, 0);
}

TEST(TextPageBuild, RingPointsLieOnTheRing) {
    uint32_t saved = numeric.rand_seed;
    numeric.rand_seed = 0x13579BDF;
    float x = 0, y = 0;
    textpage_ring_point(&x, &y);
    // the first draw is the radius: 220 + 30 x 0.3467364
    EXPECT_NEAR(std::hypot(x - 160.0, y - 128.0), 230.40209, 1e-3);
    for (int i = 0; i < 500; i++) {
        textpage_ring_point(&x, &y);
        double r = std::hypot(x - 160.0, y - 128.0);
        EXPECT_GE(r, 220.0 - 1e-3);
        EXPECT_LE(r, 250.0 + 1e-3);
    }
    numeric.rand_seed = saved;
}

// The shipped pages: four full sets, once the texts are loaded from the content.
TEST(TextPageBuild, BuildAllWithTheShippedFont) {
    EXPECT_FALSE(textpage_build_all()) << "built without texts";
    ASSERT_TRUE(texts_load());
    ASSERT_TRUE(textpage_build_all());
    for (int i = 0; i < 4; i++) {
        EXPECT_GT(text_pages.page_sets[i].count, 0) << "page " << i;
        EXPECT_EQ(text_pages.page_sets[i].rows, 12);
    }
    for (int i = 0; i < 4; i++) textpage_free(&text_pages.page_sets[i]);
    texts_free();
}
