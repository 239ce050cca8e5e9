// The Win32 backend: the platform contract on user32, gdi32, WGL and kernel32 (the sound
// device is win32_audio.cpp). The window is the system's HWND, cast to PlatformWindow;
// its class's handler window_proc turns the messages into the contract's events, and
// does what the system expects of the rest itself: no pointer (WM_SETCURSOR), no erased
// background, the quit message after the destruction, default processing for whatever
// the show leaves alone. Main thread only.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/platform.h"

namespace {

constexpr DWORD windowed_style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;  // 0x00CA0000

// The one window's device and context, and what the borderless mode replaced.
struct Win32Window {
    HDC device;
    HGLRC context;
    DWORD saved_style;
    DWORD saved_ex_style;
    WINDOWPLACEMENT saved_placement;
};
Win32Window win32;

HWND hwnd_of(PlatformWindow* window) { return reinterpret_cast<HWND>(window); }

// The class's handler: called by the system on the main thread (dispatch, and
// re-entrantly from the window calls).
LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_SETCURSOR) {
        SetCursor(nullptr);
        return 1;
    }
    if (message == WM_ERASEBKGND) return 0;
    PlatformEvent event = {};
    event.window = reinterpret_cast<PlatformWindow*>(hwnd);
    event.x = int16_t(LOWORD(lparam));  // the pointer's client position
    event.y = int16_t(HIWORD(lparam));
    const uint32_t button = message - WM_LBUTTONDOWN;  // down, up, double click for each button in turn
    if (message == WM_DESTROY) {
        event.kind = event_destroy;
        app_event(&event);
        PostQuitMessage(0);
        return 0;
    } else if (message == WM_SIZE) {
        event.kind = event_size;
        event.x = LOWORD(lparam);
        event.y = HIWORD(lparam);
    } else if (message == WM_CLOSE) {
        event.kind = event_close;
    } else if ((message & ~5u) == WM_KEYDOWN) {  // WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP
        event.kind = event_key;
        event.down = (message & 1) == 0;
        event.code = uint32_t(wparam);
        // a system key without Alt (F10, any key while no window has the focus, as when
        // minimised) is no key the show knows
        if (message & 4) {
            event.alt = (lparam & (LPARAM(1) << 29)) != 0;
            if (!event.alt) event.code = 0;
        }
    } else if (message == WM_MOUSEMOVE) {
        event.kind = event_move;
    } else if (button < 9 && button % 3 != 2) {  // the class asks for no double clicks
        event.kind = event_button;
        event.down = button % 3 == 0;
        event.code = button / 3;  // button_left, button_right, button_middle
    } else if (message == WM_MOUSEWHEEL || message == WM_MOUSEHWHEEL) {
        event.kind = event_wheel;
        const int32_t steps = int16_t(HIWORD(wparam)) / WHEEL_DELTA;
        event.x = message == WM_MOUSEHWHEEL ? steps : 0;
        event.y = message == WM_MOUSEWHEEL ? steps : 0;
    } else {
        return DefWindowProcA(hwnd, message, wparam, lparam);
    }
    return app_event(&event) ? 0 : DefWindowProcA(hwnd, message, wparam, lparam);
}

}  // namespace

// ---- window ---------------------------------------------------------------------------

PlatformWindow* platform_window_create(const char* class_name, const char* title, int32_t client_width,
                                       int32_t client_height) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc = {};
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = window_proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // the exe's icon resource 1 (kdx_intro.rc); none in a build without it
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(1));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = class_name;
    if (RegisterClassA(&wc) == 0) return nullptr;
    // the outer size for the client size, centred in the work area (a failed reading
    // leaves the client size and an empty area)
    RECT outer = {0, 0, client_width, client_height};
    AdjustWindowRectEx(&outer, windowed_style, FALSE, 0);
    RECT work = {0, 0, 0, 0};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    const int32_t width = outer.right - outer.left, height = outer.bottom - outer.top;
    const int32_t x = work.left + (work.right - work.left - width) / 2;
    const int32_t y = work.top + (work.bottom - work.top - height) / 2;
    // created hidden: WS_VISIBLE is not in the style
    HWND hwnd =
        CreateWindowExA(0, class_name, title, windowed_style, x, y, width, height, nullptr, nullptr, instance, nullptr);
    return reinterpret_cast<PlatformWindow*>(hwnd);
}

