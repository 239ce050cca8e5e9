// The scene timeline: its clocks, the schedule's edges, the scroller's offset, the
// exit fade and the sync pulses, on the show set up in the headless OSMesa context.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "assets/assets.h"
#include "fx/backdrop_internal.h"
#include "fx/pattern_view_internal.h"
#include "fx/text_pages_internal.h"
#include "fx/texts.h"
#include "gfx/gfx_internal.h"
#include "gfx/gl.h"
#include "gfx/gl_base.h"
#include "platform/headless/headless.h"
#include "player/player.h"
#include "show/show.h"
#include "show/timeline_internal.h"

static int destroyed_count;
// What the shell would connect: the end of the exit fade destroys the fixture's window.
static PlatformWindow* fade_window;
static bool show_restarted;
static void test_show_restarted() { show_restarted = true; }
static void test_show_finished() {
    if (fade_window) platform_window_destroy(fade_window);
}
static const TimelineShell test_shell = {test_show_restarted, test_show_finished, nullptr};
static bool test_handler(const PlatformEvent* event) {
    if (event->kind == event_destroy) destroyed_count++;
    return true;
}

class ShowFixture : public ::testing::Test {
protected:
    PlatformWindow* window = nullptr;
    void SetUp() override {
        headless_reset();
        destroyed_count = 0;
        headless_handler_set(test_handler);
        window = platform_window_create("test", "t", 640, 512);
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
};

// show_reset puts the timeline and every effect's running state back to the start.
TEST(Show, ResetRestartsTimelineAndEffects) {
    timeline.scroll_x = 5.0f;
    timeline.scene_time = 40.0f;
    text_pages.page_cycle.state = 2;
    text_pages.page_cycle.current_page = 3;
    pattern_view.started = true;
    backdrop.wipe.direction_counter = 3;
    show_reset();
    EXPECT_EQ(timeline.scroll_x, 320.0f);
    EXPECT_EQ(timeline.scene_time, 0.0f);
    EXPECT_EQ(text_pages.page_cycle.state, 0);
    EXPECT_EQ(text_pages.page_cycle.current_page, 0);
    EXPECT_EQ(text_pages.page_cycle.next_page, 1);
    EXPECT_FALSE(pattern_view.started);
    EXPECT_EQ(backdrop.wipe.direction_counter, 0);
}

TEST_F(ShowFixture, ZeroStepMovesNothing) {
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
TEST_F(ShowFixture, ScrollerEdgeAndWrap) {
    float just_before = std::nextafter(7.1f, 0.0f);
    timeline.scene_time = timeline.splash_time = timeline.effect_time = just_before;
    timeline_frame(0.05f);
    EXPECT_EQ(timeline.scroll_x, 320.0f);
    timeline.scene_time = 7.1f;
    timeline_frame(0.05f);
    EXPECT_FLOAT_EQ(timeline.scroll_x, 315.0f);
    float length = 16.0f * float(str_length(texts.scroll));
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

TEST_F(ShowFixture, ExitFadeEndsOnABlackFrame) {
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

// The logo is centred on the canvas whatever its width, so that one of the widest a
// picture may have (136 pixels) is drawn whole at the top of its pulse (1.1 times twice its
// size), and ours stays where it was (from x 48 to 272 at rest).
TEST_F(ShowFixture, TheLogoIsCentredAndWholeAtEveryWidth) {
    const Texture shipped = gl_base.logo_texture;
    for (int width : {112, 136, 61}) {
        SCOPED_TRACE(width);
        std::vector<uint8_t> magenta(size_t(width) * 27 * 4, 255);
        for (size_t i = 1; i < magenta.size(); i += 4) magenta[i] = 0;
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, 27, 0, GL_RGBA, GL_UNSIGNED_BYTE, magenta.data());
        gl_base.logo_texture = Texture{name, width, 27};
        for (float pulse : {0.0f, 0.7f}) {
            timeline.scene_time = timeline.splash_time = timeline.effect_time = 10.0f;
            timeline.logo_pulse = pulse;
            sync_queue_clear();
            timeline_frame(0.0f);
            std::vector<uint8_t> px(640 * 512 * 4, 0);
            ASSERT_TRUE(headless_read_pixels(window, px.data()));
            // the logo's middle row (canvas y 75, twice that in the 640 x 512 window)
            int first = -1, last = -1;
            for (int x = 0; x < 640; ++x) {
                const uint8_t* p = &px[(size_t(150) * 640 + size_t(x)) * 4];
                if (p[0] != 255 || p[1] != 0 || p[2] != 255) continue;
                if (first < 0) first = x;
                last = x;
            }
            const float half = 2.0f * float(width) * (pulse > 0 ? 1.1f : 1.0f);  // in window pixels
            EXPECT_NEAR(first, 320.0f - half, 1.0f) << "pulse " << pulse;
            EXPECT_NEAR(last + 1, 320.0f + half, 1.0f) << "pulse " << pulse;
            EXPECT_GT(first, 0) << "pulse " << pulse << ": cut off at the left";
            EXPECT_LT(last, 639) << "pulse " << pulse << ": cut off at the right";
        }
        glDeleteTextures(1, &name);
    }
    gl_base.logo_texture = shipped;
}

TEST_F(ShowFixture, ScheduleEdges) {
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
        EXPECT_FALSE(sync_queue_take(&left, sync_played_all)) << "every queued value is taken in one frame";
    }
}

// A week of frame steps at 60 and 1000 Hz, jittered by up to 10 % the way a measured
// frame clock is: the scene, splash, effect and exit-fade clocks stay within 1 ms of
// the exact sum at 1 h, 12 h and 7 days, and the scroller's passes and the page cycle
// keep their periods to the frame. The exact sum counts in units of 2^-34 s, in which
// every step used here is a whole number.
TEST(Timeline, ClocksKeepPaceForAWeek) {
    const ParticleSet saved_sets[4] = {text_pages.page_sets[0], text_pages.page_sets[1], text_pages.page_sets[2],
                                       text_pages.page_sets[3]};
    for (ParticleSet& set : text_pages.page_sets)
        set = ParticleSet{0, textpage_bands, nullptr};  // the page timing only
    const double scroll_pass = (320.0 + 16.0 * double(str_length(texts.scroll))) / 100.0;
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
        int wraps = 0, pages = 0, page = text_pages.page_cycle.current_page;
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
                if (text_pages.page_cycle.current_page != page) {
                    page = text_pages.page_cycle.current_page;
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
    for (int i = 0; i < 4; i++) text_pages.page_sets[i] = saved_sets[i];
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

// The web page's still: the splash title exactly where its bands come to rest, the line
// centred below it in the text pages' white, nothing else; the GL context and the
// textures made for it are released.
TEST(Show, StillIsTheTitleAtRestAndALine) {
    uint8_t* splash = nullptr;
    uint8_t* font = nullptr;
    int32_t sw = 0, sh = 0, fw = 0, fh = 0;
    ASSERT_TRUE(image_decode("splash.png", &splash, &sw, &sh));
    ASSERT_TRUE(image_decode("font.png", &font, &fw, &fh));
    const int x0 = (320 - sw) / 2, y0 = (256 - sh) / 2, line_top = y0 + sh + 16;
    for (const char* line : {"click to start", "press a key or click to watch again"}) {
        SCOPED_TRACE(line);
        headless_reset();
        HeadlessHooks hooks{keep_presented, nullptr};
        headless_hooks_set(&hooks);
        PlatformWindow* window = platform_window_create("test", "t", 640, 512);
        ASSERT_NE(window, nullptr);
        last_presented.clear();
        ASSERT_TRUE(show_still(window, line));
        EXPECT_FALSE(gl_context_exists());
        ASSERT_EQ(last_presented.size(), size_t(640) * 512 * 4);
        auto pixel = [&](int cx, int cy) {
            return last_presented.data() + (size_t(cy) * 2 * 640 + size_t(cx) * 2) * 4;
        };
        int title_off = 0, line_left = 320, line_right = -1, stray = 0;
        for (int cy = 0; cy < 256; cy++)
            for (int cx = 0; cx < 320; cx++) {
                const uint8_t* p = pixel(cx, cy);
                bool lit = p[0] | p[1] | p[2];
                if (cy >= y0 && cy < y0 + sh && cx >= x0 && cx < x0 + sw) {
                    const uint8_t* want = splash + (size_t(cy - y0) * size_t(sw) + size_t(cx - x0)) * 4;
                    bool opaque = want[3] > 127;
                    if ((opaque && (p[0] != want[0] || p[1] != want[1] || p[2] != want[2])) || (!opaque && lit))
                        title_off++;
                } else if (cy >= line_top && cy < line_top + 8) {
                    if (lit && cx < line_left) line_left = cx;
                    if (lit && cx > line_right) line_right = cx;
                } else if (lit) {
                    stray++;
                }
            }
        EXPECT_EQ(title_off, 0) << "pixels of the title not as the picture has them";
        EXPECT_EQ(stray, 0) << "pixels lit outside the title and the line";
        // the glyphs span the measured width (the shadow may reach two columns further)
        const int width = textpage_line_width(font, fw, line);
        EXPECT_GE(line_right - line_left + 1, width);
        EXPECT_LE(line_right - line_left + 1, width + 2);
        EXPECT_NEAR((line_left + line_right) / 2.0, 160.0, 2.0) << "centred";
        platform_window_destroy(window);
    }
    mem_free(font);
    mem_free(splash);
    headless_reset();
}
