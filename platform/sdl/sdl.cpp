// The SDL2 backend of the platform contract: the Linux desktop.
// One window with an OpenGL 1.1 compatibility context; borderless full screen is
// SDL's desktop full screen (no mode change); SDL events are translated into the
// contract's events; the sound device pulls 1024-frame buffers on SDL's thread.
#include "platform/sdl/sdl.h"

#include <SDL.h>
#include <atomic>
#include <cstdlib>
#include <cstring>

struct PlatformWindow {
    SDL_Window* sdl;
    bool alive;
    bool has_context;  // a GL context was made: the SDL window outlives destruction until it goes
    bool fullscreen;
    SDL_Rect windowed;  // client position and size of the windowed mode
};

namespace {

struct SdlState {
    bool video_ready;
    PlatformWindow window;  // the show has one window
    SDL_GLContext gl_context;
    bool close_pending;  // asked for by the default processing of Alt+F4, delivered before SDL's events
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

bool sdl_video_init(const char* class_name) {
    if (sdl_state.video_ready) return true;
    // the user's choice wins: hints at normal priority never override the environment
    SDL_SetHint(SDL_HINT_APP_NAME, "kdx_intro");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");  // borderless, not a mode change
    setenv("SDL_VIDEO_X11_WMCLASS", class_name, 0);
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
    return true;
}

PlatformWindow* sdl_live_window(uint32_t window_id) {
    PlatformWindow* w = &sdl_state.window;
    if (!w->alive || !w->sdl) return nullptr;
    if (window_id != 0 && SDL_GetWindowID(w->sdl) != window_id) return nullptr;
    return w;
}

void sdl_hide_pointer() { SDL_ShowCursor(SDL_DISABLE); }

// Virtual-key codes for the SDL keys the show or the system may care about.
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

// Hands the event to the show; what it leaves alone gets the system's default: Alt+F4
// asks for a close.
void sdl_deliver(const PlatformEvent& event) {
    if (app_event(&event)) return;
    if (event.kind == event_key && event.down && event.alt && event.code == key_f4) sdl_state.close_pending = true;
}

void sdl_deliver_size(PlatformWindow* w, bool minimised) {
    int32_t width = 0, height = 0;
    if (!minimised) SDL_GL_GetDrawableSize(w->sdl, &width, &height);
    sdl_deliver(PlatformEvent{event_size, false, false, 0, width, height, w});
}

// One SDL event into the show's event, if it means anything to the show.
void sdl_translate(const SDL_Event& e) {
    PlatformWindow* w = nullptr;
    switch (e.type) {
    case SDL_QUIT:
        // a termination request or the last window's close: the show's close request
        if ((w = sdl_live_window(0))) sdl_deliver(PlatformEvent{event_close, false, false, 0, 0, 0, w});
        return;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        if (!(w = sdl_live_window(e.key.windowID))) return;
        const uint32_t code = sdl_key_code(e.key.keysym.sym);
        const bool alt = (e.key.keysym.mod & KMOD_ALT) != 0 || code == 0x12;
        sdl_deliver(PlatformEvent{event_key, e.type == SDL_KEYDOWN, alt, code, 0, 0, w});
        return;
    }
    case SDL_MOUSEMOTION:
        if (!(w = sdl_live_window(e.motion.windowID))) return;
        sdl_hide_pointer();
        sdl_deliver(PlatformEvent{event_move, false, false, 0, e.motion.x, e.motion.y, w});
        return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (!(w = sdl_live_window(e.button.windowID))) return;
        uint32_t button = button_left;
        if (e.button.button == SDL_BUTTON_RIGHT)
            button = button_right;
        else if (e.button.button == SDL_BUTTON_MIDDLE)
            button = button_middle;
        else if (e.button.button != SDL_BUTTON_LEFT)
            return;
        sdl_deliver(
            PlatformEvent{event_button, e.type == SDL_MOUSEBUTTONDOWN, false, button, e.button.x, e.button.y, w});
        return;
    }
    case SDL_MOUSEWHEEL:
        if (!(w = sdl_live_window(e.wheel.windowID))) return;
        sdl_deliver(PlatformEvent{event_wheel, false, false, 0, e.wheel.x, e.wheel.y, w});
        return;
    case SDL_WINDOWEVENT:
        if (!(w = sdl_live_window(e.window.windowID))) return;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED: sdl_deliver_size(w, false); return;
        case SDL_WINDOWEVENT_MINIMIZED: sdl_deliver_size(w, true); return;
        case SDL_WINDOWEVENT_ENTER:
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_SHOWN: sdl_hide_pointer(); return;
        case SDL_WINDOWEVENT_CLOSE: sdl_deliver(PlatformEvent{event_close, false, false, 0, 0, 0, w}); return;
        default: return;
        }
    default: return;
    }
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

void sdl_events_pump() {
    for (;;) {
        if (sdl_state.close_pending) {
            sdl_state.close_pending = false;
            if (PlatformWindow* w = sdl_live_window(0))
                sdl_deliver(PlatformEvent{event_close, false, false, 0, 0, 0, w});
            continue;
        }
        SDL_Event e;
        if (!sdl_state.video_ready || !SDL_PollEvent(&e)) return;
        sdl_translate(e);
    }
}

