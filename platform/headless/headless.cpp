// The headless backend: the platform contract without a display or a sound card.
// The window is a record, waiting events a ring, the counter a number the caller moves,
// GL an OSMesa context drawing into memory and the sound device a fill function
// the caller pumps. Window calls that the real systems answer with events (size
// changes, destruction) deliver them synchronously, as Win32 does.
#include "platform/headless/headless.h"

#include <GL/osmesa.h>
#include <cstdlib>
#include <cstring>

// Each window is a slot of a fixed table in hs, and the PlatformWindow pointers handed out point
// into that table. Calls that change a window's size or destroy it run the installed handler
// before they return, so program code can execute inside them; posted events wait in the ring
// until the pump. The GL context draws into a heap buffer sized after the current window, and the
// clock and the sound device advance when the caller moves or pumps them. headless_reset puts all
// of this back and hands out the slots from the first again, so window pointers must not be kept
// across it.
struct PlatformWindow {
    bool alive;
    bool visible;
    bool minimised;
    bool topmost;
    bool fullscreen;
    HeadlessRect rect;                // outer = client here: no frame is drawn
    HeadlessRect windowed;            // what the borderless mode keeps
    int32_t icon_width, icon_height;  // of the last platform_window_icon, 0 before it
};

namespace {

constexpr int window_slots = 8;
constexpr int queue_slots = 256;

struct HeadlessState {
    PlatformWindow windows[window_slots];
    // Slots are taken in order and a destroy does not give one back, so the record of a destroyed
    // window stays readable until headless_reset.
    int window_count;
    PlatformWindow* last_window;
    HeadlessHandler handler;
    PlatformEvent queue[queue_slots];
    // Index of the oldest waiting event and how many wait. The next free slot is their sum modulo
    // queue_slots: head 255 with 2 waiting puts the new event in slot 1.
    int queue_head, queue_count;
    int64_t counter;
    int64_t frequency;
    int32_t screen_width, screen_height;
    HeadlessHooks hooks;
    HeadlessFailures failures;
    int32_t swap_count;
    // GL: one context drawing into a buffer of the current window's client size
    OSMesaContext context;
    PlatformWindow* current_window;
    // Owned here, 4 bytes per pixel. It outlives platform_gl_delete, so a later context of the
    // same size draws into it again.
    uint8_t* buffer;
    int32_t buffer_width, buffer_height;
    // sound device
    bool audio_open;
    uint32_t audio_rate;
    PlatformAudioFill audio_fill;
    int64_t audio_handed;        // frames pumped since open
    int32_t audio_held_buffers;  // of them, still "in the device"; 0 plays what it mixes
};

HeadlessState headless_defaults() {
    HeadlessState s{};
    s.frequency = 1000000;
    s.screen_width = 640;
    s.screen_height = 512;
    return s;
}

HeadlessState hs = headless_defaults();

int32_t rect_width(const HeadlessRect& r) { return r.right - r.left; }
int32_t rect_height(const HeadlessRect& r) { return r.bottom - r.top; }

// Binds the context to a buffer of the current window's client size (re-made after resizes).
bool headless_bind_buffer() {
    if (!hs.context || !hs.current_window) return false;
    PlatformWindow* w = hs.current_window;
    int32_t width = rect_width(w->rect), height = rect_height(w->rect);
    // A window without area still gets a 1 x 1 buffer, so there is memory to bind.
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    if (!hs.buffer || width != hs.buffer_width || height != hs.buffer_height) {
        // When the allocation fails the pointer is left null, which makes the next call allocate
        // again whatever size was recorded.
        std::free(hs.buffer);
        hs.buffer = static_cast<uint8_t*>(std::calloc(size_t(width) * size_t(height), 4));
        if (!hs.buffer) return false;
        hs.buffer_width = width;
        hs.buffer_height = height;
    }
    // Binds even when the size is unchanged: a new context may meet a buffer kept from the one
    // before.
    return OSMesaMakeCurrent(hs.context, hs.buffer, GL_UNSIGNED_BYTE, width, height) == GL_TRUE;
}

void headless_send_size(PlatformWindow* w) {
    int32_t width = w->minimised ? 0 : rect_width(w->rect);
    int32_t height = w->minimised ? 0 : rect_height(w->rect);
    // The buffer is remade before the event goes out, so a handler that draws or sets its viewport
    // already has the new size. A minimised window reports 0 x 0 but keeps its old buffer until it
    // is restored.
    if (w == hs.current_window && !w->minimised) headless_bind_buffer();
    headless_send(PlatformEvent{event_size, false, false, 0, width, height, w});
}

void headless_move(PlatformWindow* w, const HeadlessRect& rect) {
    bool resized = rect_width(rect) != rect_width(w->rect) || rect_height(rect) != rect_height(w->rect);
    // Stored before the event, so a handler that asks for the client size gets the new one. A move
    // without a size change sends nothing.
    w->rect = rect;
    if (resized) headless_send_size(w);
}

}  // namespace

