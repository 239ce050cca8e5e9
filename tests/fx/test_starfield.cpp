// Starfield: spawn draws, advance and re-spawn, pre-roll, projection and fades.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fx/starfield_internal.h"
#include "gfx/gfx_internal.h"
#include "gfx/numeric.h"

namespace {

class Starfield : public ::testing::Test {
protected:
    void SetUp() override {
        saved_seed = numeric.rand_seed;
        saved_camera = starfield.camera_z;
        for (int i = 0; i < star_count; i++) saved_stars[i] = starfield.stars[i];
    }
    void TearDown() override {
        numeric.rand_seed = saved_seed;
        starfield.camera_z = saved_camera;
        for (int i = 0; i < star_count; i++) starfield.stars[i] = saved_stars[i];
    }
    uint32_t saved_seed = 0;
    double saved_camera = 0;
    Star saved_stars[star_count];
};

// the generator's next unit value, computed independently
float next_unit(uint32_t* seed) {
    *seed = *seed * 1664525u + 1013904223u;
    return float(*seed) * 0x1p-32f;
}

TEST_F(Starfield, SpawnDrawsFourValuesInOrder) {
    numeric.rand_seed = 0x13579BDF;
    uint32_t seed = numeric.rand_seed;
    Star star;
    starfield_spawn(&star, 100.0f);
    float ux = next_unit(&seed), uy = next_unit(&seed), uz = next_unit(&seed), ub = next_unit(&seed);
    EXPECT_EQ(numeric.rand_seed, seed);
    EXPECT_NEAR(ux, 0.3467364f, 1e-7);  // the first draw of the program
    EXPECT_NEAR(star.x, -5.0f + 10.0f * ux, 1e-6);
    EXPECT_NEAR(star.y, -5.0f + 10.0f * uy, 1e-6);
    EXPECT_NEAR(star.z, 128.0f + 84.0f * uz, 1e-4);
    EXPECT_NEAR(star.brightness, ub, 1e-7);
}

TEST_F(Starfield, RespawnAtExactlyTheDistanceAndNotBeyond) {
    numeric.rand_seed = 12345;
    starfield.camera_z = 0.0f;
    for (int i = 0; i < star_count; i++) starfield.stars[i] = {0.0f, 0.0f, 50.0f, 1.0f};
    starfield.stars[3] = {0.0f, 0.0f, 0.45f, 1.0f};
    starfield.stars[7] = {0.0f, 0.0f, std::nextafter(0.45f, 1.0f), 1.0f};
    StarVertex v;
    EXPECT_FALSE(starfield_project(&starfield.stars[3], starfield.camera_z, &v));  // the draw skips it too
    EXPECT_TRUE(starfield_project(&starfield.stars[7], starfield.camera_z, &v));
    uint32_t seed = numeric.rand_seed;
    starfield_advance(0.0f);
    EXPECT_EQ(starfield.camera_z, 0.0f);
    EXPECT_GE(starfield.stars[3].z, 28.0f);  // re-spawned far ahead
    EXPECT_EQ(starfield.stars[7].z, std::nextafter(0.45f, 1.0f));
    EXPECT_EQ(starfield.stars[0].z, 50.0f);
    for (int k = 0; k < 4; k++) seed = seed * 1664525u + 1013904223u;
    EXPECT_EQ(numeric.rand_seed, seed) << "exactly one star re-spawned";
}

TEST_F(Starfield, AdvanceMovesTheCameraAndRespawnsAtTheNewDepth) {
    numeric.rand_seed = 777;
    starfield.camera_z = 10.0f;
    for (int i = 0; i < star_count; i++) starfield.stars[i] = {0.0f, 0.0f, 200.0f, 1.0f};
    starfield.stars[0].z = 11.0f;
    starfield_advance(0.1f);
    EXPECT_FLOAT_EQ(starfield.camera_z, 11.46f);
    EXPECT_GE(starfield.stars[0].z, starfield.camera_z + 28.0f);
    EXPECT_LE(starfield.stars[0].z, starfield.camera_z + 112.0f);
    EXPECT_EQ(starfield.stars[1].z, 200.0f);
}

TEST_F(Starfield, PrerollLeavesEveryStarAhead) {
    numeric.rand_seed = 0x13579BDF;
    starfield.camera_z = 0.0f;
    for (int i = 0; i < star_count; i++) starfield_spawn(&starfield.stars[i], 0.0f);
    starfield_preroll();
    EXPECT_NEAR(starfield.camera_z, 58.4f, 1e-3);
    int near = 0;
    for (int i = 0; i < star_count; i++) {
        float dz = float(starfield.stars[i].z - starfield.camera_z);
        ASSERT_GT(dz, 0.45f) << i;
        ASSERT_LE(dz, 112.0f) << i;
        if (dz < 28.0f) near++;
    }
    EXPECT_GT(near, 100) << "the field is spread over all depths";
}

// Each start of the show in a process seeds its own sky: the first is the generator's own
// start (the sky of every native run and of the page's first), a later one (the web
// page's restarts) another, the same for the same start.
TEST_F(Starfield, EachStartOfTheProcessHasItsOwnSky) {
    auto sky = [](uint32_t run) {
        rand_reseed(run);
        starfield.camera_z = 0.0;
        starfield_setup();
        return std::vector<Star>(starfield.stars, starfield.stars + star_count);
    };
    auto same = [](const std::vector<Star>& a, const std::vector<Star>& b) {
        int n = 0;
        for (int i = 0; i < star_count; i++) n += a[i].x == b[i].x && a[i].y == b[i].y && a[i].z == b[i].z;
        return n;
    };
    numeric.rand_seed = 0x13579BDF;  // the generator as the program starts
    starfield.camera_z = 0.0;
    starfield_setup();
    const std::vector<Star> own(starfield.stars, starfield.stars + star_count);
    const std::vector<Star> first = sky(0), second = sky(1), third = sky(2), second_again = sky(1);
    EXPECT_EQ(same(first, own), star_count);
    EXPECT_EQ(same(second, second_again), star_count);
    EXPECT_LT(same(second, first), 10);
    EXPECT_LT(same(third, second), 10);
    EXPECT_LT(same(third, first), 10);
}

// A week at 1000 frames a second puts the camera 8.8 million units deep: it still moves
// 14.6 units a second there, and the stars ahead of it project as they do at the start.
TEST_F(Starfield, KeepsFlyingAfterAWeek) {
    const double week_depth = 7 * 86400 * 14.6;
    starfield.camera_z = week_depth;
    for (int i = 0; i < star_count; i++) starfield_spawn(&starfield.stars[i], starfield.camera_z);
    for (int i = 0; i < 1000; i++) starfield_advance(0.001f);
    EXPECT_NEAR(starfield.camera_z - week_depth, 14.6, 1e-5);
    const Star far_ahead = {1.5f, -2.0f, starfield.camera_z + 50.0, 1.0f}, at_start = {1.5f, -2.0f, 50.0, 1.0f};
    StarVertex deep, start;
    ASSERT_TRUE(starfield_project(&far_ahead, starfield.camera_z, &deep));
    ASSERT_TRUE(starfield_project(&at_start, 0.0, &start));
    EXPECT_NEAR(deep.x, start.x, 1e-4);
    EXPECT_NEAR(deep.y, start.y, 1e-4);
    EXPECT_NEAR(deep.value, start.value, 1e-6);
    for (int i = 0; i < star_count; i++)
        ASSERT_GT(starfield.stars[i].z - starfield.camera_z, 0.45) << "star " << i << " left behind";
}

TEST_F(Starfield, ProjectionMarginIsInclusive) {
    // dz 42.5 gives a scale of exactly 4: x = +-42 lands on -8 / 328, y = +-34 on -8 / 264
    struct Case {
        float x, y;
        bool drawn;
    };
    const Case cases[] = {
        {-42.0f, 0.0f, true},  {42.0f, 0.0f, true}, {-42.25f, 0.0f, false}, {42.25f, 0.0f, false},
        {0.0f, -34.0f, true},  {0.0f, 34.0f, true}, {0.0f, -34.25f, false}, {0.0f, 34.25f, false},
        {-42.0f, 34.0f, true}, {0.0f, 0.0f, true},
    };
    for (const Case& c : cases) {
        Star star = {c.x, c.y, 142.5f, 1.0f};
        StarVertex v;
        EXPECT_EQ(starfield_project(&star, 100.0f, &v), c.drawn) << c.x << "," << c.y;
        if (c.drawn) {
            EXPECT_EQ(v.x, c.x * 4.0f + 160.0f);
            EXPECT_EQ(v.y, c.y * 4.0f + 128.0f);  // positive y lies below the centre
        }
    }
}

TEST_F(Starfield, Fades) {
    struct Case {
        float dz, brightness, value;
    };
    const Case cases[] = {
        {4.5f, 1.0f, 1.0f},    {10.0f, 1.0f, 1.0f},   {18.0f, 1.0f, 1.0f},  // fully lit between 4.5 and 18
        {2.475f, 1.0f, 0.5f},                                               // near fade half way
        {23.0f, 1.0f, 0.5f},                                                // far fade half way
        {28.0f, 1.0f, 0.0f},   {60.0f, 1.0f, 0.0f},                         // still emitted, with value 0
        {10.0f, 0.25f, 0.25f}, {2.475f, 0.5f, 0.25f},
    };
    for (const Case& c : cases) {
        Star star = {0.0f, 0.0f, c.dz, c.brightness};
        StarVertex v;
        ASSERT_TRUE(starfield_project(&star, 0.0f, &v)) << c.dz;
        EXPECT_NEAR(v.value, c.value, 1e-6) << c.dz;
        EXPECT_EQ(v.x, 160.0f);
        EXPECT_EQ(v.y, 128.0f);
    }
}

}  // namespace
