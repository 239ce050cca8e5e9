// The process entry of the web build: what the page's script calls. The page owns the
// loop (its animation frames), so the program runs in its callbacks: start on the
// viewer's click or key, one pass per animation frame after the waiting events, finish
// when the show has faded out (the page then shows its restart still, and the next click
// or key starts again). Two test modes: the show stepped at 1/60 s up to a time, and the
// sound stream alone.
#include "platform/nearest_frame.h"
#include "platform/web/web.h"

namespace {

enum WebMode : int32_t { mode_show = 0, mode_stepped = 1, mode_sound = 2 };

struct WebMain {
    bool running;
    bool stepped_drawn;  // the stepped mode drew a frame
    double stepped_previous;
};
WebMain web_main;

}  // namespace

// Called by the page once, before the first start: where to copy the content it loaded.
WEB_EXPORT(content) uint8_t* web_content(uint32_t size) { return app_content_supply(size); }

// Called by the page with the canvas's size; true when the show (or the sound) runs.
WEB_EXPORT(start) int32_t web_start(int32_t width, int32_t height, int32_t mode) {
    if (web_main.running) return 1;
    web_setup(width, height, mode == mode_stepped ? app_show_time : nullptr);
    if (mode == mode_sound) return app_sound_start() ? 1 : 0;
    web_main.stepped_drawn = false;
    if (app_start() != app_started) return 0;
    web_main.running = true;
    return 1;
}

// The page's stills, drawn by the show on the canvas: before the first start and after
// each end; 0 when it cannot draw one (the page then says the line itself).
WEB_EXPORT(still) int32_t web_still(int32_t width, int32_t height, int32_t restart) {
    if (web_main.running) return 0;
    web_setup(width, height, nullptr);
    return app_still(restart ? "press a key or click to watch again" : "click to start") ? 1 : 0;
}

// One animation frame; 0 once the show has ended (its exit code is then settled).
WEB_EXPORT(frame) int32_t web_frame() {
    if (!web_main.running) return 0;
    web_events_pump();
    if (app_frame()) return 1;
    app_finish();
    web_main.running = false;
    return 0;
}

// The stepped mode: up to 60 frames toward show time `at`; 1 when the frame nearest to
// it (the later one on a tie) is the last one drawn, as kdx_capture picks its frames.
WEB_EXPORT(step) int32_t web_step(double at) {
    for (int i = 0; i < 60 && web_main.running; i++) {
        double time = app_show_time();  // the time the next frame draws
        if (time >= at) {
            if (web_main.stepped_drawn && nearest_frame_is_earlier(web_main.stepped_previous, at, time)) return 1;
            web_frame();
            return 1;
        }
        web_frame();
        web_main.stepped_drawn = true;
        web_main.stepped_previous = time;
    }
    return web_main.running ? 0 : 1;
}

// The page's keys come with their keyCode: Alt held, or the Alt key itself, is a key with Alt.
WEB_EXPORT(key) void web_key(uint32_t code, uint32_t, int32_t down, int32_t alt, int32_t) {
    constexpr uint32_t key_alt = 0x12;
    web_post(PlatformEvent{event_key, down != 0, alt != 0 || code == key_alt, code, 0, 0, nullptr});
}

WEB_EXPORT(button) void web_button(int32_t button, int32_t down, int32_t x, int32_t y) {
    if (button < int32_t(button_left) || button > int32_t(button_middle)) return;
    web_post(PlatformEvent{event_button, down != 0, false, uint32_t(button), x, y, nullptr});
}

WEB_EXPORT(move) void web_move(int32_t x, int32_t y) {
    web_post(PlatformEvent{event_move, false, false, 0, x, y, nullptr});
}

WEB_EXPORT(wheel) void web_wheel(int32_t steps_x, int32_t steps_y) {
    web_post(PlatformEvent{event_wheel, false, false, 0, steps_x, steps_y, nullptr});
}

WEB_EXPORT(resize) void web_page_resize(int32_t width, int32_t height) { web_resize(width, height); }

// The page lost its WebGL context: the window is asked to close (the next frame ends the
// show at once); once the browser gives the context back, the page says so.
WEB_EXPORT(close) void web_close() { web_post(PlatformEvent{event_close, false, false, 0, 0, 0, nullptr}); }
WEB_EXPORT(restored) void web_restored() { web_context_restored(); }