void platform_window_destroy(PlatformWindow* window) { DestroyWindow(hwnd_of(window)); }

void platform_window_show(PlatformWindow* window) { ShowWindow(hwnd_of(window), SW_SHOWDEFAULT); }

bool platform_window_minimised(PlatformWindow* window) { return IsIconic(hwnd_of(window)) != FALSE; }

bool platform_client_size(PlatformWindow* window, int32_t* width, int32_t* height) {
    if (!width || !height) return false;
    *width = 0;
    *height = 0;
    RECT r;
    if (!GetClientRect(hwnd_of(window), &r)) return false;
    *width = r.right - r.left;
    *height = r.bottom - r.top;
    return true;
}

// Borderless: the popup style over the nearest monitor's whole rectangle (taskbar area
// included) in the top-most layer, after keeping the style, the extended style and the
// placement; windowed: those put back, out of the top-most layer where it stands.
bool platform_fullscreen(PlatformWindow* window, bool on) {
    HWND hwnd = hwnd_of(window);
    if (!on) {
        SetWindowLongA(hwnd, GWL_STYLE, LONG(win32.saved_style));
        SetWindowLongA(hwnd, GWL_EXSTYLE, LONG(win32.saved_ex_style));
        SetWindowPlacement(hwnd, &win32.saved_placement);
        SetWindowPos(hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
        return true;
    }
    const bool visible = IsWindowVisible(hwnd) != FALSE;
    HMONITOR monitor = MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info = {};
    info.cbSize = sizeof info;  // 40
    if (!monitor || !GetMonitorInfoA(monitor, &info)) return false;
    win32.saved_style = DWORD(GetWindowLongA(hwnd, GWL_STYLE));
    win32.saved_ex_style = DWORD(GetWindowLongA(hwnd, GWL_EXSTYLE));
    win32.saved_placement.length = sizeof win32.saved_placement;  // 44
    GetWindowPlacement(hwnd, &win32.saved_placement);
    SetWindowLongA(hwnd, GWL_STYLE, LONG(WS_POPUP | (visible ? WS_VISIBLE : 0u)));
    SetWindowLongA(hwnd, GWL_EXSTYLE, 0);
    const RECT& r = info.rcMonitor;
    SetWindowPos(hwnd, HWND_TOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_FRAMECHANGED | (visible ? SWP_SHOWWINDOW : 0u));
    return true;
}

// The window class carries the exe's icon resource (platform_window_create).
void platform_window_icon(PlatformWindow*, const uint8_t*, int32_t, int32_t) {}

// ---- time -----------------------------------------------------------------------------

bool platform_counter(int64_t* ticks) {
    if (!ticks) return false;
    *ticks = 0;
    LARGE_INTEGER v;
    if (!QueryPerformanceCounter(&v)) return false;
    *ticks = v.QuadPart;
    return true;
}

bool platform_counter_frequency(int64_t* ticks_per_second) {
    if (!ticks_per_second) return false;
    *ticks_per_second = 0;
    LARGE_INTEGER v;
    if (!QueryPerformanceFrequency(&v)) return false;
    *ticks_per_second = v.QuadPart;
    return true;
}

void platform_sleep_ms(uint32_t milliseconds) { Sleep(milliseconds); }

// ---- GL: a pixel format on the window's own device context, then a WGL context ---------

bool platform_gl_create(PlatformWindow* window) {
    win32.device = GetDC(hwnd_of(window));
    if (!win32.device) return false;
    PIXELFORMATDESCRIPTOR pfd = {};
    pfd.nSize = sizeof pfd;  // 40
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;  // 0x25
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 24;
    pfd.cDepthBits = 16;
    pfd.iLayerType = PFD_MAIN_PLANE;
    int format = ChoosePixelFormat(win32.device, &pfd);
    if (format == 0 || !SetPixelFormat(win32.device, format, &pfd)) return false;
    win32.context = wglCreateContext(win32.device);
    return win32.context && wglMakeCurrent(win32.device, win32.context);
}

void platform_gl_swap(PlatformWindow*) {
    if (win32.device) SwapBuffers(win32.device);
}

void platform_gl_delete(PlatformWindow* window) {
    if (win32.context) {
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(win32.context);
        win32.context = nullptr;
    }
    if (win32.device) {
        ReleaseDC(hwnd_of(window), win32.device);
        win32.device = nullptr;
    }
}
