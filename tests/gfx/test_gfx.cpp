// The rendering base: numeric helpers, the canvas placement and the presented picture
// (through the headless backend's OSMesa context).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "assets/assets.h"
#include "gfx/gfx_internal.h"
#include "gfx/gl.h"
#include "gfx/gl_base.h"
#include "gfx/numeric.h"
#include "platform/headless/headless.h"

// ---- numeric ----------------------------------------------------------------------

TEST(Numeric, GeneratorFirstValues) {
    numeric.rand_seed = 0x13579BDF;
    EXPECT_EQ(rand_next(), 0x58C3B7B2u);
    numeric.rand_seed = 0x13579BDF;
    EXPECT_FLOAT_EQ(rand_range(0.0f, 1.0f), 0.3467364f);
    // the state rounds to single precision before scaling, so the top of the range is reachable
    numeric.rand_seed = 0xB5A9AD65;  // its successor is 4294967168, the first state that rounds to 2^32
    EXPECT_EQ(rand_range(2.0f, 5.0f), 5.0f);
    EXPECT_EQ(numeric.rand_seed, 4294967168u);
}

// Floats spread over every binade of [2^lo, 2^hi) and both signs: the powers of two, their
// neighbours, and a fixed spread of mantissas in between.
std::vector<float> spread_floats(int lo, int hi) {
    std::vector<float> out;
    uint32_t x = 0x2545F491u;
    for (int e = lo; e < hi; e++) {
        const float p = std::ldexp(1.0f, e);
        for (int k = 0; k < 600; k++) {
            x = x * 1664525u + 1013904223u;
            const float m = k == 0 ? p : k == 1 ? std::nextafter(p, 0.0f) : p * (1.0f + float(x >> 9) * 0x1p-23f);
            out.push_back(m);
            out.push_back(-m);
        }
    }
    return out;
}

// math_floor is a truncation made into a floor: it must be the floor over every range the
// effects floor (canvas coordinates, scroll offsets, sizes: far inside +-2^24), the whole
// numbers and their neighbours included.
TEST(Numeric, FloorIsTheFloorOverTheEffectsRange) {
    std::vector<float> xs = spread_floats(-30, 24);
    for (int n = -70000; n <= 70000; n += 7)
        for (float x : {float(n), std::nextafter(float(n), -1e9f), std::nextafter(float(n), 1e9f)}) xs.push_back(x);
    for (float x : xs) ASSERT_EQ(math_floor(x), std::floor(x)) << x;
}

// The backdrop's colour slot is math_mod(t - 5, 49) / 7 from t = 5 on: the result must
// stay in [0, 49) for half a year of show (a result of 49 would be slot 7 of 7) and
// differ from t - 5 by whole cycles; likewise for the 7 s slots. From 2^24 s on, where
// floats are 2 apart, it can come out below 0 (-2 at 25,706,918 s), which the backdrop
// folds back; below 0 it can round up to b itself (-1e-6 mod 49 is 49 in float), which
// is why the backdrop starts at 5 s.
TEST(Numeric, ModStaysInItsRangeForWeeksOfShow) {
    for (float b : {49.0f, 7.0f}) {
        for (float a : spread_floats(-20, 26)) {
            if (a < 0.0f) continue;
            const float r = math_mod(a, b), folded = r < 0.0f ? r + b : r;
            ASSERT_GE(folded, 0.0f) << a << " mod " << b;
            ASSERT_LT(folded, b) << a << " mod " << b;
            if (a < 0x1p24f) {
                ASSERT_EQ(folded, r) << a << " mod " << b;
            }
            const double cycles = (double(a) - double(r)) / double(b);
            ASSERT_NEAR(cycles, std::round(cycles), 1e-6 * std::fabs(cycles) + 1e-6) << a << " mod " << b;
        }
        EXPECT_EQ(math_mod(0.0f, b), 0.0f);
        EXPECT_EQ(math_mod(-b, b), 0.0f);
        EXPECT_EQ(math_mod(-1.0f, b), b - 1.0f);
    }
    EXPECT_EQ(math_mod(5.0f, 0.0f), 0.0f);  // no division by zero
}

