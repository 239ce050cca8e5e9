// The SDL2 backend of the platform contract: the Linux desktop.
// One window with an OpenGL 1.1 compatibility context; borderless full screen is
// SDL's desktop full screen (no mode change); SDL events are translated into the
// show's message set; the sound device pulls 1024-frame buffers on SDL's thread.
#include "platform/platform.h"

#include "platform/input.h"

#include <SDL.h>
#include <atomic>
#include <cstdlib>
#include <cstring>

struct PlatformWindow {
    SDL_Window* sdl;
    bool alive;
    bool has_device;  // a GL device was taken: the SDL window outlives destruction until released
    PlatformMessageHandler handler;
    uint32_t style;
    uint32_t ex_style;
    bool fullscreen;
    PlatformRect windowed;  // client rectangle of the windowed mode
};

struct PlatformGlContext {
    SDL_GLContext context;
};

namespace {

constexpr int queue_slots = 64;

struct SdlState {
    bool video_ready;
    char class_name[64];
    PlatformMessageHandler handler;
    PlatformWindow window;  // the show has one window
    PlatformGlContext gl_context;
    PlatformMessage queue[queue_slots];  // posted messages, taken before SDL's events
    int queue_head, queue_count;
    // sound
    SDL_AudioDeviceID audio_device;
    PlatformAudioFill audio_fill;
    // frames copied out to SDL by the callback (its thread writes, the main thread reads)
    std::atomic<int64_t> audio_handed;
    int32_t audio_device_frames;  // the device buffer SDL plays from: handed but not yet heard
    int16_t staging[platform_audio_frames * 2];
    int32_t staging_left;  // frames of the staging buffer not yet handed to SDL
};

SdlState sdl_state;
PlatformInstance* const sdl_instance = reinterpret_cast<PlatformInstance*>(&sdl_state);

bool sdl_video_init() {
    if (sdl_state.video_ready) return true;
    // the user's choice wins: hints at normal priority never override the environment
    SDL_SetHint(SDL_HINT_APP_NAME, "kdx_intro");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");  // borderless, not a mode change
    setenv("SDL_VIDEO_X11_WMCLASS", sdl_state.class_name[0] ? sdl_state.class_name : "KDXReplayWindow", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    // With no display SDL falls back to a driver that shows nothing: the show would play its
    // music to nobody and never end. Only a driver the user named may be an invisible one.
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    const char* driver = SDL_GetCurrentVideoDriver();
    if ((asked == nullptr || asked[0] == '\0') && driver != nullptr &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    sdl_state.video_ready = true;
    std::atexit(SDL_Quit);
    return true;
}

void sdl_post(PlatformWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    if (sdl_state.queue_count == queue_slots) return;
    sdl_state.queue[(sdl_state.queue_head + sdl_state.queue_count) % queue_slots] =
        PlatformMessage{window, message, wparam, lparam};
    sdl_state.queue_count++;
}

bool sdl_queue_take(PlatformMessage* message) {
    if (sdl_state.queue_count == 0) return false;
    *message = sdl_state.queue[sdl_state.queue_head];
    sdl_state.queue_head = (sdl_state.queue_head + 1) % queue_slots;
    sdl_state.queue_count--;
    return true;
}

PlatformWindow* sdl_live_window(uint32_t window_id) {
    PlatformWindow* w = &sdl_state.window;
    if (!w->alive || !w->sdl) return nullptr;
    if (window_id != 0 && SDL_GetWindowID(w->sdl) != window_id) return nullptr;
    return w;
}

void sdl_hide_pointer() { SDL_ShowCursor(SDL_DISABLE); }

// Win32 virtual-key codes for the SDL keys the show or the system may care about.
uint32_t sdl_key_code(SDL_Keycode sym) {
    if (sym >= 'a' && sym <= 'z') return uint32_t(sym - 'a' + 'A');
    if (sym >= '0' && sym <= '9') return uint32_t(sym);
    if (sym >= SDLK_F1 && sym <= SDLK_F12) return 0x70u + uint32_t(sym - SDLK_F1);
    switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return key_return;
    case SDLK_ESCAPE: return key_escape;
    case SDLK_SPACE: return 0x20;
    case SDLK_TAB: return 0x09;
    case SDLK_BACKSPACE: return 0x08;
    case SDLK_LEFT: return 0x25;
    case SDLK_UP: return 0x26;
    case SDLK_RIGHT: return 0x27;
    case SDLK_DOWN: return 0x28;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return 0x10;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return 0x11;
    case SDLK_LALT:
    case SDLK_RALT: return 0x12;
    default: return uint32_t(sym) & 0xFFFFu;
    }
}

// One SDL event into zero, one or two messages; false when it means nothing to the show.
bool sdl_translate(const SDL_Event& e, PlatformMessage* out) {
    PlatformWindow* w = nullptr;
    switch (e.type) {
    case SDL_QUIT:
        // a termination request or the last window's close: the show's close request
        w = sdl_live_window(0);
        if (!w) return false;
        *out = PlatformMessage{w, msg_close, 0, 0};
        return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        w = sdl_live_window(e.key.windowID);
        if (!w) return false;
        *out = input_key(w, sdl_key_code(e.key.keysym.sym), e.key.keysym.scancode, e.type == SDL_KEYDOWN,
                         (e.key.keysym.mod & KMOD_ALT) != 0, e.key.repeat != 0);
        return true;
    case SDL_MOUSEMOTION:
        w = sdl_live_window(e.motion.windowID);
        if (!w) return false;
        sdl_post(w, msg_set_cursor, 0, 0);
        *out = PlatformMessage{w, msg_mouse_move, 0, input_point(e.motion.x, e.motion.y)};
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        w = sdl_live_window(e.button.windowID);
        if (!w) return false;
        InputButton button = input_left;
        if (e.button.button == SDL_BUTTON_RIGHT)
            button = input_right;
        else if (e.button.button == SDL_BUTTON_MIDDLE)
            button = input_middle;
        else if (e.button.button != SDL_BUTTON_LEFT)
            return false;
        *out = input_button(w, button, e.type == SDL_MOUSEBUTTONDOWN, e.button.x, e.button.y);
        return true;
    }
    case SDL_MOUSEWHEEL:
        w = sdl_live_window(e.wheel.windowID);
        if (!w) return false;
        *out = input_wheel(w, e.wheel.x, e.wheel.y);
        return true;
    case SDL_WINDOWEVENT:
        w = sdl_live_window(e.window.windowID);
        if (!w) return false;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            int32_t width = 0, height = 0;
            SDL_GL_GetDrawableSize(w->sdl, &width, &height);
            *out = PlatformMessage{w, msg_size, 0, input_point(width, height)};
            return true;
        }
        case SDL_WINDOWEVENT_MINIMIZED: *out = PlatformMessage{w, msg_size, 0, 0}; return true;
        case SDL_WINDOWEVENT_RESTORED: {
            int32_t width = 0, height = 0;
            SDL_GL_GetDrawableSize(w->sdl, &width, &height);
            *out = PlatformMessage{w, msg_size, 0, input_point(width, height)};
            return true;
        }
        case SDL_WINDOWEVENT_ENTER:
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_SHOWN: *out = PlatformMessage{w, msg_set_cursor, 0, 0}; return true;
        case SDL_WINDOWEVENT_EXPOSED: *out = PlatformMessage{w, msg_erase_background, 0, 0}; return true;
        case SDL_WINDOWEVENT_CLOSE: *out = PlatformMessage{w, msg_close, 0, 0}; return true;
        default: return false;
        }
    default: return false;
    }
}

