// Start-up in its fixed order, one pass of the loop with the clamped frame clock, the
// music start four seconds into the show, and shutdown: the app_ callbacks each
// backend's entry point calls (platform/platform.h). Main thread only.
#include "assets/assets.h"
#include "fx/schedule.h"
#include "gfx/gl_base.h"
#include "gfx/numeric.h"
#include "player/player.h"
#include "shell/shell_internal.h"
#include "show/show.h"
#include "show/timeline.h"
#include "sound/stream.h"

constinit ShellState shell = {true, false, false, {0, 0}, nullptr, nullptr, 0, 0};

float frame_clock_step(int64_t now) {
    int64_t ticks = now - shell.frame_clock.last;
    shell.frame_clock.last = now;
    float dt = float(double(ticks) / double(shell.frame_clock.frequency));
    if (dt < 0.0f) dt = 0.0f;
    if (dt > 0.1f) dt = 0.1f;
    return dt;
}

// Connected to the timeline by app_start: the music start is due again after a reset,
// and the window goes when the exit fade ends.
static void app_show_restarted() { shell.music_started = false; }

static void app_show_finished() {
    if (shell.app_window) platform_window_destroy(shell.app_window);
}

// The window's icon is the logo picture; the show goes on without one when it does not decode.
static void app_icon_set(PlatformWindow* window) {
    uint8_t* logo = nullptr;
    int32_t width = 0, height = 0;
    if (!image_decode("kdx.png", &logo, &width, &height)) return;
    platform_window_icon(window, logo, width, height);
    mem_free(logo);
}

// Failure after the window exists: its destruction reaches app_event, then the song goes.
static int32_t app_fail_with_window(PlatformWindow* window) {
    platform_window_destroy(window);
    player_unload();
    return 1;
}

int32_t app_start() {
    shell.app_running = true;
    const TimelineShell connection = {app_show_restarted, app_show_finished, audio_frames_played};
    timeline_connect(&connection);
    uint8_t* song = nullptr;
    uint32_t song_size = 0;
    if (!asset_unpack("song.mod", &song, &song_size)) return 1;
    bool loaded = player_load(song, song_size);
    mem_free(song);
    if (!loaded) return 1;

    PlatformWindow* window = platform_window_create(app_class_name, app_title, app_client_width, app_client_height);
    if (!window) {
        player_unload();
        return 1;
    }
    shell.app_window = window;
    app_icon_set(window);

    if (!fullscreen_enter(window)) return app_fail_with_window(window);
    if (!platform_counter_frequency(&shell.frame_clock.frequency) || shell.frame_clock.frequency <= 0)
        return app_fail_with_window(window);
    if (!platform_counter(&shell.frame_clock.last)) return app_fail_with_window(window);
    rand_reseed(shell.runs++);
    if (!show_setup(window)) return app_fail_with_window(window);
    timeline_frame(0.0f);
    platform_window_show(window);
    shell.loop_window = window;
    shell.loop_code = 0;
    return app_started;
}

bool app_frame() {
    PlatformWindow* window = shell.loop_window;
    // Minimised, or larger than the driver can draw into: no frame. An exit fade
    // nobody can see ends at once, as it would have completed.
    int32_t client_width = 0, client_height = 0;
    const bool drawable = shell.app_running && gl_ready() && !platform_window_minimised(window) &&
                          platform_client_size(window, &client_width, &client_height) &&
                          gl_view_fits(client_width, client_height);
    if (shell.app_running && gl_ready() && !drawable) timeline_finish_exit();
    if (!drawable) {
        platform_counter(&shell.frame_clock.last);
        platform_sleep_ms(1);
        return shell.app_running;
    }
    int64_t now = shell.frame_clock.last;
    platform_counter(&now);
    float dt = frame_clock_step(now);
    if (!shell.music_started && timeline_state()->scene_time >= schedule_music_start) {
        player_restart();
        if (!audio_open()) {
            shell.loop_code = app_fail_with_window(window);
            return false;
        }
        shell.music_started = true;
        // an exit asked for before the music: the music starts within the fade's line
        if (timeline_state()->exit_state == exit_fading)
            audio_fade_out(schedule_exit_fade - schedule_exit_sound_lead - float(timeline_state()->exit_fade_time));
    }
    timeline_frame(dt);
    return shell.app_running;
}

int32_t app_finish() {
    if (shell.loop_code != 0) return shell.loop_code;
    audio_close();
    show_shutdown(shell.loop_window);
    player_unload();
    return 0;
}

void app_request_exit() {
    if (timeline_state()->exit_state != exit_none) return;
    timeline_request_exit();
    audio_fade_out(schedule_exit_fade - schedule_exit_sound_lead);
}

uint8_t* app_content_supply(uint32_t size) { return content_supply(size); }

double app_show_time() { return timeline_state()->scene_time; }

bool app_sound_start() {
    uint8_t* song = nullptr;
    uint32_t song_size = 0;
    if (!asset_unpack("song.mod", &song, &song_size)) return false;
    bool loaded = player_load(song, song_size);
    mem_free(song);
    if (!loaded) return false;
    player_restart();
    return audio_open();
}

bool app_still(const char* line) {
    PlatformWindow* window = platform_window_create(app_class_name, app_title, app_client_width, app_client_height);
    if (!window) return false;
    bool drawn = show_still(window, line);
    platform_window_destroy(window);
    return drawn;
}
