// The headless backend: the platform contract without a display or a sound card.
// Windows are records, messages a ring, the counter a number the caller moves,
// GL an OSMesa context drawing into memory and the sound device a fill function
// the caller pumps. Window calls that the real systems answer with messages
// (size changes, destruction) call the handler synchronously, as Win32 does.
#include "platform/headless/headless.h"

#include <GL/osmesa.h>
#include <cstdlib>
#include <cstring>

namespace {

struct ClassEntry {
    char name[64];
    PlatformMessageHandler handler;
};

}  // namespace

struct PlatformWindow {
    bool alive;
    PlatformMessageHandler handler;
    uint32_t style;
    uint32_t ex_style;
    bool visible;
    bool minimised;
    bool topmost;
    PlatformRect rect;  // outer = client here: no frame is drawn
    PlatformPlacement placement;
    int32_t icon_width, icon_height;  // of the last platform_window_icon, 0 before it
};

struct PlatformGlContext {
    OSMesaContext context;
};

namespace {

constexpr int window_slots = 8;
constexpr int queue_slots = 256;

struct HeadlessState {
    ClassEntry classes[4];
    int class_count;
    PlatformWindow windows[window_slots];
    int window_count;
    PlatformWindow* last_window;
    PlatformMessage queue[queue_slots];
    int queue_head, queue_count;
    int64_t counter;
    int64_t frequency;
    int32_t screen_width, screen_height;
    HeadlessHooks hooks;
    HeadlessFailures failures;
    bool cursor_hidden;
    int32_t swap_count;
    int32_t quit_code;
    // GL: one current context drawing into a buffer of the current window's client size
    PlatformGlContext* current_context;
    PlatformWindow* current_window;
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
    s.quit_code = -1;
    return s;
}

HeadlessState hs = headless_defaults();
PlatformInstance* const headless_instance = reinterpret_cast<PlatformInstance*>(&hs);

int32_t rect_width(const PlatformRect& r) { return r.right - r.left; }
int32_t rect_height(const PlatformRect& r) { return r.bottom - r.top; }

// Binds the current context to a buffer of the window's client size (re-made after resizes).
bool headless_bind_buffer() {
    if (!hs.current_context || !hs.current_window) return false;
    PlatformWindow* w = hs.current_window;
    int32_t width = rect_width(w->rect), height = rect_height(w->rect);
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    if (!hs.buffer || width != hs.buffer_width || height != hs.buffer_height) {
        std::free(hs.buffer);
        hs.buffer = static_cast<uint8_t*>(std::calloc(size_t(width) * size_t(height), 4));
        if (!hs.buffer) return false;
        hs.buffer_width = width;
        hs.buffer_height = height;
    }
    return OSMesaMakeCurrent(hs.current_context->context, hs.buffer, GL_UNSIGNED_BYTE, width, height) == GL_TRUE;
}

void headless_send_size(PlatformWindow* w) {
    int32_t width = w->minimised ? 0 : rect_width(w->rect);
    int32_t height = w->minimised ? 0 : rect_height(w->rect);
    if (w == hs.current_window && !w->minimised) headless_bind_buffer();
    intptr_t lparam = intptr_t((uint32_t(height & 0xFFFF) << 16) | uint32_t(width & 0xFFFF));
    w->handler(w, msg_size, 0, lparam);
}

void headless_move(PlatformWindow* w, const PlatformRect& rect) {
    bool resized = rect_width(rect) != rect_width(w->rect) || rect_height(rect) != rect_height(w->rect);
    w->rect = rect;
    if (resized) headless_send_size(w);
}

}  // namespace

// ---- controls -------------------------------------------------------------------

void headless_reset() {
    if (hs.current_context) OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    std::free(hs.buffer);
    hs = headless_defaults();
}

void headless_hooks_set(const HeadlessHooks* hooks) { hs.hooks = hooks ? *hooks : HeadlessHooks{}; }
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

void headless_post(PlatformWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    if (hs.queue_count == queue_slots) return;
    hs.queue[(hs.queue_head + hs.queue_count) % queue_slots] = PlatformMessage{window, message, wparam, lparam};
    hs.queue_count++;
}

void headless_minimise(PlatformWindow* window, bool minimised) {
    if (!headless_window_alive(window) || window->minimised == minimised) return;
    window->minimised = minimised;
    headless_send_size(window);
}