// Not at exit: when the X server dies, Xlib's fatal error handler calls exit, and SDL_Quit
// run then would spin on the dead connection for ever instead of letting the process end.
void sdl_shutdown() {
    SDL_Quit();
    sdl_state.video_ready = false;
}

// ---- window ---------------------------------------------------------------------------

PlatformWindow* platform_window_create(const char* class_name, const char* title, int32_t client_width,
                                       int32_t client_height) {
    if (!class_name || sdl_state.window.alive || sdl_state.window.sdl || !sdl_video_init(class_name)) return nullptr;
    // SDL places and sizes windows by their client area (the frame is the window manager's),
    // centred in the usable bounds of the first display (an empty area when they cannot be read)
    SDL_Rect work = {0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &work) != 0 && SDL_GetDisplayBounds(0, &work) != 0) work = SDL_Rect{0, 0, 0, 0};
    const int32_t x = work.x + (work.w - client_width) / 2, y = work.y + (work.h - client_height) / 2;
    // the pixel format: 24-bit colour, no alpha, 16-bit depth, double buffered
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_Window* sdl = SDL_CreateWindow(title, x, y, client_width, client_height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!sdl) return nullptr;
    PlatformWindow* w = &sdl_state.window;
    *w = PlatformWindow{};
    w->sdl = sdl;
    w->alive = true;
    w->windowed = SDL_Rect{x, y, client_width, client_height};
    sdl_hide_pointer();
    return w;
}

void platform_window_destroy(PlatformWindow* window) {
    if (!window || !window->alive) return;
    const PlatformEvent destroyed = {event_destroy, false, false, 0, 0, 0, window};
    app_event(&destroyed);
    window->alive = false;
    SDL_HideWindow(window->sdl);
    if (!window->has_context) {
        SDL_DestroyWindow(window->sdl);
        window->sdl = nullptr;
    }
}

void platform_window_show(PlatformWindow* window) {
    if (!window || !window->alive) return;
    SDL_ShowWindow(window->sdl);
    sdl_hide_pointer();
}

bool platform_window_minimised(PlatformWindow* window) {
    return window && window->alive && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_MINIMIZED) != 0;
}

bool platform_client_size(PlatformWindow* window, int32_t* width, int32_t* height) {
    if (!window || !window->alive || !width || !height) return false;
    SDL_GL_GetDrawableSize(window->sdl, width, height);
    return true;
}

bool platform_fullscreen(PlatformWindow* window, bool on) {
    if (!window || !window->alive) return false;
    SDL_Window* sdl = window->sdl;
    if (on) {
        const bool visible = (SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN) != 0;
        int display = SDL_GetWindowDisplayIndex(sdl);
        if (display < 0) display = 0;
        SDL_Rect monitor;
        if (SDL_GetDisplayBounds(display, &monitor) != 0) return false;
        if (!window->fullscreen) {
            SDL_GetWindowPosition(sdl, &window->windowed.x, &window->windowed.y);
            SDL_GetWindowSize(sdl, &window->windowed.w, &window->windowed.h);
        }
        SDL_SetWindowBordered(sdl, SDL_FALSE);
        // placed over the monitor first, so that a display without a window manager agrees
        SDL_SetWindowPosition(sdl, monitor.x, monitor.y);
        SDL_SetWindowSize(sdl, monitor.w, monitor.h);
        SDL_SetWindowFullscreen(sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
        window->fullscreen = true;
        if (visible) SDL_ShowWindow(sdl);
    } else {
        if (window->fullscreen) {
            SDL_SetWindowFullscreen(sdl, 0);
            window->fullscreen = false;
            // the windowed size after leaving, not before
            const SDL_Rect& r = window->windowed;
            SDL_SetWindowBordered(sdl, SDL_TRUE);
            SDL_SetWindowSize(sdl, r.w, r.h);
            SDL_SetWindowPosition(sdl, r.x, r.y);
        }
        SDL_ShowWindow(sdl);
    }
    sdl_hide_pointer();
    return true;
}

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

// The format was chosen when the window was created (SDL needs it then).
bool platform_gl_create(PlatformWindow* window) {
    if (!window || !window->alive || sdl_state.gl_context) return false;
    window->has_context = true;
    sdl_state.gl_context = SDL_GL_CreateContext(window->sdl);
    return sdl_state.gl_context && SDL_GL_MakeCurrent(window->sdl, sdl_state.gl_context) == 0;
}

void platform_gl_swap(PlatformWindow* window) {
    if (window && window->sdl) SDL_GL_SwapWindow(window->sdl);
}

void platform_gl_delete(PlatformWindow* window) {
    if (!window) return;
    if (sdl_state.gl_context) {
        SDL_GL_MakeCurrent(window->sdl, nullptr);
        SDL_GL_DeleteContext(sdl_state.gl_context);
        sdl_state.gl_context = nullptr;
    }
    window->has_context = false;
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
