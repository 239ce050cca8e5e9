// Sine scroller: the flash alpha, which characters and slices reach the canvas,
// and a slice's rectangle and texture window.
#include <gtest/gtest.h>

#include <cmath>

#include "fx/scroller.h"

TEST(Scroller, FlashAlpha) {
    struct Case {
        float pulse, alpha;
    } cases[] = {
        {0.9f, 1.0f}, {0.45f, 0.625f}, {0.0f, 0.25f}, {-0.1f, 0.25f}, {2.0f, 1.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(scroller_alpha(c.pulse), c.alpha) << c.pulse;
}

TEST(Scroller, CharacterPlacementAndClipping) {
    EXPECT_EQ(scroller_char_x(320.0f, 0), 320);
    EXPECT_EQ(scroller_char_x(320.0f, 3), 368);
    EXPECT_EQ(scroller_char_x(-0.5f, 0), -1);
    EXPECT_EQ(scroller_char_x(-6784.0f + 0.25f, 423), -16);
    EXPECT_FALSE(scroller_char_visible(-16));
    EXPECT_TRUE(scroller_char_visible(-15));
    EXPECT_TRUE(scroller_char_visible(319));
    EXPECT_FALSE(scroller_char_visible(320));

    ScrollSlice s;
    // cx = -15: slice 6 ends at x = 1 - 2 = -1, slice 7 at x = -1 reaches pixel 0
    EXPECT_FALSE(scroller_slice(-15, 6, 'A', 0.0f, 1016, 6, &s));
    ASSERT_TRUE(scroller_slice(-15, 7, 'A', 0.0f, 1016, 6, &s));
    EXPECT_EQ(s.x, -1.0f);
    EXPECT_TRUE(scroller_slice(305, 7, 'A', 0.0f, 1016, 6, &s));   // x = 319
    EXPECT_FALSE(scroller_slice(306, 7, 'A', 0.0f, 1016, 6, &s));  // x = 320
}

TEST(Scroller, SliceGeometry) {
    ScrollSlice s;
    // t = 0, x = 0: w1 = 0, w2 = 40 sin(pi/3), k = 0.5 sin(1.5235988) + 0.5
    ASSERT_TRUE(scroller_slice(0, 0, 'A', 0.0f, 1016, 6, &s));
    double w2 = 40.0 * std::sin(1.0471976), k = 0.5 * std::sin(1.5235988) + 0.5;
    EXPECT_NEAR(s.h, 40.0 * k + 12.0, 1e-4);
    EXPECT_EQ(s.y, std::floor(122.0 + w2 - 20.0 * k));  // 136
    EXPECT_EQ(s.y, 136.0f);
    EXPECT_EQ(s.w, 2.0f);
    EXPECT_FLOAT_EQ(s.s0, 520.0f / 1016.0f);
    EXPECT_FLOAT_EQ(s.s1, 521.0f / 1016.0f);
    EXPECT_EQ(s.t0, 0.0f);
    EXPECT_EQ(s.t1, 1.0f);

    // slice j shows texel column j of the glyph cell; a byte above 126 is the space cell
    ASSERT_TRUE(scroller_slice(100, 5, 200, 3.0f, 1016, 12, &s));
    EXPECT_FLOAT_EQ(s.s0, (256.0f + 5.0f) / 1016.0f);
    EXPECT_FLOAT_EQ(s.s1, (256.0f + 6.0f) / 1016.0f);
    EXPECT_FLOAT_EQ(s.t1, 0.5f);

    // the slice is centred on 128 + w1 + w2 and 12 to 52 pixels tall, anywhere on its wave
    for (int x = -1; x < 320; x += 7)
        for (float t = 7.0f; t < 80.0f; t += 3.3f) {
            ASSERT_TRUE(scroller_slice(x, 0, 'A', t, 1016, 6, &s));
            EXPECT_GE(s.h, 12.0f);
            EXPECT_LE(s.h, 52.0f);
            double w1 = 30.0 * std::sin(0.2 * t + 0.019 * x), w2t = 40.0 * std::sin(1.15 * t + 0.01 * x + 1.0471976);
            EXPECT_NEAR(s.y + s.h / 2, 128.0 + w1 + w2t, 1.01);
        }
}
