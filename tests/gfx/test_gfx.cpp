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

TEST(Numeric, FloorModSplitMax) {
    struct {
        float x, floor;
    } floors[] = {{-0.5f, -1}, {2.0f, 2}, {-2.0f, -2}, {1.75f, 1}, {-1.25f, -2}, {0.0f, 0}};
    for (auto c : floors) EXPECT_EQ(math_floor(c.x), c.floor) << c.x;
    struct {
        float a, b, mod;
    } mods[] = {{-1, 7, 6}, {5, 0, 0}, {7.5f, 2, 1.5f}, {1, -3, -2}, {14, 7, 0}};
    for (auto c : mods) EXPECT_FLOAT_EQ(math_mod(c.a, c.b), c.mod) << c.a << " mod " << c.b;
    double whole = 0;
    EXPECT_DOUBLE_EQ(math_split(2.75, &whole), 0.75);
    EXPECT_EQ(whole, 2.0);
    EXPECT_DOUBLE_EQ(math_split(-2.75, &whole), -0.75);
    EXPECT_EQ(whole, -2.0);
    EXPECT_EQ(math_max(1, 2), 2);
    EXPECT_EQ(math_max(3, 2), 3);
}

TEST(Numeric, ClampAndEasings) {
    struct {
        float x, clamp, cubic, sine;
    } cases[] = {{-1, 0, 0, 0}, {0, 0, 0, 0}, {0.5f, 0.5f, 0.875f, 0.5f}, {1, 1, 1, 1}, {2, 1, 1, 1}};
    for (auto c : cases) {
        EXPECT_EQ(clamp01(c.x), c.clamp) << c.x;
        EXPECT_FLOAT_EQ(ease_out_cubic(c.x), c.cubic) << c.x;
        EXPECT_NEAR(ease_in_out_sine(c.x), c.sine, 1e-7) << c.x;
    }
    EXPECT_NEAR(math_sin(1.0f), std::sin(1.0), 1e-15);
    EXPECT_NEAR(math_cos(1.0f), std::cos(1.0), 1e-15);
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
