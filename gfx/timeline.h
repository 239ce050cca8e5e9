// The scene timeline: which effects a frame draws, in which order, its clocks,
// the sync pulses and the exit fade. Main thread only.
#pragma once
#include <cstdint>

struct PlatformWindow;

enum ExitState : int32_t { exit_none = 0, exit_fading = 1, exit_done = 2 };

struct TimelineState {
    float splash_time;
    float scene_time;
    float effect_time;
    float exit_fade_time;
    float logo_pulse;
    float scroll_pulse;
    float scroll_x;
    ExitState exit_state;
};
extern TimelineState timeline;

// Program-wide values of the shell that the timeline reads and resets.
extern bool music_started;
extern PlatformWindow* app_window;

void timeline_frame(float dt);
void timeline_reset();
float timeline_ease(float start, float duration);
void timeline_sync_update(float dt);
void timeline_request_exit();
