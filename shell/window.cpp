// The show's answer to its window's events, and the two display modes: a captioned
// 640 x 512 window and a borderless window over the whole monitor. Runs on the main
// thread, during the backend's delivery and re-entrantly from the window calls made
// here and in app_start.
#include "gfx/gl_base.h"
#include "shell/shell_internal.h"
#include "show/timeline.h"

static bool event_is_input(PlatformEventKind kind) {
    return kind == event_key || kind == event_button || kind == event_move || kind == event_wheel;
}

bool app_event(const PlatformEvent* event) {
    // the exit fade cannot be cancelled or restarted
    if (timeline_state()->exit_state != exit_none && event_is_input(event->kind)) return true;
    switch (event->kind) {
    case event_destroy:
        fullscreen_leave(event->window);
        shell.app_running = false;
        return true;
    case event_size:
        if (gl_ready()) view_resize(event->x, event->y);
        return true;
    case event_close: platform_window_destroy(event->window); return true;
    case event_key:
        if (!event->down) return false;
        if (event->code == key_escape && !event->alt) {
            app_request_exit();
            return true;
        }
        if (event->code != key_return || !event->alt) return false;
        if (shell.fullscreen_active)
            fullscreen_leave(event->window);
        else
            fullscreen_enter(event->window);
        return true;
    case event_button:
        if (!event->down || event->code != button_right) return false;
        app_request_exit();
        return true;
    default: return false;
    }
}

bool fullscreen_enter(PlatformWindow* window) {
    if (shell.fullscreen_active) return true;
    if (!platform_fullscreen(window, true)) return false;
    shell.fullscreen_active = true;
    return true;
}

void fullscreen_leave(PlatformWindow* window) {
    if (!shell.fullscreen_active) return;
    platform_fullscreen(window, false);
    shell.fullscreen_active = false;
}
