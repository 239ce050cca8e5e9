// The window procedure and the two display modes: a captioned 640 x 512 window and a
// borderless window over the whole monitor. Runs on the main thread, during dispatch
// and re-entrantly from the window calls made here and in app_main.
#include "gfx/gl_base.h"
#include "shell/shell_internal.h"
#include "show/timeline.h"

// What fullscreen_enter replaces and fullscreen_leave puts back.
struct SavedWindowState {
    uint32_t style;
    uint32_t ex_style;
    PlatformPlacement placement;
};

bool fullscreen_active = false;
static SavedWindowState saved_window_state;

static bool window_input_message(uint32_t message) {
    switch (message) {
    case msg_key_down:
    case msg_key_up:
    case msg_sys_key_down:
    case msg_sys_key_up:
    case msg_mouse_move:
    case msg_left_button_down:
    case msg_left_button_up:
    case msg_right_button_down:
    case msg_right_button_up:
    case msg_middle_button_down:
    case msg_middle_button_up:
    case msg_mouse_wheel:
    case msg_mouse_hwheel: return true;
    default: return false;
    }
}

intptr_t window_proc(PlatformWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    // the exit fade cannot be cancelled or restarted
    if (timeline.exit_state != exit_none && window_input_message(message)) return 0;
    switch (message) {
    case msg_set_cursor: platform_cursor_none(window); return 1;
    case msg_destroy:
        fullscreen_leave(window);
        app_running = false;
        platform_post_quit(0);
        return 0;
    case msg_size:
        if (gl_ready) view_resize(int32_t(uint32_t(lparam) & 0xFFFF), int32_t((uint32_t(lparam) >> 16) & 0xFFFF));
        return 0;
    case msg_close: platform_window_destroy(window); return 0;
    case msg_erase_background: return 0;
    case msg_key_down:
        if (wparam != key_escape) break;
        timeline_request_exit();
        return 0;
    case msg_sys_key_down:
        if (wparam != key_return || (lparam & key_alt_flag) == 0) break;
        if (fullscreen_active)
            fullscreen_leave(window);
        else
            fullscreen_enter(window);
        return 0;
    case msg_right_button_down: timeline_request_exit(); return 0;
    default: break;
    }
    return platform_default_proc(window, message, wparam, lparam);
}

bool fullscreen_enter(PlatformWindow* window) {
    bool visible = platform_window_visible(window);
    if (fullscreen_active) return true;
    PlatformRect monitor;
    if (!platform_monitor_rect(window, &monitor)) return false;
    saved_window_state.style = platform_style_get(window, false);
    saved_window_state.ex_style = platform_style_get(window, true);
    saved_window_state.placement.length = placement_length;
    platform_placement_get(window, &saved_window_state.placement);
    platform_style_set(window, false, style_popup | (visible ? style_visible : 0u));
    platform_style_set(window, true, 0);
    platform_window_topmost(window, &monitor, visible);
    fullscreen_active = true;
    return true;
}

void fullscreen_leave(PlatformWindow* window) {
    if (!fullscreen_active) return;
    platform_style_set(window, false, saved_window_state.style);
    platform_style_set(window, true, saved_window_state.ex_style);
    platform_placement_set(window, &saved_window_state.placement);
    platform_window_not_topmost(window);
    fullscreen_active = false;
}