// ---- controls -------------------------------------------------------------------

void headless_reset() {
    if (hs.context) {
        // The context is unbound, then destroyed, and only then is the memory it draws into freed.
        OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
        OSMesaDestroyContext(hs.context);
    }
    std::free(hs.buffer);
    hs = headless_defaults();
}

void headless_hooks_set(const HeadlessHooks* hooks) { hs.hooks = hooks ? *hooks : HeadlessHooks{}; }
void headless_handler_set(HeadlessHandler handler) { hs.handler = handler; }
void headless_counter_set(int64_t ticks) { hs.counter = ticks; }
void headless_counter_advance(int64_t ticks) { hs.counter += ticks; }
int64_t headless_counter_value() { return hs.counter; }
void headless_frequency_set(int64_t ticks_per_second) { hs.frequency = ticks_per_second; }
void headless_screen_set(int32_t width, int32_t height) {
    hs.screen_width = width;
    hs.screen_height = height;
}
void headless_failures_set(const HeadlessFailures* failures) {
    hs.failures = failures ? *failures : HeadlessFailures{};
}

void headless_post(const PlatformEvent& event) {
    // A full ring drops the new event and keeps those already waiting.
    if (hs.queue_count == queue_slots) return;
    hs.queue[(hs.queue_head + hs.queue_count) % queue_slots] = event;
    hs.queue_count++;
}

void headless_events_pump() {
    while (hs.queue_count > 0) {
        // Copied and taken off the ring before delivery, so the handler may post more. Those are
        // delivered in this same pump, including the close that an untaken Alt+F4 queues; a
        // handler that posts on every event would keep the loop going.
        PlatformEvent e = hs.queue[hs.queue_head];
        hs.queue_head = (hs.queue_head + 1) % queue_slots;
        hs.queue_count--;
        if (headless_window_alive(e.window)) headless_send(e);
    }
}

int32_t headless_events_waiting() { return hs.queue_count; }

bool headless_send(const PlatformEvent& event) {
    // An event the handler takes skips the default processing; without a handler the default still
    // runs.
    if (hs.handler && hs.handler(&event)) return true;
    if (event.kind == event_key && event.down && event.alt && event.code == key_f4)
        headless_post(PlatformEvent{event_close, false, false, 0, 0, 0, event.window});
    return false;
}

void headless_minimise(PlatformWindow* window, bool minimised) {
    if (!headless_window_alive(window) || window->minimised == minimised) return;
    window->minimised = minimised;
    headless_send_size(window);
}

void headless_resize(PlatformWindow* window, int32_t width, int32_t height) {
    if (!headless_window_alive(window)) return;
    headless_move(window, HeadlessRect{window->rect.left, window->rect.top, window->rect.left + width,
                                       window->rect.top + height});
}

