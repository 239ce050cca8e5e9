// Backdrop: colour schedule, wipe choice and wipe geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "assets/assets.h"
#include "fx/backdrop_internal.h"
#include "gfx/gfx_internal.h"
#include "gfx/numeric.h"

namespace {

// Keeps the shared generator and the wipe state as they were around each test.
class Backdrop : public ::testing::Test {
protected:
    void SetUp() override {
        saved_seed = numeric.rand_seed;
        saved_wipe = backdrop.wipe;
        backdrop.wipe.last_slot = -1;
        backdrop_reset();
    }
    void TearDown() override {
        numeric.rand_seed = saved_seed;
        backdrop.wipe = saved_wipe;
    }
    uint32_t saved_seed = 0;
    TileWipe saved_wipe = {};
};

bool same_colour(const float* a, int index) {
    return a[0] == backdrop_colours[index][0] && a[1] == backdrop_colours[index][1] &&
           a[2] == backdrop_colours[index][2];
}

TEST_F(Backdrop, ColourTableIsBytesOver255) {
    const int bytes[7][3] = {{0, 0, 0}, {60, 0, 40}, {0, 38, 76}, {0, 68, 52}, {88, 48, 0}, {84, 12, 0}, {48, 0, 72}};
    for (int i = 0; i < 7; i++)
        for (int c = 0; c < 3; c++) EXPECT_EQ(backdrop_colours[i][c], float(bytes[i][c]) / 255.0f) << i << " " << c;
}

// The logo's letters must read over every backdrop colour, black included. Its pixels
// darker than 3:1 against black are its shadow; every other opaque pixel is a letter's,
// shaded as it may be, and wherever a letter meets the outside (a transparent pixel,
// the shadow or the picture's edge) it must stand apart from each backdrop by a
// contrast ratio of at least 3.
TEST_F(Backdrop, LogoLettersStandApartFromEveryBackdrop) {
    uint8_t* logo = nullptr;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(image_decode("kdx.png", &logo, &w, &h)) << "the built-in logo does not decode";
    auto luminance = [](double r, double g, double b) {
        const double rgb[3] = {r, g, b}, weight[3] = {0.2126, 0.7152, 0.0722};
        double l = 0;
        for (int c = 0; c < 3; c++)
            l += weight[c] * (rgb[c] <= 0.04045 ? rgb[c] / 12.92 : std::pow((rgb[c] + 0.055) / 1.055, 2.4));
        return l;
    };
    auto ratio = [](double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); };
    auto lum_at = [&](int x, int y) {
        const uint8_t* p = logo + (size_t(y) * size_t(w) + size_t(x)) * 4;
        return luminance(p[0] / 255.0, p[1] / 255.0, p[2] / 255.0);
    };
    auto letter = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h) return false;
        return logo[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3] == 255 && ratio(lum_at(x, y), 0.0) >= 3.0;
    };
    int edge = 0;
    double worst = 1e9;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            if (!letter(x, y)) continue;
            bool outside = false;
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++) outside = outside || !letter(x + dx, y + dy);
            if (!outside) continue;
            edge++;
            for (const float* b : backdrop_colours)
                worst = std::min(worst, ratio(lum_at(x, y), luminance(b[0], b[1], b[2])));
        }
    mem_free(logo);
    RecordProperty("lowest_contrast_x1000", int(worst * 1000));
    EXPECT_GT(edge, 100) << "the letters' edge is a line around them";
    EXPECT_GE(worst, 3.0) << "a letter's edge disappears into a backdrop colour";
}

TEST_F(Backdrop, ScheduleEdges) {
    struct Case {
        float t;
        int current, next;
        bool in_transition;
        float progress_min, progress_max;
    };
    const Case cases[] = {
        {0.0f, 0, 0, false, 0, 0},
        {4.99f, 0, 0, false, 0, 0},          // the first five seconds are black
        {5.0f, 0, 1, false, 0, 0},           // slot 0, slot time 0
        {7.0f, 0, 1, false, 0, 0},           // slot time exactly 2.0 is still flat
        {7.0001f, 0, 1, true, 0.0f, 1e-6f},  // the wipe starts just after
        {9.5f, 0, 1, true, 0.5f, 0.5f},      // half way through the wipe
        {11.9999f, 0, 1, true, 0.999999f, 1.0f},
        {12.0f, 1, 2, false, 0, 0},  // next slot starts flat in the colour the wipe ended on
        {14.0f, 1, 2, false, 0, 0},
        {53.5f, 6, 0, true, 0.9f, 1.0f},  // slot 6 wipes back to black
        {54.0f, 0, 1, false, 0, 0},       // a cycle is 49 s
        {54.0f + 49.0f * 3, 0, 1, false, 0, 0},
    };
    for (const Case& c : cases) {
        BackdropSample s = backdrop_sample(c.t);
        EXPECT_TRUE(same_colour(s.current, c.current)) << "t=" << c.t;
        EXPECT_TRUE(same_colour(s.next, c.next)) << "t=" << c.t;
        EXPECT_EQ(s.in_transition, c.in_transition) << "t=" << c.t;
        EXPECT_GE(s.progress, c.progress_min) << "t=" << c.t;
        EXPECT_LE(s.progress, c.progress_max) << "t=" << c.t;
    }
}