void sdl_apply_windowed(PlatformWindow* w) {
    const PlatformRect& r = w->windowed;
    SDL_SetWindowBordered(w->sdl, (w->style & style_popup) ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowSize(w->sdl, r.right - r.left, r.bottom - r.top);
    SDL_SetWindowPosition(w->sdl, r.left, r.top);
}

// Runs on SDL's audio thread; hands out 1024-frame renders however SDL slices its buffers.
void SDLCALL sdl_audio_callback(void*, Uint8* stream, int len) {
    int16_t* out = reinterpret_cast<int16_t*>(stream);
    int32_t frames = len / 4;
    while (frames > 0) {
        if (sdl_state.staging_left == 0) {
            sdl_state.audio_fill(sdl_state.staging, platform_audio_frames);
            sdl_state.staging_left = platform_audio_frames;
        }
        int32_t n = frames < sdl_state.staging_left ? frames : sdl_state.staging_left;
        std::memcpy(out, sdl_state.staging + (platform_audio_frames - sdl_state.staging_left) * 2, size_t(n) * 4);
        out += n * 2;
        frames -= n;
        sdl_state.staging_left -= n;
    }
    sdl_state.audio_handed.fetch_add(len / 4, std::memory_order_release);
}

}  // namespace

// ---- process and window -------------------------------------------------------------

