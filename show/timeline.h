// The scene timeline: which effects a frame draws, in which order, its clocks,
// the sync pulses and the exit fade. Called by the shell (and show_reset) on the
// main thread only.
#pragma once
#include <cstdint>

enum ExitState : int32_t { exit_none = 0, exit_fading = 1, exit_done = 2 };

// What the shell gives the timeline: restarted runs at the end of timeline_reset (the
// music start is due again), finished after the exit fade's first fully black frame
// is presented (the window goes).
// Either may be null; the timeline keeps a copy.
// frames_played counts the stream frames the sound device has played: a sync value
// is taken once the device has played the frame its tick begins at. When null, every
// value is taken as soon as it is queued.
struct TimelineShell {
    void (*restarted)();
    void (*finished)();
    int64_t (*frames_played)();
};

// The running clocks and the scroller's position are sums of frame steps kept in
// double, which holds their pace for weeks at 1000 frames a second (a float sum slows
// down within hours and then stops); the effects still get them as float.
struct TimelineState {
    double splash_time;
    double scene_time;
    double effect_time;
    double exit_fade_time;
    float logo_pulse;
    float scroll_pulse;
    double scroll_x;
    ExitState exit_state;
    TimelineShell shell;  // the copy timeline_connect keeps
    float scroll_span;    // the scroll text's width in pixels, measured by timeline_reset
};

// The timeline as it stands, read-only: the shell's music start and input handling,
// kdx_capture's frame times and soak.
const TimelineState* timeline_state();

void timeline_connect(const TimelineShell* shell);

void timeline_frame(float dt);
// The second half of timeline_frame, after the frame is presented: every clock, the
// scroller and the page cycle move on by dt.
void timeline_advance(float dt);
void timeline_reset();
float timeline_ease(float start, float duration);
void timeline_sync_update(float dt);
void timeline_request_exit();
// Ends a running exit fade as its completion does (the shell's finished runs). Called by
// timeline_frame when the fade is complete, and by the shell while its window is minimised:
// nobody can see the fade then, and only drawn frames advance it.
void timeline_finish_exit();