PlatformWindow* headless_window() { return headless_window_alive(hs.last_window) ? hs.last_window : nullptr; }
bool headless_window_alive(PlatformWindow* window) {
    // Compares addresses before reading anything, so null or a foreign pointer gives false without
    // being dereferenced.
    for (int i = 0; i < hs.window_count; i++)
        if (&hs.windows[i] == window) return window->alive;
    return false;
}
bool headless_window_visible(PlatformWindow* window) { return headless_window_alive(window) && window->visible; }
bool headless_window_topmost(PlatformWindow* window) {
    for (int i = 0; i < hs.window_count; i++)
        if (&hs.windows[i] == window) return window->topmost;  // destroyed windows keep their last state
    return false;
}
bool headless_window_rect(PlatformWindow* window, HeadlessRect* rect) {
    for (int i = 0; i < hs.window_count; i++)
        if (&hs.windows[i] == window) {
            if (rect) *rect = window->rect;
            return true;
        }
    return false;
}
bool headless_window_icon(PlatformWindow* window, int32_t* width, int32_t* height) {
    if (!window || window->icon_width == 0) return false;
    *width = window->icon_width;
    *height = window->icon_height;
    return true;
}
int32_t headless_swap_count() { return hs.swap_count; }

bool headless_read_pixels(PlatformWindow* window, uint8_t* rgba) {
    if (!hs.context || window != hs.current_window || !rgba) return false;
    // Drawing must be complete before the memory is read directly.
    glFinish();
    int32_t w = hs.buffer_width, h = hs.buffer_height;
    size_t row = size_t(w) * 4;
    // the buffer's first row is the bottom of the picture
    for (int32_t y = 0; y < h; y++) std::memcpy(rgba + size_t(y) * row, hs.buffer + size_t(h - 1 - y) * row, row);
    // Makes the copy opaque whatever alpha the drawing left: bytes 3, 7, 11 and so on. The
    // context's own buffer is not changed.
    for (size_t i = 3; i < size_t(w) * size_t(h) * 4; i += 4) rgba[i] = 255;
    return true;
}

bool headless_audio_is_open() { return hs.audio_open; }
uint32_t headless_audio_rate() { return hs.audio_rate; }
bool headless_audio_pump(int16_t* out) {
    if (!hs.audio_open || !hs.audio_fill) return false;
    // The fill runs on the caller's thread, and its frames are counted after it returns, so a
    // position read inside it does not include them yet.
    hs.audio_fill(out, platform_audio_frames);
    hs.audio_handed += platform_audio_frames;
    return true;
}
void headless_audio_hold(int32_t buffers) { hs.audio_held_buffers = buffers > 0 ? buffers : 0; }

// ---- window ---------------------------------------------------------------------------

PlatformWindow* platform_window_create(const char*, const char*, int32_t client_width, int32_t client_height) {
    if (hs.failures.window_create || hs.window_count == window_slots) return nullptr;
    PlatformWindow* w = &hs.windows[hs.window_count++];
    *w = PlatformWindow{};
    w->alive = true;
    // Centres the window: 320 x 256 on the 640 x 512 screen gives left 160, top 128, right 480,
    // bottom 384. A window larger than the screen gets negative corners.
    const int32_t x = (hs.screen_width - client_width) / 2, y = (hs.screen_height - client_height) / 2;
    w->rect = HeadlessRect{x, y, x + client_width, y + client_height};
    // Set before the size event, because the handler runs before the caller has received the
    // pointer.
    hs.last_window = w;
    headless_send_size(w);  // creation reports the first size, as Win32 does
    return w;
}

void platform_window_destroy(PlatformWindow* window) {
    if (!headless_window_alive(window)) return;
    // Sent while the window still counts as alive, so the handler can query it and release what
    // belongs to it.
    headless_send(PlatformEvent{event_destroy, false, false, 0, 0, 0, window});
    window->alive = false;
    window->visible = false;
    // The context itself stays until platform_gl_delete or headless_reset.
    if (hs.current_window == window) hs.current_window = nullptr;
}

void platform_window_show(PlatformWindow* window) {
    if (headless_window_alive(window)) window->visible = true;
}

bool platform_window_minimised(PlatformWindow* window) { return headless_window_alive(window) && window->minimised; }

bool platform_client_size(PlatformWindow* window, int32_t* width, int32_t* height) {
    if (!headless_window_alive(window) || !width || !height) return false;
    *width = window->minimised ? 0 : rect_width(window->rect);
    *height = window->minimised ? 0 : rect_height(window->rect);
    return true;
}

