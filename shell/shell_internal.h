// Inside the shell: the frame clock, the event handler's display modes, shared by app.cpp
// and window.cpp and seen by the shell's tests. Main thread only (app_event also runs
// re-entrantly from window calls).
#pragma once
#include <cstdint>

#include "shell/shell.h"

struct FrameClock {
    int64_t frequency;  // counter ticks per second, read once at start-up
    int64_t last;       // reading at the end of the previous pass that measured or skipped
};

// The shell's one record.
struct ShellState {
    bool app_running;        // cleared by the window's destruction
    bool music_started;      // set when the music starts; the show's reset clears it
    bool fullscreen_active;  // the borderless mode over the whole monitor
    FrameClock frame_clock;
    PlatformWindow* app_window;  // the show's window, which the end of the exit fade destroys
    // the loop's own state between passes
    PlatformWindow* loop_window;
    int32_t loop_code;
    uint32_t runs;  // starts of the show in this process: each gets its own sky (the web page restarts)
};
extern ShellState shell;

constexpr const char app_class_name[] = "KDXReplayWindow";
constexpr const char app_title[] = "kdx_intro";
constexpr int32_t app_client_width = 640;
constexpr int32_t app_client_height = 512;

// One pass of the frame clock: the clamped step since the last reading (0 to 0.1 s).
float frame_clock_step(int64_t now);

// The exit the viewer asks for: the picture's fade (the timeline's) and the sound's with it.
void app_request_exit();

// The two display modes; the backend does the switch (platform_fullscreen).
bool fullscreen_enter(PlatformWindow* window);
void fullscreen_leave(PlatformWindow* window);
