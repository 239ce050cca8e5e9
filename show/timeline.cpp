// The scene timeline: the schedule of one frame, its clocks, the sync pulses and
// the exit fade. Main thread only; the sync queue is its one link to the audio thread.
#include "show/timeline_internal.h"

#include "assets/assets.h"
#include "fx/backdrop.h"
#include "fx/particles.h"
#include "fx/pattern_view.h"
#include "fx/schedule.h"
#include "fx/scopes.h"
#include "fx/scroller.h"
#include "fx/splash.h"
#include "fx/starfield.h"
#include "fx/texts.h"
#include "gfx/gl.h"
#include "gfx/gl_base.h"
#include "gfx/numeric.h"
#include "player/player.h"

TimelineState timeline = {0, 0, 0, 0, 0, 0, double(canvas_width), exit_none, {nullptr, nullptr, nullptr}, 0.0f};

const TimelineState* timeline_state() { return &timeline; }

void timeline_connect(const TimelineShell* shell) {
    timeline.shell = shell ? *shell : TimelineShell{nullptr, nullptr, nullptr};
}

float timeline_ease(float start, float duration) {
    const float now = float(timeline.scene_time);
    if (!(now > start)) return 0.0f;
    if (duration <= 0.0f) return 1.0f;
    float q = (now - start) / duration;
    return ease_in_out_sine(clamp01(q));
}

// Called by timeline_frame; takes every value the player queued whose frame the device
// has played, so a pulse shows with its beat rather than when its tick was mixed.
void timeline_sync_update(float dt) {
    if (timeline.logo_pulse > 0.0f) {
        timeline.logo_pulse -= dt;
        if (timeline.logo_pulse < 0.0f) timeline.logo_pulse = 0.0f;
    }
    if (timeline.scroll_pulse > 0.0f) {
        timeline.scroll_pulse -= dt;
        if (timeline.scroll_pulse < 0.0f) timeline.scroll_pulse = 0.0f;
    }
    const int64_t played = timeline.shell.frames_played ? timeline.shell.frames_played() : sync_played_all;
    uint8_t value = 0;
    while (sync_queue_take(&value, played)) {
        if (value == 1)
            timeline.logo_pulse = schedule_logo_pulse;
        else if (value == 2)
            timeline.scroll_pulse = schedule_scroll_pulse;
    }
}

static void timeline_draw_logo() {
    const Texture* logo = gl_logo_texture();
    float w = float(logo->width), h = float(logo->height);
    float p = clamp01(timeline.logo_pulse / schedule_logo_pulse);
    float s = 1.0f + (1.1f - 1.0f) * p * p;
    float g = timeline_ease(schedule_logo_start, schedule_logo_ease);
    float m = -2.0f * h;
    float top = math_floor(m + (48.0f - m) * g);
    // centred on the canvas whatever its width (48 + W for the 112-pixel logo): a logo of
    // up to 136 pixels stays whole at the top of its pulse (2 x 136 x 1.1 = 299 of 320)
    draw_sprite(logo, true, 0.5f * float(canvas_width), top + h, 2.0f * w * s, 2.0f * h * s, 0.0f, 1, 1, 1, 1);
}

// Called by the main loop once per drawn frame with the clamped step.
void timeline_frame(float dt) {
    const float scene = float(timeline.scene_time), effect = float(timeline.effect_time);
    bool splash_on = float(timeline.splash_time) < schedule_splash_end;
    bool pages_on = scene >= schedule_pages_start;
    bool scroller_on = scene >= schedule_scroller_start;
    bool logo_on = scene >= schedule_logo_start;
    float pattern_alpha = timeline_ease(schedule_pattern_start, schedule_pattern_ease);
    float e = timeline_ease(schedule_scopes_start, schedule_scopes_ease);
    float f = timeline_ease(schedule_fade_in_start, schedule_fade_in_ease);

    canvas_begin();
    timeline_sync_update(dt);
    starfield_advance(dt);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    backdrop_draw(effect);
    starfield_draw();
    pattern_view_draw(pattern_alpha);
    if (scroller_on) scroller_draw(float(timeline.scroll_x), timeline.scroll_pulse, effect);
    if (pages_on) particles_draw();
    if (logo_on) timeline_draw_logo();
    scopes_draw(32.0f * e - 32.0f, float(canvas_height) - 32.0f * e);
    if (1.0f - f > 0.0f) fill_rect(0, 0, float(canvas_width), float(canvas_height), 0, 0, 0, 0, 1.0f - f);
    if (splash_on) splash_draw(float(timeline.splash_time));
    // the fade's last frame is the first one drawn fully black; the window goes after it
    bool faded_out = false;
    if (timeline.exit_state == exit_fading) {
        float q = clamp01(float(timeline.exit_fade_time) / schedule_exit_fade);
        if (q > 0.0f) fill_rect(0, 0, float(canvas_width), float(canvas_height), 0, 0, 0, 0, q);
        faded_out = q >= 1.0f;
    }
    canvas_present();
    gl_swap();

    timeline_advance(dt);
    if (faded_out) timeline_finish_exit();
}

void timeline_advance(float dt) {
    // the scroller runs from the frame that began at its start
    bool scroller_on = float(timeline.scene_time) >= schedule_scroller_start;
    timeline.splash_time += double(dt);
    timeline.scene_time += double(dt);
    timeline.effect_time += double(dt);
    if (scroller_on) {
        timeline.scroll_x -= double(dt * 100.0f);
        if (timeline.scroll_x + double(timeline.scroll_span) <= 0.0) timeline.scroll_x = double(canvas_width);
    }
    particles_update(dt, float(timeline.scene_time));
    if (timeline.exit_state == exit_fading) timeline.exit_fade_time += double(dt);
}

void timeline_finish_exit() {
    if (timeline.exit_state != exit_fading) return;
    timeline.exit_state = exit_done;
    if (timeline.shell.finished) timeline.shell.finished();
}

// Called by the shell's app_event on Escape or the right button.
void timeline_request_exit() {
    if (timeline.exit_state != exit_none) return;
    timeline.exit_fade_time = 0.0f;
    timeline.exit_state = exit_fading;
}

// Called by show_reset at the end of the show's set-up.
void timeline_reset() {
    timeline.splash_time = 0.0f;
    timeline.scene_time = 0.0f;
    timeline.effect_time = 0.0f;
    timeline.exit_fade_time = 0.0f;
    timeline.logo_pulse = 0.0f;
    timeline.scroll_pulse = 0.0f;
    timeline.scroll_x = double(canvas_width);
    timeline.exit_state = exit_none;
    timeline.scroll_span = 16.0f * float(str_length(texts.scroll));
    if (timeline.shell.restarted) timeline.shell.restarted();
}