TEST_F(Backdrop, EverySlotOfACycle) {
    for (int k = 0; k < 7; k++) {
        float flat = 5.0f + 7.0f * k + 1.0f, wipe = 5.0f + 7.0f * k + 4.5f;
        BackdropSample a = backdrop_sample(flat), b = backdrop_sample(wipe);
        EXPECT_TRUE(same_colour(a.current, k)) << k;
        EXPECT_FALSE(a.in_transition) << k;
        EXPECT_TRUE(same_colour(b.current, k)) << k;
        EXPECT_TRUE(same_colour(b.next, (k + 1) % 7)) << k;
        EXPECT_TRUE(b.in_transition) << k;
        EXPECT_EQ(backdrop.wipe.last_slot, k);
    }
}

TEST_F(Backdrop, WipeChosenOncePerSlotWithCornersInOrder) {
    const int columns[4] = {-1, +1, -1, +1}, rows[4] = {+1, -1, -1, +1};
    for (int n = 0; n < 9; n++) {
        int slot = n % 7;
        float t = 5.0f + 7.0f * float(n) + 2.5f;
        uint32_t expected_seed = numeric.rand_seed * 1664525u + 1013904223u;
        backdrop_sample(5.0f + 7.0f * float(n) + 1.0f);  // flat part: no draw from the generator
        EXPECT_NE(backdrop.wipe.last_slot, slot);
        backdrop_sample(t);
        EXPECT_EQ(numeric.rand_seed, expected_seed) << "one draw per wipe, wipe " << n;
        EXPECT_EQ(backdrop.wipe.last_slot, slot);
        EXPECT_EQ(backdrop.wipe.tile_size, int(expected_seed % 11u) + 14);
        EXPECT_EQ(backdrop.wipe.column_direction, columns[n % 4]) << n;
        EXPECT_EQ(backdrop.wipe.row_direction, rows[n % 4]) << n;
        backdrop_sample(t + 1.0f);  // later frames of the same wipe keep it
        EXPECT_EQ(numeric.rand_seed, expected_seed);
    }
    backdrop_reset();
    EXPECT_EQ(backdrop.wipe.direction_counter, 0);
}

TEST_F(Backdrop, TileSizeDrawCoversFourteenToTwentyFour) {
    std::vector<int> seen(25, 0);
    for (int n = 0; n < 500; n++) {
        backdrop_choose_wipe(n);
        ASSERT_GE(backdrop.wipe.tile_size, 14);
        ASSERT_LE(backdrop.wipe.tile_size, 24);
        seen[backdrop.wipe.tile_size]++;
    }
    for (int size = 14; size <= 24; size++) EXPECT_GT(seen[size], 0) << size;
}

TEST_F(Backdrop, GridTable) {
    const BackdropGrid table[11] = {{23, 19, 12, 4},  {22, 18, 5, 1},  {20, 16, 16, 16}, {19, 16, 14, 1},
                                    {18, 15, 14, 4},  {17, 14, 16, 9}, {16, 13, 20, 16}, {16, 13, 5, 4},
                                    {15, 12, 12, 14}, {14, 12, 21, 3}, {14, 11, 8, 16}};
    for (int size = 14; size <= 24; size++) {
        BackdropGrid g = backdrop_grid(size), e = table[size - 14];
        EXPECT_EQ(g.columns, e.columns) << size;
        EXPECT_EQ(g.rows, e.rows) << size;
        EXPECT_EQ(g.last_column_width, e.last_column_width) << size;
        EXPECT_EQ(g.last_row_height, e.last_row_height) << size;
        // progress 0: every cell whole, exactly covering the canvas
        std::vector<BackdropRect> rects(backdrop_max_tiles);
        int n = backdrop_wipe_rects(size, -1, 1, 0.0f, rects.data(), backdrop_max_tiles);
        ASSERT_EQ(n, e.columns * e.rows) << size;
        long area = 0;
        for (int k = 0; k < n; k++) area += long(rects[k].w) * rects[k].h;
        EXPECT_EQ(area, 320L * 256L) << size;
        EXPECT_EQ(rects[n - 1].w, e.last_column_width);
        EXPECT_EQ(rects[n - 1].h, e.last_row_height);
        // progress 1: nothing left of the current colour
        EXPECT_EQ(backdrop_wipe_rects(size, 1, -1, 1.0f, rects.data(), backdrop_max_tiles), 0) << size;
    }
}

