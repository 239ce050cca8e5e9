// The built-in pictures keep the shapes the show draws them in, whatever they show:
// the font is 127 cells of 8 x 6 pixels, the splash's bands cover the title exactly
// and it fits the canvas, and the logo stays on the canvas at its largest pulse.
#include <gtest/gtest.h>

#include <string>

#include "assets/assets.h"
#include "fx/splash.h"
#include "gfx/gl_base.h"

namespace {

struct Picture {
    uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    explicit Picture(const char* name) {
        EXPECT_TRUE(image_decode(name, &pixels, &width, &height)) << "built-in " << name;
    }
    ~Picture() { mem_free(pixels); }
    int alpha(int x, int y) const { return pixels[(size_t(y) * size_t(width) + size_t(x)) * 4 + 3]; }
};

}  // namespace

// The scroller and the text pages address glyph c at columns 8c to 8c + 7 of rows 0
// to 5.
TEST(BuiltInPictures, FontCells) {
    Picture f("font.png");
    ASSERT_NE(f.pixels, nullptr);
    EXPECT_EQ(f.width, 127 * 8);
    ASSERT_GE(f.height, 6);
    bool space_inked = false;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) space_inked = space_inked || f.alpha(8 * ' ' + x, y) > 15;
    EXPECT_FALSE(space_inked) << "the space is measured as blank";
    // the scroller draws every pixel by its alpha, the pages only alpha above 15
    int faint = 0;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) faint += f.alpha(x, y) > 0 && f.alpha(x, y) <= 15;
    EXPECT_EQ(faint, 0) << "pixels the scroller shows and the pages leave out";
    for (int c = 33; c < 127; ++c) {
        bool inked = false;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) inked = inked || f.alpha(8 * c + x, y) > 15;
        EXPECT_TRUE(inked) << "code " << c << " has no ink";
    }
}

// The splash draws its bands one below the other from row 0, centred on the canvas.
TEST(BuiltInPictures, SplashBandsCoverTheTitle) {
    Picture s("splash.png");
    ASSERT_NE(s.pixels, nullptr);
    EXPECT_GT(s.width, 0);
    EXPECT_LE(s.width, canvas_width);
    EXPECT_LE(s.height, canvas_height);
    int next = 0;
    for (const SplashBand& b : splash_bands) {
        EXPECT_EQ(b.top, next) << "bands follow each other";
        EXPECT_GT(b.height, 0);
        next = b.top + b.height;
    }
    EXPECT_EQ(next, s.height) << "the bands end with the picture";
}

// The timeline draws the logo at twice its size, its top-left corner at (48, 48) once
// it has moved in, and scales it up to 1.1 about its centre on a sync pulse.
TEST(BuiltInPictures, LogoStaysOnTheCanvas) {
    Picture l("kdx.png");
    ASSERT_NE(l.pixels, nullptr);
    const float cx = 48.0f + l.width, cy = 48.0f + l.height;
    const float half_w = 1.1f * l.width, half_h = 1.1f * l.height;
    EXPECT_GT(l.width, 0);
    EXPECT_GE(cx - half_w, 0.0f);
    EXPECT_LE(cx + half_w, float(canvas_width));
    EXPECT_GE(cy - half_h, 0.0f);
    EXPECT_LE(cy + half_h, float(canvas_height));
}
