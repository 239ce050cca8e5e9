// The platform contract: what a backend gives the show (one window with two display
// modes, its input as events, a counter, an OpenGL 1.1 context and a sound device) and
// the program it runs (the app_ callbacks the shell implements). Backends: sdl/ (the
// Linux desktop), headless/ (tests and kdx_capture), win32/ (the exe) and web/ (the
// browser). Each owns the process entry and its loop:
//
//     code = app_start();
//     if (code == app_started) {
//         do { deliver every waiting event to app_event; } while (app_frame());
//         code = app_finish();
//     }
//     end the process with code
//
// Nothing outside platform/ includes an OS header. Everything here runs on the main
// thread unless a line says otherwise.
#pragma once
#include <cstddef>
#include <cstdint>

struct PlatformWindow;  // the one top-level window

// ---- events: what the window tells the program ------------------------------------

enum PlatformEventKind : uint8_t {
    event_key,      // code, down, alt; auto-repeat arrives as more presses
    event_button,   // code (PlatformButton), down, x and y in the client area
    event_move,     // the pointer at x, y in the client area
    event_wheel,    // x (to the right) and y (away from the user) in steps
    event_size,     // the client area is x by y pixels; minimising gives 0 x 0, restoring the size again
    event_close,    // the user or the system asks the window to close (close box, Alt+F4)
    event_destroy,  // the window is being destroyed (platform_window_destroy, before it returns)
};

// Key codes are the virtual-key codes (the browser's keyCode); 0 is a key the show has no name for.
enum : uint32_t {
    key_return = 0x0D,
    key_escape = 0x1B,
    key_f4 = 0x73,
};

enum PlatformButton : uint32_t { button_left = 0, button_right = 1, button_middle = 2 };

struct PlatformEvent {
    PlatformEventKind kind;
    bool down;  // key, button: pressed (false: released)
    bool alt;   // key: Alt is held (the Alt key itself counts)
    uint32_t code;
    int32_t x, y;
    PlatformWindow* window;
};

// ---- the program: implemented by the shell, called by each backend's entry ----------

constexpr int32_t app_started = -1;
// Start-up: app_started when the show runs, otherwise the exit code of the failed start.
int32_t app_start();
// One event, as it happens: during the backend's delivery in its loop and re-entrantly
// from the window calls below (create, fullscreen and destroy report sizes and the
// destruction). True when the show took it; false leaves it to the system's default
// processing (Alt+F4 then asks for a close).
bool app_event(const PlatformEvent* event);
// One pass of the loop after the waiting events were delivered; false once the show ended.
bool app_frame();
// Shutdown; the exit code: 0 after a normal end, 1 after any failure.
int32_t app_finish();
// For a backend's test modes (the web page's): the show time the next frame draws at,
// and the sound stream alone (the song loaded and restarted, the device open, no window).
double app_show_time();
bool app_sound_start();
// For a backend whose program carries no content block of its own (the web page loads
// it as a file): a block of size bytes to fill before app_start; null when it cannot be
// allocated.
uint8_t* app_content_supply(uint32_t size);
// For the web page: a still by the show (the splash title and the line given, in its
// font) drawn into a window made and destroyed for it; false when it cannot be drawn.
bool app_still(const char* line);

// ---- window ---------------------------------------------------------------------------

// A captioned window (not resizable, no maximise box) with a client area of the given
// size, centred in the desktop's work area, hidden, with no pointer over any of it
// (caption included), in either mode. class_name names the window to the system (the
// window class, the X11 class). Null on failure.
PlatformWindow* platform_window_create(const char* class_name, const char* title, int32_t client_width,
                                       int32_t client_height);
// Delivers event_destroy before it returns; the handle is dead afterwards.
void platform_window_destroy(PlatformWindow* window);
void platform_window_show(PlatformWindow* window);
bool platform_window_minimised(PlatformWindow* window);
bool platform_client_size(PlatformWindow* window, int32_t* width, int32_t* height);
// On: borderless over the whole monitor nearest to the window and on top of the others,
// shown if the window is visible, the windowed appearance kept; false (nothing changed)
// when the monitor cannot be read. Off: back to the appearance kept, shown. Called only
// to change the mode; the sizes it makes arrive as event_size.
bool platform_fullscreen(PlatformWindow* window, bool on);
// The window's icon for the task bar and the title bar, from width x height RGBA pixels
// (copied; the caller keeps them). Where the program file carries its icon (the Win32
// exe's resource) this does nothing.
void platform_window_icon(PlatformWindow* window, const uint8_t* rgba, int32_t width, int32_t height);

// ---- memory ---------------------------------------------------------------------------

// The process heap under mem_alloc and mem_free (assets/memory.cpp): bytes of it,
// zeroed when asked; null when it has none left. At start-up and shutdown, main thread.
// Built for every program, the tools too (platform_heap: the C library's heap, the
// process heap on Windows), apart from the backends.
void* platform_heap_alloc(size_t bytes, bool zeroed);
void platform_heap_free(void* block);

// ---- time -----------------------------------------------------------------------------

bool platform_counter(int64_t* ticks);
bool platform_counter_frequency(int64_t* ticks_per_second);
void platform_sleep_ms(uint32_t milliseconds);

// ---- GL: 24-bit colour, 16-bit depth, double buffered, OpenGL 1.1 ---------------------

// Makes the window's context and makes it current; false when it cannot be made.
bool platform_gl_create(PlatformWindow* window);
void platform_gl_swap(PlatformWindow* window);
// No context current, the context and what the window lent for it released; harmless
// when none was made (also after a failed create).
void platform_gl_delete(PlatformWindow* window);

// ---- sound: 2 channels, 16-bit, buffers of 1024 frames --------------------------------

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
