// The shell through the show's message set on the headless backend: the window
// procedure and the display modes, the frame clock, the music start and app_main's
// start-up, failure and exit paths.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "assets/assets.h"
#include "gfx/gl_base.h"
#include "platform/headless/headless.h"
#include "player/player.h"
#include "shell/shell_internal.h"
#include "show/show.h"
#include "show/timeline.h"

namespace {

intptr_t send(PlatformWindow* w, uint32_t message, uintptr_t wparam = 0, intptr_t lparam = 0) {
    return window_proc(w, message, wparam, lparam);
}
constexpr intptr_t alt_return = key_alt_flag | 1;
constexpr intptr_t alt_return_repeat = key_alt_flag | (intptr_t(1) << 30) | 1;

bool next_message(PlatformMessage* m) { return platform_message_take(m); }

// A hidden 640 x 512 window of the show's class, centred on a 1920 x 1080 screen.
class WindowFixture : public ::testing::Test {
protected:
    PlatformWindow* window = nullptr;
    void SetUp() override {
        headless_reset();
        headless_screen_set(1920, 1080);
        timeline_reset();
        fullscreen_active = false;
        app_running = true;
        ASSERT_TRUE(platform_class_register(platform_instance(), app_class_name, window_proc));
        window =
            platform_window_create(platform_instance(), app_class_name, app_title, style_windowed, 640, 284, 640, 512);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override { headless_reset(); }
    PlatformRect rect() {
        PlatformRect r{};
        headless_window_rect(window, &r);
        return r;
    }
};

TEST_F(WindowFixture, EscapeAndRightButtonStartTheFadeOnce) {
    for (uint32_t message : {msg_key_down, msg_right_button_down}) {
        timeline_reset();
        uintptr_t wparam = message == msg_key_down ? uintptr_t(key_escape) : uintptr_t(0);
        EXPECT_EQ(send(window, message, wparam), 0);
        EXPECT_EQ(timeline.exit_state, exit_fading);
        timeline.exit_fade_time = 0.5f;
        send(window, message, wparam);  // swallowed: the fade does not restart
        EXPECT_EQ(timeline.exit_fade_time, 0.5f);
    }
    timeline_reset();
    for (uint32_t message : {msg_left_button_down, msg_middle_button_down, msg_right_button_up, msg_mouse_wheel})
        send(window, message);
    send(window, msg_key_down, 'A');
    send(window, msg_key_up, key_escape);
    EXPECT_EQ(timeline.exit_state, exit_none);
}

TEST_F(WindowFixture, InputIsSwallowedDuringTheFadeButCloseStillCloses) {
    ASSERT_TRUE(fullscreen_enter(window));
    timeline_request_exit();
    send(window, msg_sys_key_down, key_return, alt_return);
    EXPECT_TRUE(fullscreen_active) << "Alt+Enter is swallowed";
    send(window, msg_sys_key_down, key_f4, key_alt_flag);
    PlatformMessage m;
    EXPECT_FALSE(next_message(&m)) << "Alt+F4 is swallowed";
    EXPECT_EQ(send(window, msg_close), 0);
    EXPECT_FALSE(headless_window_alive(window));
    EXPECT_FALSE(app_running);
    EXPECT_EQ(headless_quit_code(), 0);
}

TEST_F(WindowFixture, AltF4OutsideTheFadeRequestsAClose) {
    send(window, msg_sys_key_down, key_f4, key_alt_flag);
    PlatformMessage m;
    ASSERT_TRUE(next_message(&m));
    EXPECT_EQ(m.message, msg_close);
    platform_message_dispatch(&m);
    EXPECT_FALSE(headless_window_alive(window));
    EXPECT_EQ(timeline.exit_state, exit_none) << "no fade";
    ASSERT_TRUE(next_message(&m));
    EXPECT_EQ(m.message, msg_quit);
    EXPECT_EQ(m.wparam, 0u);
}

TEST_F(WindowFixture, AltEnterTogglesOnEveryRepeat) {
    PlatformRect windowed = rect();
    ASSERT_TRUE(fullscreen_enter(window));
    EXPECT_TRUE(headless_window_topmost(window));
    EXPECT_EQ(rect().right, 1920);
    EXPECT_EQ(platform_style_get(window, false), style_popup) << "hidden: no WS_VISIBLE";
    EXPECT_TRUE(fullscreen_enter(window)) << "already in full screen";
    bool expect_fullscreen = true;
    for (intptr_t lparam : {alt_return, alt_return_repeat, alt_return_repeat, alt_return_repeat}) {
        EXPECT_EQ(send(window, msg_sys_key_down, key_return, lparam), 0);
        expect_fullscreen = !expect_fullscreen;
        EXPECT_EQ(fullscreen_active, expect_fullscreen);
        PlatformRect r = rect();
        if (expect_fullscreen) {
            EXPECT_EQ(r.right - r.left, 1920);
        } else {
            EXPECT_EQ(r.left, windowed.left);
            EXPECT_EQ(r.top, windowed.top);
            EXPECT_EQ(r.right - r.left, 640);
            EXPECT_EQ(platform_style_get(window, false) & ~style_visible, style_windowed);
        }
    }
    send(window, msg_sys_key_down, key_return, 1);  // Return without Alt
    send(window, msg_key_down, key_return, 0);
    EXPECT_EQ(fullscreen_active, expect_fullscreen);
}

TEST_F(WindowFixture, FullscreenFailsWithoutMonitorAndChangesNothing) {
    HeadlessFailures f{};
    f.monitor = true;
    headless_failures_set(&f);
    EXPECT_FALSE(fullscreen_enter(window));
    EXPECT_FALSE(fullscreen_active);
    EXPECT_EQ(platform_style_get(window, false), style_windowed);
    send(window, msg_sys_key_down, key_return, alt_return);  // ignored failure
    EXPECT_FALSE(fullscreen_active);
}

TEST_F(WindowFixture, DestroyLeavesFullscreenFirst) {
    PlatformRect windowed = rect();
    ASSERT_TRUE(fullscreen_enter(window));
    platform_window_destroy(window);
    EXPECT_FALSE(fullscreen_active);
    EXPECT_FALSE(headless_window_topmost(window));
    PlatformRect r = rect();
    EXPECT_EQ(r.left, windowed.left);
    EXPECT_EQ(r.right - r.left, 640);
    EXPECT_FALSE(app_running);
    EXPECT_EQ(headless_quit_code(), 0);
}

TEST_F(WindowFixture, CursorSizeAndBackground) {
    EXPECT_EQ(send(window, msg_set_cursor), 1);
    EXPECT_TRUE(headless_cursor_hidden());
    EXPECT_EQ(send(window, msg_erase_background), 0);
    // before a GL context exists a size changes nothing
    view_width = 640;
    send(window, msg_size, 0, (700 << 16) | 900);
    EXPECT_EQ(view_width, 640);
    ASSERT_TRUE(show_setup(window));
    send(window, msg_size, 0, (700 << 16) | 900);
    EXPECT_EQ(view_width, 900);
    EXPECT_EQ(view_height, 700);
    send(window, msg_size, 0, 0);  // minimised
    EXPECT_EQ(view_width, 1);
    EXPECT_EQ(view_height, 1);
    show_shutdown(window);
}

// ---- frame clock ----------------------------------------------------------------------

TEST(FrameClock, StepIsClamped) {
    frame_clock.frequency = 1000000;
    frame_clock.last = 5000000;
    struct {
        int64_t advance;
        float dt;
    } steps[] = {
        {16667, 0.016667f}, {0, 0.0f}, {-300, 0.0f}, {100000, 0.1f}, {7000000, 0.1f}, {99999, 0.099999f},
    };
    for (auto s : steps) {
        int64_t now = frame_clock.last + s.advance;
        EXPECT_EQ(frame_clock_step(now), s.dt) << s.advance;
        EXPECT_EQ(frame_clock.last, now);
    }
}

// ---- app_main on the headless backend ---------------------------------------------------------

struct ShowRun {
    std::vector<float> frame_times;  // scene_time at the start of each presented frame
    std::vector<bool> frame_visible;
    int music_frame = -1;  // index of the first frame drawn with the device open
    std::function<void(int frame)> on_frame;
    int64_t step = 16667;
    int sleeps = 0;
    std::function<void()> on_sleep;
};
ShowRun* run;

void run_on_swap(PlatformWindow* w) {
    int frame = int(run->frame_times.size());
    run->frame_times.push_back(timeline.scene_time);
    run->frame_visible.push_back(platform_window_visible(w));
    if (run->music_frame < 0 && headless_audio_is_open()) run->music_frame = frame;
    if (run->on_frame) run->on_frame(frame);
    headless_counter_advance(run->step);
}

void run_on_sleep() {
    run->sleeps++;
    if (run->on_sleep) run->on_sleep();
}

class AppFixture : public ::testing::Test {
protected:
    ShowRun r;
    void SetUp() override {
        headless_reset();
        fullscreen_active = false;
        run = &r;
        HeadlessHooks hooks{run_on_swap, run_on_sleep};
        headless_hooks_set(&hooks);
    }
    void TearDown() override {
        show_shutdown(nullptr);  // what a failure path left, which the process end would take
        headless_reset();
        run = nullptr;
    }
    // Presses Escape at the given frame; the fade then ends the show.
    void escape_at(int frame) {
        auto previous = r.on_frame;
        r.on_frame = [this, frame, previous](int f) {
            if (previous) previous(f);
            if (f == frame) headless_post(headless_window(), msg_key_down, key_escape, 0);
        };
    }
};

TEST_F(AppFixture, StartsFullscreenDrawsFirstFrameHiddenAndEndsWithEscape) {
    headless_screen_set(1920, 1080);
    int32_t drawn_width = 0, icon_width = 0, icon_height = 0;
    r.on_frame = [&](int f) {
        if (f == 5) drawn_width = view_width;
        if (f == 0) headless_window_icon(headless_window(), &icon_width, &icon_height);
    };
    escape_at(30);
    EXPECT_EQ(app_main(platform_instance(), show_default), 0);
    ASSERT_GE(r.frame_times.size(), 3u);
    EXPECT_FALSE(r.frame_visible[0]) << "the first frame is drawn before the window is shown";
    EXPECT_TRUE(r.frame_visible[1]);
    EXPECT_EQ(r.frame_times[0], 0.0f);
    EXPECT_EQ(r.frame_times[1], 0.0f) << "the first frame's step is 0";
    EXPECT_GT(r.frame_times[2], 0.0f);
    EXPECT_EQ(drawn_width, 1920) << "full screen over the monitor";
    uint8_t* logo = nullptr;
    int32_t logo_width = 0, logo_height = 0;
    ASSERT_TRUE(image_decode("kdx.png", &logo, &logo_width, &logo_height));
    mem_free(logo);
    EXPECT_EQ(icon_width, logo_width) << "the logo is the window's icon from the start";
    EXPECT_EQ(icon_height, logo_height);
    EXPECT_EQ(view_width, 640) << "destruction left full screen";
    // the fade runs 0.8 s of frames after the Escape frame
    size_t frames_after_escape = r.frame_times.size() - 31;
    EXPECT_NEAR(double(frames_after_escape) * 0.016667, 0.8, 0.02);
    EXPECT_FALSE(gl_ready);
    EXPECT_EQ(song_handle, nullptr) << "the song is unloaded";
    EXPECT_FALSE(headless_audio_is_open());
}

TEST_F(AppFixture, MusicStartsOnTheFirstFrameFromFourSeconds) {
    r.step = 100000;  // 0.1 s
    escape_at(60);
    EXPECT_EQ(app_main(platform_instance(), show_default), 0);
    ASSERT_GT(r.music_frame, 0);
    EXPECT_GE(r.frame_times[size_t(r.music_frame)], 4.0f);
    EXPECT_LT(r.frame_times[size_t(r.music_frame - 1)], 4.0f);
    EXPECT_LT(r.frame_times[size_t(r.music_frame)], 4.1f);
}

TEST_F(AppFixture, StallsZeroStepsAndTheMinimisedPause) {
    bool minimised = false;
    r.on_frame = [&](int f) {
        if (f == 10) headless_counter_advance(5000000);  // a 5 s stall before frame 11
        if (f == 20) r.step = 0;                         // frame 21 measures nothing
        if (f == 21) r.step = 16667;
        if (f == 30) {
            headless_minimise(headless_window(), true);
            minimised = true;
        }
        if (f == 40) headless_post(headless_window(), msg_key_down, key_escape, 0);
    };
    r.on_sleep = [&] {
        headless_counter_advance(1000);  // each idle pass lasts 1 ms
        if (minimised && r.sleeps == 2000) {
            headless_minimise(headless_window(), false);
            minimised = false;
        }
    };
    EXPECT_EQ(app_main(platform_instance(), show_default), 0);
    ASSERT_GT(r.frame_times.size(), 33u);
    EXPECT_FLOAT_EQ(r.frame_times[12] - r.frame_times[11], 0.1f) << "a stall advances exactly 0.1 s";
    EXPECT_EQ(r.frame_times[22], r.frame_times[21]) << "a zero step moves nothing";
    EXPECT_EQ(r.sleeps, 2000) << "no frame is drawn while minimised";
    // after restoring, the step is the last idle pass (1 ms), not the 2 s spent minimised
    EXPECT_NEAR(r.frame_times[32] - r.frame_times[31], 0.001f, 1e-5);
}

TEST_F(AppFixture, MinimisedDuringTheFadeEndsTheShow) {
    escape_at(30);
    r.on_frame = [&, previous = r.on_frame](int f) {
        previous(f);
        if (f == 33) headless_minimise(headless_window(), true);
    };
    r.on_sleep = [&] {
        headless_counter_advance(1000);
        if (r.sleeps == 5000) headless_minimise(headless_window(), false);  // a fade waiting for this is the fault
    };
    EXPECT_EQ(app_main(platform_instance(), show_default), 0);
    EXPECT_EQ(r.frame_times.size(), 34u) << "no frame after the minimise";
    EXPECT_LT(r.sleeps, 10) << "the show waited, minimised, for the window to come back";
    EXPECT_EQ(timeline.exit_state, exit_done);
    EXPECT_FALSE(gl_ready);
}

TEST_F(AppFixture, NoSoundDeviceEndsWithOneAtTheMusicStart) {
    HeadlessFailures f{};
    f.audio = true;
    headless_failures_set(&f);
    r.step = 50000;
    PlatformWindow* window = nullptr;
    r.on_frame = [&](int) { window = headless_window(); };
    EXPECT_EQ(app_main(platform_instance(), show_default), 1);
    EXPECT_GE(timeline.scene_time, 4.0f);
    EXPECT_LT(timeline.scene_time, 4.1f);
    EXPECT_FALSE(headless_window_alive(window));
    EXPECT_EQ(song_handle, nullptr);
}

TEST_F(AppFixture, CloseRequestEndsWithoutTheFade) {
    r.on_frame = [&](int f) {
        if (f == 20) headless_post(headless_window(), msg_close, 0, 0);
    };
    EXPECT_EQ(app_main(platform_instance(), show_default), 0);
    EXPECT_EQ(r.frame_times.size(), 21u);
    EXPECT_EQ(timeline.exit_state, exit_none);
}

TEST_F(AppFixture, StartUpFailures) {
    struct Case {
        const char* name;
        HeadlessFailures failures;
        bool window_made;
    } cases[] = {
        {"class registration", {.class_register = true}, false},
        {"window creation", {.window_create = true}, false},
        {"monitor", {.monitor = true}, true},
        {"counter", {.counter = true}, true},
        {"GL device", {.gl_device = true}, true},
        {"GL context", {.gl_context = true}, true},
    };
    for (const Case& c : cases) {
        headless_reset();
        fullscreen_active = false;
        r = ShowRun{};
        HeadlessHooks hooks{run_on_swap, run_on_sleep};
        headless_hooks_set(&hooks);
        headless_failures_set(&c.failures);
        EXPECT_EQ(app_main(platform_instance(), show_default), 1) << c.name;
        show_shutdown(nullptr);
        EXPECT_TRUE(r.frame_times.empty()) << c.name;
        EXPECT_EQ(song_handle, nullptr) << c.name;
        if (c.window_made) {
            EXPECT_EQ(headless_window(), nullptr) << c.name << ": the window is destroyed";
            EXPECT_EQ(headless_quit_code(), 0) << c.name;
        }
    }
}

}  // namespace