TEST(Numeric, SplitGivesBackTheNumberExactly) {
    for (float f : spread_floats(-20, 31)) {
        const double x = double(f) * 1.000000123;
        double whole = 0;
        const double part = math_split(x, &whole);
        ASSERT_EQ(whole + part, x) << x;
        ASSERT_LT(std::fabs(part), 1.0) << x;
        ASSERT_EQ(whole, std::trunc(x)) << x;
    }
}

// sin and cos of a float argument in double, as accurate as the C library's over the
// arguments the effects pass (the scroller's waves grow with the effect clock: a week at
// 0.2 x t is about 1.2e5 radians), and exact where they must be.
TEST(Numeric, SineAndCosineWithinBoundsOverTheEffectsArguments) {
    for (float x : spread_floats(-30, 18)) {
        const long double v = x;
        ASSERT_NEAR(math_sin(x), double(std::sin(v)), 2e-16) << x;
        ASSERT_NEAR(math_cos(x), double(std::cos(v)), 2e-16) << x;
    }
    EXPECT_EQ(math_sin(0.0f), 0.0);
    EXPECT_EQ(math_cos(0.0f), 1.0);
}

// The easings over [0, 1] and beyond: exactly 0 and 1 at the ends and outside, never
// outside [0, 1], never falling; the sine ease is symmetric about its middle.
TEST(Numeric, ClampAndEasingsOverAndBeyondTheirRange) {
    float last_cubic = 0.0f, last_sine = 0.0f;
    for (int i = -200; i <= 1200; i++) {
        const float x = float(i) / 1000.0f;
        const float c = clamp01(x), cubic = ease_out_cubic(x), sine = ease_in_out_sine(x);
        ASSERT_EQ(c, x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : x) << x;
        ASSERT_TRUE(cubic >= last_cubic && cubic >= 0.0f && cubic <= 1.0f) << x;
        ASSERT_TRUE(sine >= last_sine && sine >= 0.0f && sine <= 1.0f) << x;
        if (x <= 0.0f) {
            ASSERT_TRUE(cubic == 0.0f && sine == 0.0f) << x;
        }
        if (x >= 1.0f) {
            ASSERT_TRUE(cubic == 1.0f && sine == 1.0f) << x;
        }
        if (x >= 0.0f && x <= 1.0f) {
            ASSERT_NEAR(sine + ease_in_out_sine(1.0f - x), 1.0f, 1e-6f) << x;
        }
        last_cubic = cubic;
        last_sine = sine;
    }
    EXPECT_FLOAT_EQ(ease_out_cubic(0.5f), 0.875f);
    EXPECT_NEAR(ease_in_out_sine(0.5f), 0.5f, 1e-7);
}

// ---- canvas placement ---------------------------------------------------------------

TEST(Canvas, Placement) {
    struct {
        int w, h;
        float scale, x, y, dw, dh;
    } cases[] = {
        {640, 512, 2, 0, 0, 640, 512},         {1920, 1080, 4, 320, 28, 1280, 1024}, {1366, 768, 3, 203, 0, 960, 768},
        {300, 200, 0.78125f, 25, 0, 250, 200}, {960, 768, 3, 0, 0, 960, 768},        {960, 700, 2, 160, 94, 640, 512},
        {320, 256, 1, 0, 0, 320, 256},
    };
    for (auto c : cases) {
        CanvasPlacement p = canvas_placement(c.w, c.h);
        EXPECT_EQ(p.scale, c.scale) << c.w << "x" << c.h;
        EXPECT_EQ(p.x, c.x) << c.w << "x" << c.h;
        EXPECT_EQ(p.y, c.y) << c.w << "x" << c.h;
        EXPECT_EQ(p.width, c.dw) << c.w << "x" << c.h;
        EXPECT_EQ(p.height, c.dh) << c.w << "x" << c.h;
    }
}

// ---- with a GL context ---------------------------------------------------------------