PlatformInstance* platform_instance() { return sdl_instance; }

bool platform_class_register(PlatformInstance*, const char* class_name, PlatformMessageHandler handler) {
    if (!class_name || !handler || std::strlen(class_name) >= sizeof sdl_state.class_name) return false;
    std::strcpy(sdl_state.class_name, class_name);
    sdl_state.handler = handler;
    return sdl_video_init();
}

bool platform_outer_size(int32_t client_width, int32_t client_height, uint32_t, int32_t* outer_width,
                         int32_t* outer_height) {
    // SDL places and sizes windows by their client area; the frame is the window manager's
    if (!outer_width || !outer_height) return false;
    *outer_width = client_width;
    *outer_height = client_height;
    return true;
}

bool platform_work_area(PlatformRect* area) {
    if (!area || !sdl_video_init()) return false;
    SDL_Rect r;
    if (SDL_GetDisplayUsableBounds(0, &r) != 0 && SDL_GetDisplayBounds(0, &r) != 0) return false;
    *area = PlatformRect{r.x, r.y, r.x + r.w, r.y + r.h};
    return true;
}

PlatformWindow* platform_window_create(PlatformInstance*, const char* class_name, const char* title, uint32_t style,
                                       int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!class_name || std::strcmp(class_name, sdl_state.class_name) != 0 || !sdl_state.handler) return nullptr;
    if (sdl_state.window.alive || sdl_state.window.sdl || !sdl_video_init()) return nullptr;
    // the pixel format: 24-bit colour, no alpha, 16-bit depth, double buffered
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_Window* sdl = SDL_CreateWindow(title, x, y, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!sdl) return nullptr;
    PlatformWindow* w = &sdl_state.window;
    *w = PlatformWindow{};
    w->sdl = sdl;
    w->alive = true;
    w->handler = sdl_state.handler;
    w->style = style & ~style_visible;
    w->windowed = PlatformRect{x, y, x + width, y + height};
    sdl_hide_pointer();
    return w;
}

void platform_window_destroy(PlatformWindow* window) {
    if (!window || !window->alive) return;
    window->handler(window, msg_destroy, 0, 0);
    window->alive = false;
    SDL_HideWindow(window->sdl);
    if (!window->has_device) {
        SDL_DestroyWindow(window->sdl);
        window->sdl = nullptr;
    }
}

void platform_window_show(PlatformWindow* window, int32_t) {
    if (!window || !window->alive) return;
    SDL_ShowWindow(window->sdl);
    window->style |= style_visible;
    sdl_hide_pointer();
}

bool platform_window_visible(PlatformWindow* window) {
    return window && window->alive && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_SHOWN) != 0;
}

bool platform_window_minimised(PlatformWindow* window) {
    return window && window->alive && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_MINIMIZED) != 0;
}

bool platform_client_size(PlatformWindow* window, int32_t* width, int32_t* height) {
    if (!window || !window->alive || !width || !height) return false;
    SDL_GL_GetDrawableSize(window->sdl, width, height);
    return true;
}

bool platform_monitor_rect(PlatformWindow* window, PlatformRect* rect) {
    if (!window || !window->alive || !rect) return false;
    int display = SDL_GetWindowDisplayIndex(window->sdl);
    if (display < 0) display = 0;
    SDL_Rect r;
    if (SDL_GetDisplayBounds(display, &r) != 0) return false;
    *rect = PlatformRect{r.x, r.y, r.x + r.w, r.y + r.h};
    return true;
}

