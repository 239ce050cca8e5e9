// Controls of the headless backend: no display, no sound card. Tests and
// kdx_capture drive the show through these: a counter they set, events they post or
// send, a screen of a size they choose, GL rendered off-screen by OSMesa, and a sound
// device they pump. Main thread only.
#pragma once
#include "platform/platform.h"

// The entry: the loop over the program's callbacks (headless_main.cpp), as a desktop
// backend runs it; events go to app_event. Returns the exit code.
int32_t headless_run();

struct HeadlessHooks {
    void (*on_swap)(PlatformWindow* window);  // after each platform_gl_swap
    void (*on_sleep)();                       // instead of each 1 ms sleep
};

// Start state: no window, no event handler, counter 0 at 1,000,000 per second, screen
// 640 x 512, no hooks, nothing failing, no events waiting, device closed.
void headless_reset();
void headless_hooks_set(const HeadlessHooks* hooks);

// Who gets the window's events: app_event under headless_run, a test's own otherwise;
// none drops them. True from it means taken; otherwise the default processing runs
// (Alt+F4 queues a close, as a desktop does).
using HeadlessHandler = bool (*)(const PlatformEvent* event);
void headless_handler_set(HeadlessHandler handler);

void headless_counter_set(int64_t ticks);
void headless_counter_advance(int64_t ticks);
int64_t headless_counter_value();
void headless_frequency_set(int64_t ticks_per_second);

// The monitor and the work area (the work area is the screen less nothing).
void headless_screen_set(int32_t width, int32_t height);

// Failures on demand, one for each start-up step that can fail.
struct HeadlessFailures {
    bool window_create = false;
    bool monitor = false;
    bool counter = false;
    bool gl_device = false;
    bool gl_context = false;
    bool audio = false;
};
void headless_failures_set(const HeadlessFailures* failures);

// Queues an event, as if the user had done something; headless_events_pump (once per
// pass of headless_run) delivers what waits, dropping events of windows destroyed since.
void headless_post(const PlatformEvent& event);
void headless_events_pump();
int32_t headless_events_waiting();
// Delivers an event at once, the default processing included; what the handler said.
bool headless_send(const PlatformEvent& event);
// Minimises or restores the window; delivers event_size (0 x 0 when minimising).
void headless_minimise(PlatformWindow* window, bool minimised);
// Gives the window another client size, as a user dragging it would; delivers event_size.
void headless_resize(PlatformWindow* window, int32_t width, int32_t height);
PlatformWindow* headless_window();  // the most recently created live window, or null
bool headless_window_alive(PlatformWindow* window);
bool headless_window_visible(PlatformWindow* window);
// These two also answer for a destroyed window, with its state at destruction.
struct HeadlessRect {
    int32_t left, top, right, bottom;
};
bool headless_window_topmost(PlatformWindow* window);
bool headless_window_rect(PlatformWindow* window, HeadlessRect* rect);
bool headless_window_icon(PlatformWindow* window, int32_t* width, int32_t* height);  // false before one is set
int32_t headless_swap_count();

// Reads the window's pixels after the last frame, RGBA top row first
// (client width x height x 4 bytes). False without a current context.
bool headless_read_pixels(PlatformWindow* window, uint8_t* rgba);
// An OpenGL entry point of the OSMesa context by name (OpenGL 2 and later ones included),
// or null; for the tests of the web backend's GL layer.
void* headless_gl_proc(const char* name);

// The sound device: true while open. Pump calls the fill function once with
// 1024 frames into out (2048 samples) and returns false when the device is closed.
// The device plays what it is pumped (platform_audio_frames_played counts every pumped
// frame) unless told to hold the last few buffers, as a real device's queue does;
// each open restarts the count; headless_reset drops the hold.
bool headless_audio_is_open();
uint32_t headless_audio_rate();
bool headless_audio_pump(int16_t* out);
void headless_audio_hold(int32_t buffers);
