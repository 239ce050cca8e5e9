// The rendering base and the timeline: numeric helpers, the canvas placement, the
// presented picture (through the headless backend's OSMesa context) and the schedule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "assets/assets.h"
#include "fx/particles.h"
#include "fx/texts.h"
#include "gfx/gl.h"
#include "gfx/gl_base.h"
#include "gfx/numeric.h"
#include "platform/headless/headless.h"
#include "player/player.h"
#include "show/show.h"
#include "show/timeline.h"

// ---- numeric ----------------------------------------------------------------------

TEST(Numeric, GeneratorFirstValues) {
    rand_seed = 0x13579BDF;
    EXPECT_EQ(rand_next(), 0x58C3B7B2u);
    rand_seed = 0x13579BDF;
    EXPECT_FLOAT_EQ(rand_range(0.0f, 1.0f), 0.3467364f);
    // the state rounds to single precision before scaling, so the top of the range is reachable
    rand_seed = 0xB5A9AD65;  // its successor is 4294967168, the first state that rounds to 2^32
    EXPECT_EQ(rand_range(2.0f, 5.0f), 5.0f);
    EXPECT_EQ(rand_seed, 4294967168u);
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

static int destroyed_count;
// What the shell would connect: the end of the exit fade destroys the fixture's window.
static PlatformWindow* fade_window;
static bool show_restarted;
static void test_show_restarted() { show_restarted = true; }
static void test_show_finished() {
    if (fade_window) platform_window_destroy(fade_window);
}
static const TimelineShell test_shell = {test_show_restarted, test_show_finished};
static intptr_t test_handler(PlatformWindow*, uint32_t message, uintptr_t, intptr_t lparam) {
    if (message == msg_destroy) destroyed_count++;
    if (message == msg_size && gl_ready) view_resize(int32_t(lparam & 0xFFFF), int32_t((lparam >> 16) & 0xFFFF));
    return 0;
}

class GlFixture : public ::testing::Test {
protected:
    PlatformWindow* window = nullptr;
    void SetUp() override {
        headless_reset();
        destroyed_count = 0;
        ASSERT_TRUE(platform_class_register(platform_instance(), "test", test_handler));
        window = platform_window_create(platform_instance(), "test", "t", style_windowed, 0, 0, 640, 512);
        ASSERT_NE(window, nullptr);
        fade_window = window;
        timeline_connect(&test_shell);
        ASSERT_TRUE(show_setup(window));
        sync_queue_clear();
    }
    void TearDown() override {
        show_shutdown(window);
        fade_window = nullptr;
        headless_reset();
    }
    void resize(int w, int h) {
        PlatformRect r{0, 0, w, h};
        platform_window_topmost(window, &r, false);
    }
    std::vector<uint8_t> pixels() {
        int32_t w = 0, h = 0;
        platform_client_size(window, &w, &h);
        std::vector<uint8_t> p(size_t(w) * h * 4);
        EXPECT_TRUE(headless_read_pixels(window, p.data()));
        return p;
    }
};

TEST_F(GlFixture, InitStateAndZeroSizeView) {
    EXPECT_TRUE(gl_ready);
    EXPECT_EQ(view_width, 640);
    EXPECT_EQ(view_height, 512);
    EXPECT_EQ(canvas_texture.width, 320);
    EXPECT_NE(logo_texture.name, 0u);
    EXPECT_NE(splash_texture.name, 0u);
    view_resize(0, 0);
    EXPECT_EQ(view_width, 1);
    EXPECT_EQ(view_height, 1);
    show_shutdown(window);
    EXPECT_FALSE(gl_ready);
    EXPECT_EQ(logo_texture.name, 0u);
    EXPECT_EQ(canvas_texture.name, 0u);
}

// The canvas is scaled by 4, centred with black bars, and its top-left stays top-left.
TEST_F(GlFixture, PresentScalesAndCentres) {
    resize(1920, 1080);
    ASSERT_EQ(view_width, 1920);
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
    draw_sprite(&logo_texture, false, 0, 0, float(w), float(h), 0, 1, 1, 1, 1);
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

TEST_F(GlFixture, ZeroStepMovesNothing) {
    timeline.scene_time = timeline.splash_time = timeline.effect_time = 8.0f;
    timeline.logo_pulse = 0.3f;
    timeline.scroll_pulse = 0.2f;
    timeline.scroll_x = 100.0f;
    timeline_request_exit();
    timeline.exit_fade_time = 0.4f;
    TimelineState before = timeline;
    int swaps = headless_swap_count();
    timeline_frame(0.0f);
    EXPECT_EQ(headless_swap_count(), swaps + 1);
    EXPECT_EQ(std::memcmp(&before, &timeline, sizeof timeline), 0);
}

// The scroller starts in the first frame that begins at 7.1 s, at the right edge; it wraps at its length.
TEST_F(GlFixture, ScrollerEdgeAndWrap) {
    float just_before = std::nextafter(7.1f, 0.0f);
    timeline.scene_time = timeline.splash_time = timeline.effect_time = just_before;
    timeline_frame(0.05f);
    EXPECT_EQ(timeline.scroll_x, 320.0f);
    timeline.scene_time = 7.1f;
    timeline_frame(0.05f);
    EXPECT_FLOAT_EQ(timeline.scroll_x, 315.0f);
    float length = 16.0f * float(str_length(scroll_text));
    timeline.scroll_x = -length + 1.0f;
    timeline_frame(0.0f);
    EXPECT_EQ(timeline.scroll_x, -length + 1.0f);
    timeline_frame(0.02f);
    EXPECT_EQ(timeline.scroll_x, 320.0f);
}

// The fade lasts 0.8 s and its last presented frame is fully black at any frame rate:
// the window goes right after the first frame drawn at full fade.
static std::vector<uint8_t> last_presented;
static void keep_presented(PlatformWindow* w) {
    last_presented.assign(640 * 512 * 4, 0);
    headless_read_pixels(w, last_presented.data());
}

TEST_F(GlFixture, ExitFadeEndsOnABlackFrame) {
    for (float step : {1.0f / 16, 1.0f / 10, 1.0f / 30}) {
        if (!headless_window_alive(window)) {
            show_shutdown(window);
            SetUp();
        }
        HeadlessHooks hooks{keep_presented, nullptr};
        headless_hooks_set(&hooks);
        timeline.scene_time = timeline.splash_time = timeline.effect_time = 10.0f;
        timeline_request_exit();
        int frames = 0;
        while (destroyed_count == 0 && frames < 100) {
            timeline_frame(step);
            frames++;
            if (frames == 5) {
                double t = timeline.exit_fade_time;
                timeline_request_exit();  // a second request changes nothing
                EXPECT_EQ(timeline.exit_fade_time, t);
            }
        }
        // frames drawn at fade times 0, step, ... up to the first at 0.8 s or more
        EXPECT_EQ(frames, int(std::ceil(0.8 / double(step) - 1e-4)) + 1) << "step " << step;
        EXPECT_EQ(timeline.exit_state, exit_done);
        EXPECT_FALSE(headless_window_alive(window));
        int lit = 0;
        for (size_t i = 0; i < last_presented.size(); i += 4)
            lit += last_presented[i] | last_presented[i + 1] | last_presented[i + 2];
        EXPECT_EQ(lit, 0) << "the last presented frame at step " << step << " is black";
        timeline_request_exit();
        EXPECT_EQ(timeline.exit_state, exit_done);
    }
}

TEST_F(GlFixture, ScheduleEdges) {
    struct {
        float start, duration, time;
        bool zero;
    } cases[] = {
        {4.75f, 0.5f, 4.75f, true}, {4.75f, 0.5f, std::nextafter(4.75f, 5.0f), false},
        {5.2f, 0.7f, 5.2f, true},   {5.2f, 0.7f, 5.3f, false},
        {4.7f, 0.5f, 4.0f, true},
    };
    for (auto c : cases) {
        timeline.scene_time = c.time;
        float e = timeline_ease(c.start, c.duration);
        if (c.zero)
            EXPECT_EQ(e, 0.0f) << c.start << " at " << c.time;
        else
            EXPECT_GT(e, 0.0f) << c.start << " at " << c.time;
    }
    timeline.scene_time = 6.0f;
    EXPECT_EQ(timeline_ease(5.5f, 0.0f), 1.0f);
    EXPECT_EQ(timeline_ease(5.5f, 0.25f), 1.0f);
    EXPECT_NEAR(timeline_ease(5.5f, 1.0f), 0.5f, 1e-6);
}

// ---- sync pulses (no GL needed) ------------------------------------------------------

TEST(Timeline, SyncValues) {
    struct Case {
        std::vector<uint8_t> queued;
        float logo_before, scroll_before, dt, logo_after, scroll_after;
    } cases[] = {
        {{1}, 0, 0, 0.1f, 0.7f, 0},
        {{2}, 0, 0, 0.1f, 0, 0.9f},
        {{0, 3, 255, 8}, 0.5f, 0.05f, 0.1f, 0.4f, 0},  // other values are dropped; decay stops at 0
        {{3, 2, 1, 7}, 0.3f, 0.3f, 0.1f, 0.7f, 0.9f},  // a new pulse comes after this frame's decay
        {{}, 0, 0, 0.1f, 0, 0},
    };
    for (const Case& c : cases) {
        timeline_reset();
        sync_queue_clear();
        for (uint8_t v : c.queued) sync_queue_push(v);
        timeline.logo_pulse = c.logo_before;
        timeline.scroll_pulse = c.scroll_before;
        timeline_sync_update(c.dt);
        EXPECT_FLOAT_EQ(timeline.logo_pulse, c.logo_after);
        EXPECT_FLOAT_EQ(timeline.scroll_pulse, c.scroll_after);
        uint8_t left = 0;
        EXPECT_FALSE(sync_queue_take(&left)) << "every queued value is taken in one frame";
    }
}

// A week of frame steps at 60 and 1000 Hz, jittered by up to 10 % the way a measured
// frame clock is: the scene, splash, effect and exit-fade clocks stay within 1 ms of
// the exact sum at 1 h, 12 h and 7 days, and the scroller's passes and the page cycle
// keep their periods to the frame. The exact sum counts in units of 2^-34 s, in which
// every step used here is a whole number.
TEST(Timeline, ClocksKeepPaceForAWeek) {
    const ParticleSet saved_sets[4] = {page_sets[0], page_sets[1], page_sets[2], page_sets[3]};
    for (ParticleSet& set : page_sets) set = ParticleSet{0, textpage_bands, nullptr};  // the page timing only
    const double scroll_pass = (320.0 + 16.0 * double(str_length(scroll_text))) / 100.0;
    for (const int rate : {60, 1000}) {
        timeline_connect(nullptr);
        timeline_reset();
        particles_cycle_reset();
        timeline.exit_state = exit_fading;  // its clock runs while fading
        const double unit = std::ldexp(1.0, -34), units_per_second = std::ldexp(1.0, 34);
        int64_t exact = 0;
        uint32_t seed = 12345;
        const double base = 0.9 / rate, jitter = 0.2 / rate / 16777216.0;  // 0.9 to 1.1 frames
        double first_wrap = -1, last_wrap = 0, first_page = -1, last_page = 0;
        int wraps = 0, pages = 0, page = page_cycle.current_page;
        const double checkpoints[] = {3600, 43200, 7 * 86400};
        for (double checkpoint : checkpoints) {
            while (double(exact) * unit < checkpoint) {
                seed = seed * 1664525u + 1013904223u;
                const float dt = float(base + jitter * double(seed >> 8));
                const double scroll_before = timeline.scroll_x;
                timeline_advance(dt);
                exact += int64_t(double(dt) * units_per_second);
                const double now = double(exact) * unit;
                if (timeline.scroll_x > scroll_before) {
                    if (first_wrap < 0) first_wrap = now;
                    last_wrap = now;
                    wraps++;
                }
                if (page_cycle.current_page != page) {
                    page = page_cycle.current_page;
                    if (first_page < 0) first_page = now;
                    last_page = now;
                    pages++;
                }
            }
            const double sum = double(exact) * unit;
            EXPECT_NEAR(timeline.scene_time, sum, 1e-3) << rate << " Hz at " << checkpoint << " s";
            EXPECT_NEAR(timeline.splash_time, sum, 1e-3) << rate << " Hz at " << checkpoint << " s";
            EXPECT_NEAR(timeline.effect_time, sum, 1e-3) << rate << " Hz at " << checkpoint << " s";
            EXPECT_NEAR(timeline.exit_fade_time, sum, 1e-3) << rate << " Hz at " << checkpoint << " s";
        }
        // a pass ends in the first frame past its length; a page drops up to one frame at
        // each of its three state changes
        const double frame = 1.1 / rate, pass = (last_wrap - first_wrap) / (wraps - 1);
        const double page_period = (last_page - first_page) / (pages - 1);
        EXPECT_GT(wraps, 8000) << rate << " Hz";
        EXPECT_GE(pass, scroll_pass - 1e-4) << rate << " Hz";
        EXPECT_LE(pass, scroll_pass + frame) << rate << " Hz";
        EXPECT_GT(pages, 35000) << rate << " Hz";
        EXPECT_GE(page_period, 17.08 - 1e-4) << rate << " Hz";
        EXPECT_LE(page_period, 17.08 + 3 * frame) << rate << " Hz";
    }
    for (int i = 0; i < 4; i++) page_sets[i] = saved_sets[i];
    timeline_reset();
}

TEST(Timeline, ResetAndExitRequest) {
    timeline_connect(&test_shell);
    show_restarted = false;
    timeline.scroll_x = 5;
    timeline.exit_state = exit_done;
    timeline_reset();
    EXPECT_TRUE(show_restarted) << "the shell hears of the reset";
    EXPECT_EQ(timeline.scroll_x, 320.0f);
    EXPECT_EQ(timeline.exit_state, exit_none);
    timeline.exit_fade_time = 0.5f;
    timeline_request_exit();
    EXPECT_EQ(timeline.exit_state, exit_fading);
    EXPECT_EQ(timeline.exit_fade_time, 0.0f);
}