PlatformWindow* headless_window() { return headless_window_alive(hs.last_window) ? hs.last_window : nullptr; }
bool headless_window_alive(PlatformWindow* window) {
    for (int i = 0; i < hs.window_count; i++)
        if (&hs.windows[i] == window) return window->alive;
    return false;
}
bool headless_window_topmost(PlatformWindow* window) {
    for (int i = 0; i < hs.window_count; i++)
        if (&hs.windows[i] == window) return window->topmost;  // destroyed windows keep their last state
    return false;
}
bool headless_window_rect(PlatformWindow* window, PlatformRect* rect) {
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
bool headless_cursor_hidden() { return hs.cursor_hidden; }
int32_t headless_swap_count() { return hs.swap_count; }
int32_t headless_quit_code() { return hs.quit_code; }

bool headless_read_pixels(PlatformWindow* window, uint8_t* rgba) {
    if (!hs.current_context || window != hs.current_window || !rgba) return false;
    glFinish();
    int32_t w = hs.buffer_width, h = hs.buffer_height;
    size_t row = size_t(w) * 4;
    // the buffer's first row is the bottom of the picture
    for (int32_t y = 0; y < h; y++) std::memcpy(rgba + size_t(y) * row, hs.buffer + size_t(h - 1 - y) * row, row);
    for (size_t i = 3; i < size_t(w) * size_t(h) * 4; i += 4) rgba[i] = 255;
    return true;
}

bool headless_audio_is_open() { return hs.audio_open; }
uint32_t headless_audio_rate() { return hs.audio_rate; }
bool headless_audio_pump(int16_t* out) {
    if (!hs.audio_open || !hs.audio_fill) return false;
    hs.audio_fill(out, platform_audio_frames);
    hs.audio_handed += platform_audio_frames;
    return true;
}
void headless_audio_hold(int32_t buffers) { hs.audio_held_buffers = buffers > 0 ? buffers : 0; }

// ---- process and window -------------------------------------------------------------

PlatformInstance* platform_instance() { return headless_instance; }

bool platform_class_register(PlatformInstance*, const char* class_name, PlatformMessageHandler handler) {
    if (hs.failures.class_register || !class_name || !handler || hs.class_count == 4) return false;
    ClassEntry& c = hs.classes[hs.class_count++];
    std::strncpy(c.name, class_name, sizeof c.name - 1);
    c.handler = handler;
    return true;
}

bool platform_outer_size(int32_t client_width, int32_t client_height, uint32_t, int32_t* outer_width,
                         int32_t* outer_height) {
    if (!outer_width || !outer_height) return false;
    *outer_width = client_width;
    *outer_height = client_height;
    return true;
}

bool platform_work_area(PlatformRect* area) {
    if (!area) return false;
    *area = PlatformRect{0, 0, hs.screen_width, hs.screen_height};
    return true;
}

PlatformWindow* platform_window_create(PlatformInstance*, const char* class_name, const char*, uint32_t style,
                                       int32_t x, int32_t y, int32_t width, int32_t height) {
    if (hs.failures.window_create || hs.window_count == window_slots || !class_name) return nullptr;
    PlatformMessageHandler handler = nullptr;
    for (int i = 0; i < hs.class_count; i++)
        if (std::strcmp(hs.classes[i].name, class_name) == 0) handler = hs.classes[i].handler;
    if (!handler) return nullptr;
    PlatformWindow* w = &hs.windows[hs.window_count++];
    *w = PlatformWindow{};
    w->alive = true;
    w->handler = handler;
    w->style = style & ~style_visible;
    w->rect = PlatformRect{x, y, x + width, y + height};
    w->placement.length = placement_length;
    w->placement.show_command = 1;
    w->placement.normal_position = w->rect;
    hs.last_window = w;
    headless_send_size(w);  // creation reports the first size, as Win32 does
    return w;
}

void platform_window_destroy(PlatformWindow* window) {
    if (!headless_window_alive(window)) return;
    window->handler(window, msg_destroy, 0, 0);
    window->alive = false;
    window->visible = false;
    if (hs.current_window == window) hs.current_window = nullptr;
    // messages still queued for it are dropped, as the system drops them
    for (int i = 0; i < hs.queue_count; i++) {
        PlatformMessage& m = hs.queue[(hs.queue_head + i) % queue_slots];
        if (m.window == window) m.window = nullptr;
    }
}

void platform_window_show(PlatformWindow* window, int32_t) {
    if (!headless_window_alive(window)) return;
    window->visible = true;
    window->style |= style_visible;
}

bool platform_window_visible(PlatformWindow* window) { return headless_window_alive(window) && window->visible; }
bool platform_window_minimised(PlatformWindow* window) { return headless_window_alive(window) && window->minimised; }

bool platform_client_size(PlatformWindow* window, int32_t* width, int32_t* height) {
    if (!headless_window_alive(window) || !width || !height) return false;
    *width = window->minimised ? 0 : rect_width(window->rect);
    *height = window->minimised ? 0 : rect_height(window->rect);
    return true;
}

bool platform_monitor_rect(PlatformWindow* window, PlatformRect* rect) {
    if (hs.failures.monitor || !headless_window_alive(window) || !rect) return false;
    *rect = PlatformRect{0, 0, hs.screen_width, hs.screen_height};
    return true;
}

uint32_t platform_style_get(PlatformWindow* window, bool extended) {
    if (!headless_window_alive(window)) return 0;
    return extended ? window->ex_style : window->style;
}

void platform_style_set(PlatformWindow* window, bool extended, uint32_t style) {
    if (!headless_window_alive(window)) return;
    if (extended) {
        window->ex_style = style;
        return;
    }
    window->style = style;
    window->visible = (style & style_visible) != 0;
}

bool platform_placement_get(PlatformWindow* window, PlatformPlacement* placement) {
    if (!headless_window_alive(window) || !placement || placement->length != placement_length) return false;
    *placement = window->placement;
    placement->normal_position = window->rect;
    return true;
}

void platform_placement_set(PlatformWindow* window, const PlatformPlacement* placement) {
    if (!headless_window_alive(window) || !placement) return;
    window->placement = *placement;
    headless_move(window, placement->normal_position);
}

void platform_window_topmost(PlatformWindow* window, const PlatformRect* rect, bool show) {
    if (!headless_window_alive(window) || !rect) return;
    window->topmost = true;
    if (show) window->visible = true;
    headless_move(window, *rect);
}

void platform_window_not_topmost(PlatformWindow* window) {
    if (!headless_window_alive(window)) return;
    window->topmost = false;
    window->visible = true;
}

void platform_cursor_none(PlatformWindow*) { hs.cursor_hidden = true; }

void platform_window_icon(PlatformWindow* window, const uint8_t* rgba, int32_t width, int32_t height) {
    if (!window || !window->alive || !rgba || width <= 0 || height <= 0) return;
    window->icon_width = width;
    window->icon_height = height;
}

// ---- messages -------------------------------------------------------------------

bool platform_message_take(PlatformMessage* message) {
    while (hs.queue_count > 0) {
        PlatformMessage m = hs.queue[hs.queue_head];
        hs.queue_head = (hs.queue_head + 1) % queue_slots;
        hs.queue_count--;
        if (m.message != msg_quit && !headless_window_alive(m.window)) continue;
        if (message) *message = m;
        return true;
    }
    return false;
}

intptr_t platform_message_dispatch(const PlatformMessage* message) {
    if (!message || !headless_window_alive(message->window)) return 0;
    return message->window->handler(message->window, message->message, message->wparam, message->lparam);
}

void platform_post_quit(int32_t exit_code) {
    hs.quit_code = exit_code;
    headless_post(nullptr, msg_quit, uintptr_t(exit_code), 0);
}

intptr_t platform_default_proc(PlatformWindow* window, uint32_t message, uintptr_t wparam, intptr_t) {
    if (message == msg_sys_key_down && wparam == key_f4) headless_post(window, msg_close, 0, 0);
    return 0;
}

// ---- time -----------------------------------------------------------------------

bool platform_counter(int64_t* ticks) {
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
    if (hs.hooks.on_sleep) hs.hooks.on_sleep();
}

// ---- GL ----------------------------------------------------------------------

PlatformDevice* platform_gl_device_get(PlatformWindow* window) {
    if (hs.failures.gl_device || !headless_window_alive(window)) return nullptr;
    return reinterpret_cast<PlatformDevice*>(window);
}

bool platform_gl_pixel_format(PlatformDevice* device) { return device != nullptr; }

PlatformGlContext* platform_gl_context_create(PlatformDevice* device) {
    if (hs.failures.gl_context || !device) return nullptr;
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 16, 0, 0, nullptr);
    if (!context) return nullptr;
    PlatformGlContext* c = static_cast<PlatformGlContext*>(std::malloc(sizeof(PlatformGlContext)));
    if (!c) {
        OSMesaDestroyContext(context);
        return nullptr;
    }
    c->context = context;
    return c;
}

