// Splash: band positions over the slide-in, sway and drop, and texture rows.
#include <gtest/gtest.h>

#include <cmath>

#include "fx/splash.h"

namespace {

struct Band {
    bool drawn;
    SplashQuad q;
};
Band band_at(int i, float t, int w = 112, int h = 48) {
    Band b = {};
    b.drawn = splash_band_quad(i, t, w, h, &b.q);
    return b;
}

TEST(Splash, SlideIn) {
    Band b0 = band_at(0, 1.0f);
    ASSERT_TRUE(b0.drawn);
    EXPECT_EQ(b0.q.x, -120.0f);  // -W - 8: just off the left edge
    EXPECT_EQ(b0.q.y, 104.0f);
    for (int i = 1; i < 4; i++) EXPECT_FALSE(band_at(i, 1.0f).drawn) << i;
    EXPECT_FALSE(band_at(0, 0.99f).drawn);

    EXPECT_EQ(band_at(0, 1.45f).q.x, 104.0f);  // slide finished exactly at rest

    // at 1.5 all four show; the odd bands come from the right, band 3 still moving
    for (int i = 0; i < 4; i++) ASSERT_TRUE(band_at(i, 1.5f).drawn) << i;
    EXPECT_EQ(band_at(0, 1.5f).q.x, 104.0f);
    EXPECT_GT(band_at(1, 1.5f).q.x, 104.0f);
    EXPECT_LT(band_at(2, 1.5f).q.x, 104.0f);
    EXPECT_GT(band_at(3, 1.5f).q.x, 104.0f);
    EXPECT_LT(band_at(3, 1.5f).q.x, 328.0f);
    EXPECT_NEAR(band_at(3, 1.24f).q.x, 328.0f, 1e-3);  // start position on the right

    // slide positions follow the cubic ease-out
    float o = 0.2f, e = 1.0f - std::pow(1.0f - o / 0.45f, 3.0f);
    EXPECT_NEAR(band_at(0, 1.2f).q.x, -120.0f + 224.0f * e, 1e-3);
}

TEST(Splash, BandRowsAndTextureCoordinates) {
    const int tops[4] = {0, 9, 18, 39}, heights[4] = {9, 9, 21, 9};
    for (int i = 0; i < 4; i++) {
        Band b = band_at(i, 2.0f);
        ASSERT_TRUE(b.drawn);
        EXPECT_EQ(b.q.y, 104.0f + tops[i]);
        EXPECT_EQ(b.q.w, 112.0f);
        EXPECT_EQ(b.q.h, float(heights[i]));
        EXPECT_EQ(b.q.s0, 0.0f);
        EXPECT_EQ(b.q.s1, 1.0f);
        EXPECT_FLOAT_EQ(b.q.t1, float(48 - tops[i]) / 48.0f);  // the image's top row is t = 1
        EXPECT_FLOAT_EQ(b.q.t0, float(48 - tops[i] - heights[i]) / 48.0f);
    }
    EXPECT_EQ(band_at(0, 2.0f).q.t1, 1.0f);
    EXPECT_EQ(band_at(3, 2.0f).q.t0, 0.0f);
}

TEST(Splash, SwayJoinsRestWithoutAJump) {
    for (int i = 0; i < 4; i++) {
        // the first float time at which the band sways
        float t = 1.5f + 0.08f * i;
        while (float(float(t - 1.0f) - 0.08f * i) < 0.55f) t = std::nextafter(t, 9.0f);
        Band before = band_at(i, std::nextafter(t, 0.0f)), at = band_at(i, t);
        EXPECT_EQ(before.q.x, 104.0f) << i;
        EXPECT_NEAR(at.q.x, 104.0f, 1e-5) << i;
    }
    // the sway swings 3 px about the band's starting phase: offset 3 (sin(..) - sin(0.85 i))
    for (int i = 0; i < 4; i++) {
        float lo = 1e9f, hi = -1e9f, base = 3.0f * std::sin(0.85f * i);
        for (float t = 2.0f; t < 4.2f; t += 0.005f) {
            Band b = band_at(i, t);
            lo = std::fmin(lo, b.q.x);
            hi = std::fmax(hi, b.q.x);
            EXPECT_EQ(b.q.y, 104.0f + float(i == 0 ? 0 : i == 1 ? 9 : i == 2 ? 18 : 39));
        }
        EXPECT_NEAR(lo, 104.0f - 3.0f - base, 0.01f) << i;
        EXPECT_NEAR(hi, 104.0f + 3.0f - base, 0.01f) << i;
    }
}

TEST(Splash, Drop) {
    // bands 2 and 3 wait at rest for their gate and then start part-way down
    EXPECT_EQ(band_at(3, 4.539f).q.y, 143.0f);
    EXPECT_NEAR(band_at(3, 4.5401f).q.y, 143.0f + 14.56f, 0.05f);
    EXPECT_EQ(band_at(2, 4.459f).q.y, 122.0f);
    EXPECT_NEAR(band_at(2, 4.4601f).q.y, 122.0f + 1.05f, 0.02f);
    // bands 0 and 1 fall smoothly from rest
    EXPECT_EQ(band_at(0, 4.47f).q.y, 104.0f);
    EXPECT_NEAR(band_at(0, 4.48f + 0.225f).q.y, 104.0f + 12.0f, 1e-3);  // d = 1/2: 96/8

    EXPECT_FALSE(band_at(3, 4.75f).drawn);
    for (int i = 0; i < 3; i++) EXPECT_TRUE(band_at(i, 4.75f).drawn) << i;
    EXPECT_TRUE(band_at(0, 4.92f).drawn);
    // 4.93 as a float is a hair below 4.93, where band 0 is 1e-7 s from gone
    float gone = std::nextafter(4.93f, 9.0f);
    for (float t : {gone, 5.0f, 5.3f})
        for (int i = 0; i < 4; i++) EXPECT_FALSE(band_at(i, t).drawn) << i << " at " << t;
}

TEST(Splash, OtherImageSizesStayCentred) {
    Band b = band_at(2, 1.5f + 1.0f, 100, 40);
    ASSERT_TRUE(b.drawn);
    EXPECT_EQ(b.q.y, 108.0f + 18.0f);
    EXPECT_EQ(b.q.w, 100.0f);
    EXPECT_EQ(b.q.h, 21.0f);  // the band table is not scaled
    EXPECT_FLOAT_EQ(b.q.t1, 22.0f / 40.0f);
    EXPECT_EQ(band_at(0, 1.0f, 101, 47).q.x, -109.0f);
    EXPECT_EQ(band_at(0, 1.45f, 101, 47).q.x, 109.0f);  // floor(109.5)
    EXPECT_EQ(band_at(0, 1.45f, 101, 47).q.y, 104.0f);  // floor(104.5)
    EXPECT_FALSE(splash_band_quad(0, 2.0f, 0, 48, &b.q));
    EXPECT_FALSE(splash_band_quad(0, 2.0f, 112, 0, &b.q));
}

}  // namespace
