// The platform contract: window and messages, time, the GL context and the sound
// device, in the show's own words. Every backend (sdl/, headless/, later win32/)
// implements exactly this; nothing outside platform/ includes an OS header.
// The operations mirror the Win32 calls the shell was designed against, so the
// window procedure and the display-mode switches stay platform-neutral.
// Everything here runs on the main thread unless a line says otherwise.
#pragma once
#include <cstdint>

struct PlatformInstance;   // the program's module instance
struct PlatformWindow;     // one top-level window
struct PlatformDevice;     // the window's drawing device (device context)
struct PlatformGlContext;  // one OpenGL rendering context

// ---- the show's message set: Win32 numbers and parameter layouts ---------------

enum : uint32_t {
    msg_destroy = 0x0002,
    msg_size = 0x0005,  // lparam: width in the low 16 bits, height in the high 16 bits
    msg_close = 0x0010,
    msg_quit = 0x0012,  // wparam: exit code
    msg_erase_background = 0x0014,
    msg_set_cursor = 0x0020,
    msg_key_down = 0x0100,  // wparam: key code
    msg_key_up = 0x0101,
    msg_sys_key_down = 0x0104,  // wparam: key code; lparam bit 29: Alt held
    msg_sys_key_up = 0x0105,
    msg_mouse_move = 0x0200,
    msg_left_button_down = 0x0201,
    msg_left_button_up = 0x0202,
    msg_right_button_down = 0x0204,
    msg_right_button_up = 0x0205,
    msg_middle_button_down = 0x0207,
    msg_middle_button_up = 0x0208,
    msg_mouse_wheel = 0x020A,
    msg_mouse_hwheel = 0x020E,
};

enum : uint32_t {
    key_return = 0x0D,
    key_escape = 0x1B,
    key_f4 = 0x73,
};
constexpr intptr_t key_alt_flag = intptr_t(1) << 29;  // lparam bit of system keys

// Window styles (the Win32 bit values).
enum : uint32_t {
    style_popup = 0x80000000u,
    style_visible = 0x10000000u,
    style_windowed = 0x00CA0000u,  // caption, system menu, minimise box
};

constexpr int32_t show_default = 10;

struct PlatformMessage {
    PlatformWindow* window;
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
};

using PlatformMessageHandler = intptr_t (*)(PlatformWindow* window, uint32_t message, uintptr_t wparam,
                                            intptr_t lparam);

struct PlatformPoint {
    int32_t x, y;
};
struct PlatformRect {
    int32_t left, top, right, bottom;
};
// The WINDOWPLACEMENT layout: 44 bytes, length set before each read.
struct PlatformPlacement {
    uint32_t length;
    uint32_t flags;
    uint32_t show_command;
    PlatformPoint min_position;
    PlatformPoint max_position;
    PlatformRect normal_position;
};
constexpr uint32_t placement_length = 44;

// ---- process and window -------------------------------------------------------------

PlatformInstance* platform_instance();
bool platform_class_register(PlatformInstance* instance, const char* class_name, PlatformMessageHandler handler);
// Outer window size that gives the client size for a style (no menu, extended style 0).
bool platform_outer_size(int32_t client_width, int32_t client_height, uint32_t style, int32_t* outer_width,
                         int32_t* outer_height);
bool platform_work_area(PlatformRect* area);
// Created hidden; null on failure.
PlatformWindow* platform_window_create(PlatformInstance* instance, const char* class_name, const char* title,
                                       uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height);
// Delivers msg_destroy to the handler before it returns; the handle is dead afterwards.
void platform_window_destroy(PlatformWindow* window);
void platform_window_show(PlatformWindow* window, int32_t show_command);
bool platform_window_visible(PlatformWindow* window);
bool platform_window_minimised(PlatformWindow* window);
bool platform_client_size(PlatformWindow* window, int32_t* width, int32_t* height);
// Rectangle of the monitor nearest to the window; false when it cannot be read.
bool platform_monitor_rect(PlatformWindow* window, PlatformRect* rect);
uint32_t platform_style_get(PlatformWindow* window, bool extended);
void platform_style_set(PlatformWindow* window, bool extended, uint32_t style);
bool platform_placement_get(PlatformWindow* window, PlatformPlacement* placement);
void platform_placement_set(PlatformWindow* window, const PlatformPlacement* placement);
// SetWindowPos into the top-most layer at the rectangle, frame changed, shown when asked.
void platform_window_topmost(PlatformWindow* window, const PlatformRect* rect, bool show);
// SetWindowPos out of the top-most layer without moving or sizing, frame changed, shown.
void platform_window_not_topmost(PlatformWindow* window);
// No cursor over the window (the answer to msg_set_cursor).
void platform_cursor_none(PlatformWindow* window);
// The window's icon for the task bar and the title bar, from width x height RGBA pixels
// (copied; the caller keeps them). Where the program file carries its icon (the Win32
// exe's resource) this does nothing.
void platform_window_icon(PlatformWindow* window, const uint8_t* rgba, int32_t width, int32_t height);

// ---- messages -------------------------------------------------------------------

// Takes the next waiting message without blocking; false when none waits.
bool platform_message_take(PlatformMessage* message);
// Translates and hands the message to its window's handler.
intptr_t platform_message_dispatch(const PlatformMessage* message);
void platform_post_quit(int32_t exit_code);
// What the system does with a message the handler leaves alone
// (system key F4 requests a close, for example).
intptr_t platform_default_proc(PlatformWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// ---- time -----------------------------------------------------------------------

bool platform_counter(int64_t* ticks);
bool platform_counter_frequency(int64_t* ticks_per_second);
void platform_sleep_ms(uint32_t milliseconds);

// ---- GL: 24-bit colour, 16-bit depth, double buffered, OpenGL 1.1 ---------------

PlatformDevice* platform_gl_device_get(PlatformWindow* window);
bool platform_gl_pixel_format(PlatformDevice* device);
PlatformGlContext* platform_gl_context_create(PlatformDevice* device);
// A null context makes no context current.
bool platform_gl_make_current(PlatformDevice* device, PlatformGlContext* context);
void platform_gl_swap(PlatformDevice* device);
void platform_gl_context_delete(PlatformGlContext* context);
void platform_gl_device_release(PlatformWindow* window, PlatformDevice* device);

// ---- sound: 2 channels, 16-bit, buffers of 1024 frames ----------------------------

// The one output rate of the system: the device format, the voices' steps, the tempo
// tables and every rendering tool.
constexpr uint32_t platform_audio_rate = 44100;
constexpr int32_t platform_audio_frames = 1024;
// Called on the device's thread whenever a buffer of 1024 interleaved stereo frames
// is due; never on two threads at once.
using PlatformAudioFill = void (*)(int16_t* frames, int32_t frame_count);
// Opens the default device at the rate and starts calling fill; false when no device opens.
bool platform_audio_open(uint32_t rate, PlatformAudioFill fill);
// Stops the device; fill is never called again once this returns. Harmless when closed.
void platform_audio_close();
// Frames of the stream the device has played since it opened (what has reached the
// speaker, as near as the system tells): fill's output less what the device still
// holds. Main thread; 0 when closed.
int64_t platform_audio_frames_played();