static bool test_handler(const PlatformEvent* event) {
    if (event->kind == event_size && gl_base.gl_ready) view_resize(event->x, event->y);
    return true;
}

class GlFixture : public ::testing::Test {
protected:
    PlatformWindow* window = nullptr;
    void SetUp() override {
        headless_reset();
        headless_handler_set(test_handler);
        window = platform_window_create("test", "t", 640, 512);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(gl_context_open(window));
        ASSERT_TRUE(gl_textures_create(window));
    }
    void TearDown() override {
        gl_shutdown(window);
        headless_reset();
    }
    void resize(int w, int h) { headless_resize(window, w, h); }
    std::vector<uint8_t> pixels() {
        int32_t w = 0, h = 0;
        platform_client_size(window, &w, &h);
        std::vector<uint8_t> p(size_t(w) * h * 4);
        EXPECT_TRUE(headless_read_pixels(window, p.data()));
        return p;
    }
};

TEST_F(GlFixture, InitStateAndZeroSizeView) {
    EXPECT_TRUE(gl_base.gl_ready);
    EXPECT_EQ(gl_base.view_width, 640);
    EXPECT_EQ(gl_base.view_height, 512);
    EXPECT_EQ(gl_base.canvas_texture.width, 320);
    EXPECT_NE(gl_base.logo_texture.name, 0u);
    EXPECT_NE(gl_base.splash_texture.name, 0u);
    view_resize(0, 0);
    EXPECT_EQ(gl_base.view_width, 1);
    EXPECT_EQ(gl_base.view_height, 1);
    gl_shutdown(window);
    EXPECT_FALSE(gl_base.gl_ready);
    EXPECT_EQ(gl_base.logo_texture.name, 0u);
    EXPECT_EQ(gl_base.canvas_texture.name, 0u);
}

// The canvas is scaled by 4, centred with black bars, and its top-left stays top-left.
TEST_F(GlFixture, PresentScalesAndCentres) {
    resize(1920, 1080);
    ASSERT_EQ(gl_base.view_width, 1920);
    canvas_begin();
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    fill_rect(0, 0, 1, 1, 0, 1, 1, 1, 1);
    fill_rect(319, 255, 1, 1, 0, 0, 0, 1, 1);
    canvas_present();
    std::vector<uint8_t> p = pixels();
    auto at = [&](int x, int y) {
        const uint8_t* q = &p[(size_t(y) * 1920 + x) * 4];
        return uint32_t(q[0]) << 16 | uint32_t(q[1]) << 8 | q[2];
    };
    struct {
        int x, y;
        uint32_t rgb;
    } probes[] = {
        {319, 500, 0x000000},   {1600, 500, 0x000000},  {800, 27, 0x000000},    {800, 1052, 0x000000},
        {320, 28, 0xFFFFFF},    {323, 31, 0xFFFFFF},    {324, 28, 0xFF0000},    {320, 32, 0xFF0000},
        {1599, 1051, 0x0000FF}, {1596, 1048, 0x0000FF}, {1595, 1051, 0xFF0000}, {960, 540, 0xFF0000},
    };
    for (auto c : probes) EXPECT_EQ(at(c.x, c.y), c.rgb) << c.x << "," << c.y;
}

// Texture rows go up bottom first, so a sprite shows its picture upright.
TEST_F(GlFixture, SpriteIsUpright) {
    resize(320, 256);
    uint8_t* image = nullptr;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(image_decode("kdx.png", &image, &w, &h));
    canvas_begin();
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    draw_sprite(&gl_base.logo_texture, false, 0, 0, float(w), float(h), 0, 1, 1, 1, 1);
    canvas_present();
    std::vector<uint8_t> p = pixels();
    int checked = 0, wrong = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const uint8_t* s = image + (size_t(y) * w + x) * 4;
            if (s[3] != 255) continue;
            checked++;
            if (std::memcmp(s, &p[(size_t(y) * 320 + x) * 4], 3) != 0) wrong++;
        }
    mem_free(image);
    EXPECT_GT(checked, 0);
    EXPECT_EQ(wrong, 0);
}
