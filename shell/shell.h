// The process: start-up and shutdown, the message and frame loop with its frame
// clock, the window procedure and the two display modes. Called by the platform's
// entry point (main, WinMain) and by window dispatch; main thread only.
#pragma once
#include <cstdint>

#include "platform/platform.h"

struct FrameClock {
    int64_t frequency;  // counter ticks per second, read once at start-up
    int64_t last;       // reading at the end of the previous pass that measured or skipped
};

struct SavedWindowState {
    uint32_t style;
    uint32_t ex_style;
    PlatformPlacement placement;
};

extern bool app_running;
extern bool music_started;          // set when the music starts; the show's reset clears it
extern PlatformWindow* app_window;  // the show's window; the end of the exit fade destroys it
extern FrameClock frame_clock;
extern bool fullscreen_active;
extern SavedWindowState saved_window_state;

constexpr const char app_class_name[] = "KDXReplayWindow";
constexpr const char app_title[] = "kdx_intro";
constexpr int32_t app_client_width = 640;
constexpr int32_t app_client_height = 512;

// Start-up, the loop and shutdown; 0 after a normal end, 1 after any failure.
int32_t app_main(PlatformInstance* instance, int32_t show_command);

// One pass of the frame clock: the clamped step since the last reading (0 to 0.1 s).
float frame_clock_step(int64_t now);

// The window's message handler (dispatch, and re-entrantly from window calls).
intptr_t window_proc(PlatformWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
bool fullscreen_enter(PlatformWindow* window);
void fullscreen_leave(PlatformWindow* window);