uint32_t platform_style_get(PlatformWindow* window, bool extended) {
    if (!window || !window->alive) return 0;
    if (extended) return window->ex_style;
    return platform_window_visible(window) ? window->style | style_visible : window->style & ~style_visible;
}

void platform_style_set(PlatformWindow* window, bool extended, uint32_t style) {
    if (!window || !window->alive) return;
    if (extended)
        window->ex_style = style;
    else
        window->style = style;
}

bool platform_placement_get(PlatformWindow* window, PlatformPlacement* placement) {
    if (!window || !window->alive || !placement || placement->length != placement_length) return false;
    if (!window->fullscreen) {
        int32_t x = 0, y = 0, w = 0, h = 0;
        SDL_GetWindowPosition(window->sdl, &x, &y);
        SDL_GetWindowSize(window->sdl, &w, &h);
        window->windowed = PlatformRect{x, y, x + w, y + h};
    }
    *placement = PlatformPlacement{};
    placement->length = placement_length;
    placement->show_command = 1;
    placement->normal_position = window->windowed;
    return true;
}

void platform_placement_set(PlatformWindow* window, const PlatformPlacement* placement) {
    if (!window || !window->alive || !placement) return;
    window->windowed = placement->normal_position;
    // in full screen the size would be lost: it is applied once full screen is left
    if (!window->fullscreen) sdl_apply_windowed(window);
}

void platform_window_topmost(PlatformWindow* window, const PlatformRect* rect, bool show) {
    if (!window || !window->alive || !rect) return;
    SDL_SetWindowBordered(window->sdl, SDL_FALSE);
    // placed over the monitor first, so that a display without a window manager agrees
    SDL_SetWindowPosition(window->sdl, rect->left, rect->top);
    SDL_SetWindowSize(window->sdl, rect->right - rect->left, rect->bottom - rect->top);
    SDL_SetWindowFullscreen(window->sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
    window->fullscreen = true;
    if (show) SDL_ShowWindow(window->sdl);
    sdl_hide_pointer();
}

void platform_window_not_topmost(PlatformWindow* window) {
    if (!window || !window->alive) return;
    if (window->fullscreen) {
        SDL_SetWindowFullscreen(window->sdl, 0);
        window->fullscreen = false;
        sdl_apply_windowed(window);  // the windowed size after leaving, not before
    }
    SDL_ShowWindow(window->sdl);
    sdl_hide_pointer();
}

void platform_cursor_none(PlatformWindow*) { sdl_hide_pointer(); }

void platform_window_icon(PlatformWindow* window, const uint8_t* rgba, int32_t width, int32_t height) {
    if (!window || !window->sdl || !rgba || width <= 0 || height <= 0) return;
    // window managers scale icons as squares: the picture goes centred on a transparent
    // square; SDL keeps its own copy of the icon
    SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba), width, height, 32, width * 4,
                                                              SDL_PIXELFORMAT_RGBA32);
    const int side = width > height ? width : height;
    SDL_Surface* icon = picture ? SDL_CreateRGBSurfaceWithFormat(0, side, side, 32, SDL_PIXELFORMAT_RGBA32) : nullptr;
    if (icon) {
        SDL_Rect at = {(side - width) / 2, (side - height) / 2, width, height};
        SDL_FillRect(icon, nullptr, 0);
        SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_NONE);
        if (SDL_BlitSurface(picture, nullptr, icon, &at) == 0) SDL_SetWindowIcon(window->sdl, icon);
        SDL_FreeSurface(icon);
    }
    if (picture) SDL_FreeSurface(picture);
}

// ---- messages -------------------------------------------------------------------

bool platform_message_take(PlatformMessage* message) {
    if (!message) return false;
    for (;;) {
        if (sdl_queue_take(message)) {
            if (message->message == msg_quit || (message->window && message->window->alive)) return true;
            continue;
        }
        SDL_Event e;
        if (!sdl_state.video_ready || !SDL_PollEvent(&e)) return false;
        if (sdl_translate(e, message)) return true;
    }
}

intptr_t platform_message_dispatch(const PlatformMessage* message) {
    if (!message || !message->window || !message->window->alive) return 0;
    return message->window->handler(message->window, message->message, message->wparam, message->lparam);
}