bool platform_gl_make_current(PlatformDevice* device, PlatformGlContext* context) {
    if (!context) {
        if (hs.current_context) OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
        hs.current_context = nullptr;
        hs.current_window = nullptr;
        return true;
    }
    PlatformWindow* w = reinterpret_cast<PlatformWindow*>(device);
    if (!headless_window_alive(w)) return false;
    hs.current_context = context;
    hs.current_window = w;
    return headless_bind_buffer();
}

void platform_gl_swap(PlatformDevice* device) {
    hs.swap_count++;
    if (hs.hooks.on_swap) hs.hooks.on_swap(reinterpret_cast<PlatformWindow*>(device));
}

void platform_gl_context_delete(PlatformGlContext* context) {
    if (!context) return;
    if (hs.current_context == context) platform_gl_make_current(nullptr, nullptr);
    OSMesaDestroyContext(context->context);
    std::free(context);
}

void platform_gl_device_release(PlatformWindow*, PlatformDevice*) {}

void* headless_gl_proc(const char* name) { return reinterpret_cast<void*>(OSMesaGetProcAddress(name)); }

// ---- sound ----------------------------------------------------------------------

bool platform_audio_open(uint32_t rate, PlatformAudioFill fill) {
    if (hs.failures.audio || !fill || hs.audio_open) return false;
    hs.audio_open = true;
    hs.audio_rate = rate;
    hs.audio_fill = fill;
    hs.audio_handed = 0;
    return true;
}

void platform_audio_close() {
    hs.audio_open = false;
    hs.audio_fill = nullptr;
}

int64_t platform_audio_frames_played() {
    if (!hs.audio_open) return 0;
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