bool platform_fullscreen(PlatformWindow* window, bool on) {
    if (!headless_window_alive(window)) return false;
    if (!on) {
        window->topmost = false;
        window->visible = true;
        if (window->fullscreen) headless_move(window, window->windowed);
        window->fullscreen = false;
        return true;
    }
    if (hs.failures.monitor) return false;
    // Saved only on the way in: a second call with on set would otherwise overwrite the windowed
    // rectangle with the full screen one, and leaving would restore the wrong size.
    if (!window->fullscreen) window->windowed = window->rect;
    window->fullscreen = true;
    window->topmost = true;
    headless_move(window, HeadlessRect{0, 0, hs.screen_width, hs.screen_height});
    return true;
}

void platform_window_icon(PlatformWindow* window, const uint8_t* rgba, int32_t width, int32_t height) {
    if (!window || !window->alive || !rgba || width <= 0 || height <= 0) return;
    window->icon_width = width;
    window->icon_height = height;
}

// ---- time -----------------------------------------------------------------------

bool platform_counter(int64_t* ticks) {
    // One failure switch covers both the counter and its frequency; the output is left untouched
    // on failure.
    if (hs.failures.counter || !ticks) return false;
    *ticks = hs.counter;
    return true;
}

bool platform_counter_frequency(int64_t* ticks_per_second) {
    if (hs.failures.counter || !ticks_per_second) return false;
    *ticks_per_second = hs.frequency;
    return true;
}

void platform_sleep_ms(uint32_t) {
    // No real time passes. A loop that sleeps until the counter reaches a value needs this hook to
    // advance it.
    if (hs.hooks.on_sleep) hs.hooks.on_sleep();
}

// ---- GL ----------------------------------------------------------------------

bool platform_gl_create(PlatformWindow* window) {
    if (hs.failures.gl_device || !headless_window_alive(window)) return false;
    // One context at a time: a second create fails until the first is deleted.
    if (hs.failures.gl_context || hs.context) return false;
    // RGBA with a 16-bit depth buffer, no stencil or accumulation bits, and no shared objects.
    hs.context = OSMesaCreateContextExt(OSMESA_RGBA, 16, 0, 0, nullptr);
    if (!hs.context) return false;
    hs.current_window = window;
    return headless_bind_buffer();
}

void platform_gl_swap(PlatformWindow* window) {
    // Counted before the hook, so the hook sees a number that includes this frame. Nothing is
    // exchanged: the pixels stay in the buffer for headless_read_pixels.
    hs.swap_count++;
    if (hs.hooks.on_swap) hs.hooks.on_swap(window);
}

void platform_gl_delete(PlatformWindow*) {
    if (!hs.context) return;
    OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    OSMesaDestroyContext(hs.context);
    hs.context = nullptr;
    hs.current_window = nullptr;
}

void* headless_gl_proc(const char* name) { return reinterpret_cast<void*>(OSMesaGetProcAddress(name)); }

// ---- sound ----------------------------------------------------------------------

bool platform_audio_open(uint32_t rate, PlatformAudioFill fill) {
    if (hs.failures.audio || !fill || hs.audio_open) return false;
    hs.audio_open = true;
    hs.audio_rate = rate;
    hs.audio_fill = fill;
    // Positions start from zero with each open, while the hold set by headless_audio_hold carries
    // over.
    hs.audio_handed = 0;
    return true;
}

void platform_audio_close() {
    hs.audio_open = false;
    hs.audio_fill = nullptr;
}

int64_t platform_audio_frames_played() {
    if (!hs.audio_open) return 0;
    // With 3 buffers of 1024 frames pumped and 2 held, 3072 - 2048 = 1024 frames count as played.
    // Until more is pumped than is held, the answer is 0, not a negative position.
    const int64_t held = int64_t(hs.audio_held_buffers) * platform_audio_frames;
    return hs.audio_handed > held ? hs.audio_handed - held : 0;
}

// ---- sanitizer builds -------------------------------------------------------------

// OSMesa keeps a framebuffer per visual for the life of the process and the LLVM
// rasteriser caches its compiled shaders; neither is ours to free. Read by LeakSanitizer
// at exit in sanitizer builds, ignored otherwise.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
    return "leak:libOSMesa.so\nleak:libLLVM\nleak:libgallium\nleak:swrast_dri\n";
}
