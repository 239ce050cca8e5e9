// Controls of the headless backend: no display, no sound card. Tests and
// kdx_capture drive the show through these: a counter they set, a message queue
// they post into, a screen of a size they choose, GL rendered off-screen by OSMesa,
// and a sound device they pump. Main thread only.
#pragma once
#include "platform/platform.h"

struct HeadlessHooks {
    void (*on_swap)(PlatformWindow* window);  // after each platform_gl_swap
    void (*on_sleep)();                       // instead of each 1 ms sleep
};

// Start state: nothing registered, no window, counter 0 at 1,000,000 per second,
// screen 640 x 512, no hooks, nothing failing, queue empty, device closed.
void headless_reset();
void headless_hooks_set(const HeadlessHooks* hooks);

void headless_counter_set(int64_t ticks);
void headless_counter_advance(int64_t ticks);
int64_t headless_counter_value();
void headless_frequency_set(int64_t ticks_per_second);

// The monitor and the work area (the work area is the screen less nothing).
void headless_screen_set(int32_t width, int32_t height);

// Failures on demand, for the start-up failure paths.
struct HeadlessFailures {
    bool class_register = false;
    bool window_create = false;
    bool monitor = false;
    bool counter = false;
    bool gl_device = false;
    bool gl_context = false;
    bool audio = false;
};
void headless_failures_set(const HeadlessFailures* failures);

// Queues a message for platform_message_take, as if the user had pressed something.
void headless_post(PlatformWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Minimises or restores the window; delivers msg_size (0 x 0 when minimising).
void headless_minimise(PlatformWindow* window, bool minimised);
PlatformWindow* headless_window();  // the most recently created live window, or null
bool headless_window_alive(PlatformWindow* window);
// These two also answer for a destroyed window, with its state at destruction.
bool headless_window_topmost(PlatformWindow* window);
bool headless_window_rect(PlatformWindow* window, PlatformRect* rect);
bool headless_window_icon(PlatformWindow* window, int32_t* width, int32_t* height);  // false before one is set
bool headless_cursor_hidden();                                                       // a msg_set_cursor answer hid it
int32_t headless_swap_count();
int32_t headless_quit_code();  // -1 until a quit was posted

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