// Over a whole wipe every tile stays centred in its cell, at least 1 x 1, and
// only shrinks, until it vanishes for good.
TEST_F(Backdrop, TilesShrinkInsideTheirCellsAndNeverBelowOnePixel) {
    const int columns[4] = {-1, +1, -1, +1}, rows[4] = {+1, -1, -1, +1};
    std::vector<BackdropRect> rects(backdrop_max_tiles);
    for (int size = 14; size <= 24; size++) {
        BackdropGrid g = backdrop_grid(size);
        for (int corner = 0; corner < 4; corner++) {
            std::vector<int> last_w(g.columns * g.rows, 1 << 20), last_h(last_w), gone(last_w.size(), 0);
            for (int step = 0; step <= 2000; step++) {
                float progress = float(step) / 2000.0f;
                int n = backdrop_wipe_rects(size, columns[corner], rows[corner], progress, rects.data(),
                                            backdrop_max_tiles);
                std::vector<int> present(last_w.size(), 0);
                for (int k = 0; k < n; k++) {
                    const BackdropRect& r = rects[k];
                    int j = r.x / size, i = r.y / size, cell = i * g.columns + j;
                    int cx = j * size, cy = i * size;
                    int cw = j == g.columns - 1 ? g.last_column_width : size;
                    int ch = i == g.rows - 1 ? g.last_row_height : size;
                    ASSERT_GE(r.w, 1);
                    ASSERT_GE(r.h, 1);
                    ASSERT_GE(r.x, cx);
                    ASSERT_GE(r.y, cy);
                    ASSERT_LE(r.x + r.w, cx + cw);
                    ASSERT_LE(r.y + r.h, cy + ch);
                    ASSERT_EQ(r.x, cx + (cw - r.w) / 2);
                    ASSERT_EQ(r.y, cy + (ch - r.h) / 2);
                    ASSERT_FALSE(gone[cell]) << "a vanished tile came back";
                    ASSERT_LE(r.w, last_w[cell]);
                    ASSERT_LE(r.h, last_h[cell]);
                    last_w[cell] = r.w;
                    last_h[cell] = r.h;
                    present[cell] = 1;
                }
                for (size_t c = 0; c < present.size(); c++)
                    if (!present[c]) gone[c] = 1;
            }
        }
    }
}

TEST_F(Backdrop, FrontRunsFromTheChosenCorner) {
    // w = 0.9: the tiles at distance 0 are under a third gone, distance 1 not started
    struct Case {
        int column_direction, row_direction;
        int first_x, first_y;  // the corner cell that shrinks first
    };
    const Case cases[] = {{-1, +1, 22 * 14, 0}, {+1, -1, 0, 18 * 14}, {-1, -1, 22 * 14, 18 * 14}, {+1, +1, 0, 0}};
    std::vector<BackdropRect> rects(backdrop_max_tiles);
    float progress = 3.9f / float(23 + 19 + 5);
    for (const Case& c : cases) {
        int n =
            backdrop_wipe_rects(14, c.column_direction, c.row_direction, progress, rects.data(), backdrop_max_tiles);
        ASSERT_EQ(n, 23 * 19);
        int shrunk = 0;
        for (int k = 0; k < n; k++) {
            const BackdropRect& r = rects[k];
            bool whole =
                r.x % 14 == 0 && r.y % 14 == 0 && (r.w == 14 || r.x == 22 * 14) && (r.h == 14 || r.y == 18 * 14);
            if (whole) continue;
            shrunk++;
            EXPECT_EQ(r.x / 14, c.first_x / 14);
            EXPECT_EQ(r.y / 14, c.first_y / 14);
        }
        EXPECT_EQ(shrunk, 1);
    }
}

TEST_F(Backdrop, OnePixelLastRowOfTileFifteen) {
    // the last row of size 15 is 1 pixel high: it stays 1 pixel until the tile vanishes
    std::vector<BackdropRect> rects(backdrop_max_tiles);
    for (int step = 1; step < 1000; step++) {
        int n = backdrop_wipe_rects(15, 1, 1, float(step) / 1000.0f, rects.data(), backdrop_max_tiles);
        for (int k = 0; k < n; k++) {
            if (rects[k].y >= 255) {
                EXPECT_EQ(rects[k].h, 1);
            }
        }
    }
}

}  // namespace