void platform_post_quit(int32_t exit_code) { sdl_post(nullptr, msg_quit, uintptr_t(exit_code), 0); }

intptr_t platform_default_proc(PlatformWindow* window, uint32_t message, uintptr_t wparam, intptr_t) {
    if (message == msg_sys_key_down && wparam == key_f4) sdl_post(window, msg_close, 0, 0);
    return 0;
}

// ---- time -----------------------------------------------------------------------

bool platform_counter(int64_t* ticks) {
    if (!ticks) return false;
    *ticks = int64_t(SDL_GetPerformanceCounter());
    return true;
}

bool platform_counter_frequency(int64_t* ticks_per_second) {
    if (!ticks_per_second) return false;
    *ticks_per_second = int64_t(SDL_GetPerformanceFrequency());
    return *ticks_per_second > 0;
}

void platform_sleep_ms(uint32_t milliseconds) { SDL_Delay(milliseconds); }

// ---- GL ----------------------------------------------------------------------

PlatformDevice* platform_gl_device_get(PlatformWindow* window) {
    if (!window || !window->alive) return nullptr;
    window->has_device = true;
    return reinterpret_cast<PlatformDevice*>(window);
}

// The format was chosen when the window was created (SDL needs it then).
bool platform_gl_pixel_format(PlatformDevice* device) { return device != nullptr; }

PlatformGlContext* platform_gl_context_create(PlatformDevice* device) {
    PlatformWindow* w = reinterpret_cast<PlatformWindow*>(device);
    if (!w || !w->sdl || sdl_state.gl_context.context) return nullptr;
    SDL_GLContext context = SDL_GL_CreateContext(w->sdl);
    if (!context) return nullptr;
    sdl_state.gl_context.context = context;  // the one context lives in fixed storage
    return &sdl_state.gl_context;
}

bool platform_gl_make_current(PlatformDevice* device, PlatformGlContext* context) {
    PlatformWindow* w = reinterpret_cast<PlatformWindow*>(device);
    if (!context) return SDL_GL_MakeCurrent(w ? w->sdl : nullptr, nullptr) == 0;
    if (!w || !w->sdl) return false;
    return SDL_GL_MakeCurrent(w->sdl, context->context) == 0;
}

void platform_gl_swap(PlatformDevice* device) {
    PlatformWindow* w = reinterpret_cast<PlatformWindow*>(device);
    if (w && w->sdl) SDL_GL_SwapWindow(w->sdl);
}

void platform_gl_context_delete(PlatformGlContext* context) {
    if (!context || !context->context) return;
    SDL_GL_DeleteContext(context->context);
    context->context = nullptr;
}

void platform_gl_device_release(PlatformWindow* window, PlatformDevice*) {
    if (!window) return;
    window->has_device = false;
    if (!window->alive && window->sdl) {
        SDL_DestroyWindow(window->sdl);
        window->sdl = nullptr;
    }
}

// ---- sound ----------------------------------------------------------------------

bool platform_audio_open(uint32_t rate, PlatformAudioFill fill) {
    if (!fill || sdl_state.audio_device != 0) return false;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = int(rate);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = platform_audio_frames;
    want.callback = sdl_audio_callback;
    SDL_AudioSpec have;
    sdl_state.audio_fill = fill;
    sdl_state.staging_left = 0;
    sdl_state.audio_handed.store(0, std::memory_order_relaxed);
    // no format changes allowed: SDL converts if the card differs
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    sdl_state.audio_device = device;
    sdl_state.audio_device_frames = int32_t(have.samples);
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void platform_audio_close() {
    if (sdl_state.audio_device == 0) return;
    SDL_CloseAudioDevice(sdl_state.audio_device);  // waits for a running callback
    sdl_state.audio_device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// SDL hands each buffer the callback filled to the device and plays it while the
// callback fills the next one: what is heard trails the handed count by that buffer.
int64_t platform_audio_frames_played() {
    if (sdl_state.audio_device == 0) return 0;
    const int64_t played =
        sdl_state.audio_handed.load(std::memory_order_acquire) - int64_t(sdl_state.audio_device_frames);
    return played > 0 ? played : 0;
}
