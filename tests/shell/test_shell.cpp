// The shell through the contract's events on the headless backend: what the show does
// with each event and the display modes, the frame clock, the music start and the
// program's start-up, failure and exit paths (headless_run, the loop every backend runs).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "assets/stream_builder.h"
#include "gfx/gfx_internal.h"
#include "gfx/gl_base.h"
#include "platform/headless/headless.h"
#include "player/player.h"
#include "shell/shell_internal.h"
#include "show/show.h"
#include "show/timeline_internal.h"

namespace {

// Drives the shell with hand-made platform events and checks its state, the simulated window and
// the exit code. One group of tests owns a window and sends events straight to the handler; the
// other runs the whole program, where a swap hook records each frame, calls the test's callback
// and then moves the simulated counter. Those callbacks are the way a test acts in mid-run: they
// post events, minimise the window or change the step. The shell, timeline and GL state are
// globals shared by all tests, so set-up has to put back what an earlier test may have changed.
PlatformEvent key(uint32_t code, bool down = true, bool alt = false) {
    return PlatformEvent{event_key, down, alt, code, 0, 0, nullptr};
}
PlatformEvent button(uint32_t which, bool down = true) {
    return PlatformEvent{event_button, down, false, which, 0, 0, nullptr};
}
const PlatformEvent close_request = {event_close, false, false, 0, 0, 0, nullptr};
PlatformEvent size(int32_t width, int32_t height) {
    return PlatformEvent{event_size, false, false, 0, width, height, nullptr};
}

// A hidden 640 x 512 window of the show, centred on a 1920 x 1080 screen, its events going
// to app_event.
class WindowFixture : public ::testing::Test {
protected:
    PlatformWindow* window = nullptr;
    // The order counts: the reset comes first because it would undo the later settings, and the
    // screen size is set before the window is created because the centring is worked out from it.
    void SetUp() override {
        headless_reset();
        headless_screen_set(1920, 1080);
        headless_handler_set(app_event);
        timeline_reset();
        shell.fullscreen_active = false;
        shell.app_running = true;
        window = platform_window_create(app_class_name, app_title, app_client_width, app_client_height);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override { headless_reset(); }
    // Delivered as the backend delivers it (the default processing included): what the show said.
    bool send(PlatformEvent event) {
        // The event is a by-value copy, so filling in the window here leaves shared constants such
        // as close_request unchanged.
        event.window = window;
        return headless_send(event);
    }
    HeadlessRect rect() {
        HeadlessRect r{};
        headless_window_rect(window, &r);
        return r;
    }
};

TEST_F(WindowFixture, CreatedHiddenAndCentredInTheWorkArea) {
    HeadlessRect r = rect();
    // Centring gives (1920 - 640) / 2 = 640 for the left edge and (1080 - 512) / 2 = 284 for the
    // top.
    EXPECT_EQ(r.left, 640);
    EXPECT_EQ(r.top, 284);
    EXPECT_EQ(r.right - r.left, 640);
    EXPECT_EQ(r.bottom - r.top, 512);
    EXPECT_FALSE(headless_window_visible(window));
}

TEST_F(WindowFixture, EscapeAndRightButtonStartTheFadeOnce) {
    // Each press gets a freshly reset timeline, so the right button is shown to start the fade by
    // itself and not to inherit the one Escape started.
    for (const PlatformEvent& press : {key(key_escape), button(button_right)}) {
        timeline_reset();
        EXPECT_TRUE(send(press));
        EXPECT_EQ(timeline.exit_state, exit_fading);
        // A marker value: starting a fade sets this clock to 0, so finding 0.5 after the second
        // press proves that the running fade was left alone.
        timeline.exit_fade_time = 0.5f;
        EXPECT_TRUE(send(press)) << "swallowed";
        EXPECT_EQ(timeline.exit_fade_time, 0.5f) << "the fade does not restart";
    }
    timeline_reset();
    // Near misses of the two exit inputs: other buttons, the release instead of the press, and
    // Escape with Alt held. One timeline serves them all, so the single check after the loop
    // covers every one.
    for (const PlatformEvent& other :
         {button(button_left), button(button_middle), button(button_right, false), key('A'), key(key_escape, false),
          key(key_escape, true, true), PlatformEvent{event_wheel, false, false, 0, 0, 1, nullptr}})
        EXPECT_FALSE(send(other)) << "left to the default processing";
    EXPECT_EQ(timeline.exit_state, exit_none);
}

TEST_F(WindowFixture, InputIsSwallowedDuringTheFadeButCloseStillCloses) {
    // Full screen is entered first so that a wrongly handled Alt+Enter would show, by switching
    // the flag back to false.
    ASSERT_TRUE(fullscreen_enter(window));
    timeline_request_exit();
    send(key(key_return, true, true));
    EXPECT_TRUE(shell.fullscreen_active) << "Alt+Enter is swallowed";
    // The true result keeps the event from the default processing, which would otherwise queue a
    // close request; hence the empty queue.
    EXPECT_TRUE(send(key(key_f4, true, true)));
    EXPECT_EQ(headless_events_waiting(), 0) << "Alt+F4 is swallowed";
    EXPECT_TRUE(send(close_request));
    EXPECT_FALSE(headless_window_alive(window));
    EXPECT_FALSE(shell.app_running);
}

TEST_F(WindowFixture, AltF4OutsideTheFadeRequestsAClose) {
    // Closing takes two steps here: the unhandled key makes the default processing queue a close
    // request, and the window is destroyed only when the pump delivers it.
    EXPECT_FALSE(send(key(key_f4, true, true)));
    EXPECT_EQ(headless_events_waiting(), 1) << "the default processing asks for a close";
    headless_events_pump();
    EXPECT_FALSE(headless_window_alive(window));
    EXPECT_EQ(timeline.exit_state, exit_none) << "no fade";
    EXPECT_FALSE(shell.app_running);
}

TEST_F(WindowFixture, AltEnterTogglesOnEveryRepeat) {
    HeadlessRect windowed = rect();
    ASSERT_TRUE(fullscreen_enter(window));
    EXPECT_TRUE(headless_window_topmost(window));
    EXPECT_EQ(rect().right, 1920);
    EXPECT_FALSE(headless_window_visible(window)) << "a hidden window stays hidden";
    // A second entry succeeds without changing anything. It must not save the full-screen
    // rectangle as the one to return to, or the comparison with the windowed position after the
    // first press below would fail.
    EXPECT_TRUE(fullscreen_enter(window)) << "already in full screen";
    bool expect_fullscreen = true;
    // Starting in full screen, the four presses give windowed, full, windowed, full, so both
    // directions are checked twice and the loop ends in full screen.
    for (int press = 0; press < 4; press++) {  // a held key repeats its press
        EXPECT_TRUE(send(key(key_return, true, true)));
        expect_fullscreen = !expect_fullscreen;
        EXPECT_EQ(shell.fullscreen_active, expect_fullscreen);
        EXPECT_EQ(headless_window_topmost(window), expect_fullscreen);
        HeadlessRect r = rect();
        if (expect_fullscreen) {
            EXPECT_EQ(r.right - r.left, 1920);
        } else {
            EXPECT_EQ(r.left, windowed.left);
            EXPECT_EQ(r.top, windowed.top);
            EXPECT_EQ(r.right - r.left, 640);
        }
    }
    EXPECT_FALSE(send(key(key_return, false, true))) << "the release";
    EXPECT_FALSE(send(key(key_return)));  // Return without Alt
    EXPECT_EQ(shell.fullscreen_active, expect_fullscreen);
}

// With the monitor query failing, entry has to give up before it touches the flag, the topmost
// state or the rectangle, so the window stays usable as it was.
TEST_F(WindowFixture, FullscreenFailsWithoutMonitorAndChangesNothing) {
    HeadlessFailures f{};
    f.monitor = true;
    headless_failures_set(&f);
    EXPECT_FALSE(fullscreen_enter(window));
    EXPECT_FALSE(shell.fullscreen_active);
    EXPECT_FALSE(headless_window_topmost(window));
    send(key(key_return, true, true));  // ignored failure
    EXPECT_FALSE(shell.fullscreen_active);
    EXPECT_EQ(rect().right - rect().left, 640);
}

TEST_F(WindowFixture, DestroyLeavesFullscreenFirst) {
    HeadlessRect windowed = rect();
    ASSERT_TRUE(fullscreen_enter(window));
    platform_window_destroy(window);
    EXPECT_FALSE(shell.fullscreen_active);
    EXPECT_FALSE(headless_window_topmost(window));
    // The rectangle is read after the destruction, so this relies on the headless backend still
    // answering for a destroyed window.
    HeadlessRect r = rect();
    EXPECT_EQ(r.left, windowed.left);
    EXPECT_EQ(r.right - r.left, 640);
    EXPECT_FALSE(shell.app_running);
}

TEST_F(WindowFixture, SizesReachTheViewOnceGlExists) {
    // before a GL context exists a size changes nothing
    gl_base.view_width = 640;
    // The event counts as handled even without a GL context; only its effect on the view is left
    // out.
    EXPECT_TRUE(send(size(900, 700)));
    EXPECT_EQ(gl_base.view_width, 640);
    ASSERT_TRUE(show_setup(window));
    send(size(900, 700));
    EXPECT_EQ(gl_base.view_width, 900);
    EXPECT_EQ(gl_base.view_height, 700);
    // A zero size is raised to 1 x 1, so the view never gets a zero width or height from a
    // minimised window.
    send(size(0, 0));  // minimised
    EXPECT_EQ(gl_base.view_width, 1);
    EXPECT_EQ(gl_base.view_height, 1);
    // The show is shut down while its window still exists; the fixture's tear-down resets the
    // backend only afterwards.
    show_shutdown(window);
}

// ---- frame clock ----------------------------------------------------------------------

TEST(FrameClock, StepIsClamped) {
    // At 1000000 ticks a second an advance is in microseconds: 16667 gives 0.016667 s, a backward
    // -300 gives 0, and 7000000 (7 s) is cut to 0.1 s, while 99999 stays just below the limit.
    shell.frame_clock.frequency = 1000000;
    shell.frame_clock.last = 5000000;
    struct {
        int64_t advance;
        float dt;
    } steps[] = {
        {16667, 0.016667f}, {0, 0.0f}, {-300, 0.0f}, {100000, 0.1f}, {7000000, 0.1f}, {99999, 0.099999f},
    };
    for (auto s : steps) {
        int64_t now = shell.frame_clock.last + s.advance;
        EXPECT_EQ(frame_clock_step(now), s.dt) << s.advance;
        // The clock moves to the new reading even when the step was clamped or negative, so time
        // cut off is dropped and not paid back in later frames.
        EXPECT_EQ(shell.frame_clock.last, now);
    }
}

// ---- the program on the headless backend ---------------------------------------------------------

struct ShowRun {
    std::vector<float> frame_times;  // scene_time at the start of each presented frame
    std::vector<bool> frame_visible;
    int music_frame = -1;  // index of the first frame drawn with the device open
    std::function<void(int frame)> on_frame;
    // Counter ticks added after each frame. A tick is a microsecond here, so the default is about
    // one frame at 60 Hz.
    int64_t step = 16667;
    int sleeps = 0;
    std::function<void()> on_sleep;
};
// The hooks are plain functions with no argument for a context, so they reach the current test's
// record through this pointer. The fixture sets it before a run and clears it afterwards.
ShowRun* run;

// The frame is recorded before the callback runs, and the counter moves last. A callback that
// changes the step at frame n therefore already sets the time that frame n + 1 measures.
void run_on_swap(PlatformWindow* w) {
    int frame = int(run->frame_times.size());
    run->frame_times.push_back(timeline.scene_time);
    run->frame_visible.push_back(headless_window_visible(w));
    if (run->music_frame < 0 && headless_audio_is_open()) run->music_frame = frame;
    if (run->on_frame) run->on_frame(frame);
    headless_counter_advance(run->step);
}

void run_on_sleep() {
    // Counted before the callback, so a callback that compares the count with 2000 acts during the
    // 2000th idle pass.
    run->sleeps++;
    if (run->on_sleep) run->on_sleep();
}

class AppFixture : public ::testing::Test {
protected:
    ShowRun r;
    void SetUp() override {
        headless_reset();
        shell.fullscreen_active = false;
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
        // Wraps the callback present at this moment, so it has to be called after the test sets
        // its own. A later assignment replaces the Escape too, unless it captures and calls the
        // old callback.
        auto previous = r.on_frame;
        r.on_frame = [this, frame, previous](int f) {
            if (previous) previous(f);
            if (f == frame) headless_post(PlatformEvent{event_key, true, false, key_escape, 0, 0, headless_window()});
        };
    }
};

TEST_F(AppFixture, StartsFullscreenDrawsFirstFrameHiddenAndEndsWithEscape) {
    headless_screen_set(1920, 1080);
    int32_t drawn_width = 0, icon_width = 0, icon_height = 0;
    r.on_frame = [&](int f) {
        // Sampled in mid-run because closing the window leaves full screen and sets the view back
        // to 640 before the run returns.
        if (f == 5) drawn_width = gl_base.view_width;
        if (f == 0) headless_window_icon(headless_window(), &icon_width, &icon_height);
    };
    escape_at(30);
    EXPECT_EQ(headless_run(), 0);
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
    EXPECT_EQ(gl_base.view_width, 640) << "destruction left full screen";
    // the fade runs 0.8 s of frames after the Escape frame
    size_t frames_after_escape = r.frame_times.size() - 31;
    // Frames 0 to 30 are the 31 taken off. At 0.016667 s a frame the tolerance accepts 47 to 49
    // frames, which leaves room for the extra frame drawn at full fade.
    EXPECT_NEAR(double(frames_after_escape) * 0.016667, 0.8, 0.02);
    EXPECT_FALSE(gl_base.gl_ready);
    EXPECT_EQ(player_song(), nullptr) << "the song is unloaded";
    EXPECT_FALSE(headless_audio_is_open());
}

TEST_F(AppFixture, MusicStartsOnTheFirstFrameFromFourSeconds) {
    // This equals the largest step the frame clock lets through, so nothing is cut off. Frames 0
    // and 1 both start at 0, which puts 4 s at about frame 41, well before the Escape at frame 60.
    r.step = 100000;  // 0.1 s
    escape_at(60);
    EXPECT_EQ(headless_run(), 0);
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
        if (f == 40) headless_post(PlatformEvent{event_key, true, false, key_escape, 0, 0, headless_window()});
    };
    r.on_sleep = [&] {
        headless_counter_advance(1000);  // each idle pass lasts 1 ms
        if (minimised && r.sleeps == 2000) {
            headless_minimise(headless_window(), false);
            minimised = false;
        }
    };
    EXPECT_EQ(headless_run(), 0);
    ASSERT_GT(r.frame_times.size(), 33u);
    // A frame's time is recorded before its own step is added, so the step measured by frame 11
    // shows up as the difference between frames 12 and 11. The checks on frames 21 and 31 read the
    // same way.
    EXPECT_FLOAT_EQ(r.frame_times[12] - r.frame_times[11], 0.1f) << "a stall advances exactly 0.1 s";
    EXPECT_EQ(r.frame_times[22], r.frame_times[21]) << "a zero step moves nothing";
    EXPECT_EQ(r.sleeps, 2000) << "no frame is drawn while minimised";
    // after restoring, the step is the last idle pass (1 ms), not the 2 s spent minimised
    EXPECT_NEAR(r.frame_times[32] - r.frame_times[31], 0.001f, 1e-5);
}

TEST_F(AppFixture, MinimisedDuringTheFadeEndsTheShow) {
    escape_at(30);
    // Captures the callback escape_at installed and calls it first; otherwise this assignment
    // would lose the Escape at frame 30.
    r.on_frame = [&, previous = r.on_frame](int f) {
        previous(f);
        if (f == 33) headless_minimise(headless_window(), true);
    };
    r.on_sleep = [&] {
        headless_counter_advance(1000);
        // Restoring the window after 5000 passes lets a run that does wait come to an end, so the
        // test fails on its checks and does not hang.
        if (r.sleeps == 5000) headless_minimise(headless_window(), false);  // a fade waiting for this is the fault
    };
    EXPECT_EQ(headless_run(), 0);
    EXPECT_EQ(r.frame_times.size(), 34u) << "no frame after the minimise";
    // Ten passes of 1 ms are far less than what remains of the 0.8 s fade, so the low count shows
    // that the fade was ended early and not run out in idle passes.
    EXPECT_LT(r.sleeps, 10) << "the show waited, minimised, for the window to come back";
    EXPECT_EQ(timeline.exit_state, exit_done);
    EXPECT_FALSE(gl_base.gl_ready);
}

TEST_F(AppFixture, NoSoundDeviceEndsWithOneAtTheMusicStart) {
    HeadlessFailures f{};
    f.audio = true;
    headless_failures_set(&f);
    r.step = 50000;
    PlatformWindow* window = nullptr;
    // Keeps the handle from the last frame, since the window has to be examined after the run has
    // destroyed it.
    r.on_frame = [&](int) { window = headless_window(); };
    EXPECT_EQ(headless_run(), 1);
    EXPECT_GE(timeline.scene_time, 4.0f);
    EXPECT_LT(timeline.scene_time, 4.1f);
    EXPECT_FALSE(headless_window_alive(window));
    EXPECT_EQ(player_song(), nullptr);
}

TEST_F(AppFixture, CloseRequestEndsWithoutTheFade) {
    r.on_frame = [&](int f) {
        if (f == 20) headless_post(PlatformEvent{event_close, false, false, 0, 0, 0, headless_window()});
    };
    EXPECT_EQ(headless_run(), 0);
    // The request posted in frame 20 is handled before another frame is drawn, which leaves frames
    // 0 to 20.
    EXPECT_EQ(r.frame_times.size(), 21u);
    EXPECT_EQ(timeline.exit_state, exit_none);
}

TEST_F(AppFixture, StartUpFailures) {
    struct Case {
        const char* name;
        HeadlessFailures failures;
        // False when the start fails before there is a window, in which case the check for its
        // destruction is skipped.
        bool window_made;
    } cases[] = {
        {"window creation", {.window_create = true}, false},
        {"monitor", {.monitor = true}, true},
        {"counter", {.counter = true}, true},
        {"GL device", {.gl_device = true}, true},
        {"GL context", {.gl_context = true}, true},
    };
    for (const Case& c : cases) {
        headless_reset();
        shell.fullscreen_active = false;
        // Assigning a fresh record keeps the object's address, so the pointer the hooks use stays
        // valid. The fixture's set-up runs once per test, so each case repeats it by hand.
        r = ShowRun{};
        HeadlessHooks hooks{run_on_swap, run_on_sleep};
        headless_hooks_set(&hooks);
        headless_failures_set(&c.failures);
        EXPECT_EQ(headless_run(), 1) << c.name;
        show_shutdown(nullptr);
        EXPECT_TRUE(r.frame_times.empty()) << c.name;
        EXPECT_EQ(player_song(), nullptr) << c.name;
        if (c.window_made) {
            EXPECT_EQ(headless_window(), nullptr) << c.name << ": the window is destroyed";
        }
    }
}

// The built-in block with its texts entry replaced by a stream of these bytes (literals).
std::vector<uint8_t> block_with_texts(const std::vector<uint8_t>& texts) {
    const Bundle* own = content_bundle();
    // Header and rows are reserved up front and the streams appended after them, so the block's
    // size before each append is the offset of the next stream.
    std::vector<uint8_t> block(bundle_header_size + own->count * bundle_row_size, 0);
    std::memcpy(block.data(), own->data, 8);
    for (uint32_t i = 0; i < own->count; ++i) {
        AssetEntry e;
        bundle_entry(own, i, &e);
        std::vector<uint8_t> stream(e.packed_data, e.packed_data + e.packed_size);
        uint32_t unpacked = e.unpacked_size;
        if (std::string(e.name) == "texts") {
            stream = StreamBuilder().literal(texts).end();
            unpacked = uint32_t(texts.size());
        }
        // This pointer goes into the vector's storage and is finished with before the insert
        // below, which may move that storage.
        uint8_t* row = block.data() + bundle_header_size + i * bundle_row_size;
        std::memcpy(row, own->data + bundle_header_size + i * bundle_row_size, 20);  // name and kind
        const uint32_t fields[3] = {uint32_t(block.size()), uint32_t(stream.size()), unpacked};
        // Offset, packed size and unpacked size go to bytes 20, 24 and 28 of the row, lowest byte
        // first: 0x1234 is stored as 34 12 00 00.
        for (int f = 0; f < 3; ++f)
            for (int b = 0; b < 4; ++b) row[20 + 4 * f + b] = uint8_t(fields[f] >> (8 * b));
        block.insert(block.end(), stream.begin(), stream.end());
    }
    for (int b = 0; b < 4; ++b) block[8 + b] = uint8_t(block.size() >> (8 * b));
    // Hashed last, once the rows, streams and total size are in place and while bytes 16 to 23 are
    // still zero. With a matching hash the block gets past the first lookup, so the start fails on
    // the texts themselves.
    const uint64_t h = bundle_hash(block.data(), uint32_t(block.size()));
    for (int b = 0; b < 8; ++b) block[16 + b] = uint8_t(h >> (8 * b));
    return block;
}

// A block the show cannot use, handed over as the web page hands its own: start-up ends
// with exit code 1 before a frame (before the window, when the first lookup fails).
TEST_F(AppFixture, ADamagedOrForeignContentBlockEndsTheStartWithOne) {
    const Bundle* own = content_bundle();
    ASSERT_NE(own, nullptr);
    // Copied before any block is supplied, so the damaged variants and the final good run do not
    // depend on the bundle pointer staying valid.
    const std::vector<uint8_t> good(own->data, own->data + own->size);
    std::vector<uint8_t> changed = good, cut = good;
    changed[good.size() / 2] ^= 0x40;
    cut.resize(good.size() - 1);
    // 2114 bytes with a single zero at the very end: the first 2112 hold no terminator at all,
    // while the text after them is properly ended. Only the missing line ends can be the reason
    // for refusal.
    std::vector<uint8_t> unterminated(4 * 12 * 44 + 2, 'A');
    unterminated.back() = 0;
    // The opposite case: exactly 2112 zeros, so every line is ended but no byte is left for a
    // scroll text.
    std::vector<uint8_t> no_scroll(4 * 12 * 44, 0);
    const struct {
        const char* what;
        std::vector<uint8_t> block;
        bool window_made;
    } cases[] = {
        {"a byte changed", changed, false},
        {"a byte cut off", cut, false},
        {"not a block", std::vector<uint8_t>(good.size(), 0x5A), false},
        {"texts whose lines have no zero", block_with_texts(unterminated), true},
        {"texts without a scroll text", block_with_texts(no_scroll), true},
    };
    // A failed assertion returns only from this lambda, not from the test.
    const auto supply = [](const std::vector<uint8_t>& block) {
        uint8_t* to = content_supply(uint32_t(block.size()));
        ASSERT_NE(to, nullptr);
        std::memcpy(to, block.data(), block.size());
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        headless_reset();
        shell.fullscreen_active = false;
        r = ShowRun{};
        HeadlessHooks hooks{run_on_swap, run_on_sleep};
        headless_hooks_set(&hooks);
        supply(c.block);
        EXPECT_EQ(headless_run(), 1);
        show_shutdown(nullptr);
        EXPECT_TRUE(r.frame_times.empty());
        EXPECT_EQ(player_song(), nullptr);
        if (c.window_made) {
            EXPECT_EQ(headless_window(), nullptr) << "the window is destroyed";
        }
    }
    // the good block handed over the same way runs the show
    headless_reset();
    r = ShowRun{};
    HeadlessHooks hooks{run_on_swap, run_on_sleep};
    headless_hooks_set(&hooks);
    supply(good);
    // Has to follow the fresh record above, which clears the callback. Exit code 0 here also shows
    // that the refused blocks left nothing behind that stops a later start.
    escape_at(10);
    EXPECT_EQ(headless_run(), 0);
}

}  // namespace
