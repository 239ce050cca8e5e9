// The Win32 backend: the platform contract on user32, gdi32, WGL, kernel32 and
// winmm's waveOut. Handles are the system's own, cast to the contract's types:
// PlatformInstance is the HINSTANCE, PlatformWindow the HWND, PlatformDevice the
// HDC and PlatformGlContext the HGLRC. Main thread unless a line says otherwise.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// waveOut: needs the types windows.h declares first
#include <mmsystem.h>

#include <cstddef>

#include "platform/platform.h"

static_assert(sizeof(PlatformPlacement) == sizeof(WINDOWPLACEMENT), "placement layout");
static_assert(offsetof(PlatformPlacement, normal_position) == offsetof(WINDOWPLACEMENT, rcNormalPosition),
              "placement layout");
static_assert(sizeof(PlatformRect) == sizeof(RECT), "rectangle layout");

namespace {

HWND hwnd_of(PlatformWindow* window) { return reinterpret_cast<HWND>(window); }
PlatformWindow* window_of(HWND hwnd) { return reinterpret_cast<PlatformWindow*>(hwnd); }
HDC hdc_of(PlatformDevice* device) { return reinterpret_cast<HDC>(device); }

// ---- classes: the registered handler of each class, found by the class atom ----

constexpr int class_slots = 4;
struct ClassHandler {
    ATOM atom;
    PlatformMessageHandler handler;
};
ClassHandler class_handlers[class_slots];
int class_count = 0;

// The class's WNDPROC: hands every message to the handler registered with the class.
// Called by the system on the main thread (dispatch, and re-entrantly from window calls).
LRESULT CALLBACK win32_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    ATOM atom = ATOM(GetClassWord(hwnd, GCW_ATOM));
    for (int i = 0; i < class_count; i++)
        if (class_handlers[i].atom == atom)
            return class_handlers[i].handler(window_of(hwnd), message, uintptr_t(wparam), intptr_t(lparam));
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

// The message last taken, so dispatch hands the system the whole record (time, point).
MSG last_message;

}  // namespace

// ---- process and window -------------------------------------------------------------

PlatformInstance* platform_instance() { return reinterpret_cast<PlatformInstance*>(GetModuleHandleA(nullptr)); }

bool platform_class_register(PlatformInstance* instance, const char* class_name, PlatformMessageHandler handler) {
    if (!class_name || !handler || class_count == class_slots) return false;
    WNDCLASSA wc = {};
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = win32_window_proc;
    wc.hInstance = reinterpret_cast<HINSTANCE>(instance);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // the exe's icon resource 1 (kdx_intro.rc); none in a build without it
    wc.hIcon = LoadIconA(wc.hInstance, MAKEINTRESOURCEA(1));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = class_name;
    ATOM atom = RegisterClassA(&wc);
    if (atom == 0) return false;
    class_handlers[class_count++] = ClassHandler{atom, handler};
    return true;
}

bool platform_outer_size(int32_t client_width, int32_t client_height, uint32_t style, int32_t* outer_width,
                         int32_t* outer_height) {
    if (!outer_width || !outer_height) return false;
    *outer_width = 0;
    *outer_height = 0;
    RECT r = {0, 0, client_width, client_height};
    if (!AdjustWindowRectEx(&r, style, FALSE, 0)) return false;
    *outer_width = r.right - r.left;
    *outer_height = r.bottom - r.top;
    return true;
}

bool platform_work_area(PlatformRect* area) {
    if (!area) return false;
    *area = PlatformRect{0, 0, 0, 0};
    RECT r;
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0)) return false;
    *area = PlatformRect{r.left, r.top, r.right, r.bottom};
    return true;
}

PlatformWindow* platform_window_create(PlatformInstance* instance, const char* class_name, const char* title,
                                       uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height) {
    // WS_VISIBLE is never passed: the window is created hidden and shown later
    HWND hwnd = CreateWindowExA(0, class_name, title, style & ~uint32_t(WS_VISIBLE), x, y, width, height, nullptr,
                                nullptr, reinterpret_cast<HINSTANCE>(instance), nullptr);
    return window_of(hwnd);
}

void platform_window_destroy(PlatformWindow* window) { DestroyWindow(hwnd_of(window)); }

void platform_window_show(PlatformWindow* window, int32_t show_command) { ShowWindow(hwnd_of(window), show_command); }

bool platform_window_visible(PlatformWindow* window) { return IsWindowVisible(hwnd_of(window)) != FALSE; }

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

bool platform_monitor_rect(PlatformWindow* window, PlatformRect* rect) {
    if (!rect) return false;
    *rect = PlatformRect{0, 0, 0, 0};
    HMONITOR monitor = MonitorFromWindow(hwnd_of(window), MONITOR_DEFAULTTONEAREST);
    MONITORINFO info = {};
    info.cbSize = sizeof info;  // 40
    if (!monitor || !GetMonitorInfoA(monitor, &info)) return false;
    *rect = PlatformRect{info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right, info.rcMonitor.bottom};
    return true;
}

uint32_t platform_style_get(PlatformWindow* window, bool extended) {
    return uint32_t(GetWindowLongA(hwnd_of(window), extended ? GWL_EXSTYLE : GWL_STYLE));
}

void platform_style_set(PlatformWindow* window, bool extended, uint32_t style) {
    SetWindowLongA(hwnd_of(window), extended ? GWL_EXSTYLE : GWL_STYLE, LONG(style));
}

bool platform_placement_get(PlatformWindow* window, PlatformPlacement* placement) {
    if (!placement) return false;
    WINDOWPLACEMENT wp = {};
    wp.length = sizeof wp;  // 44
    if (!GetWindowPlacement(hwnd_of(window), &wp)) return false;
    CopyMemory(placement, &wp, sizeof wp);
    return true;
}

void platform_placement_set(PlatformWindow* window, const PlatformPlacement* placement) {
    if (!placement) return;
    WINDOWPLACEMENT wp;
    CopyMemory(&wp, placement, sizeof wp);
    wp.length = sizeof wp;
    SetWindowPlacement(hwnd_of(window), &wp);
}

void platform_window_topmost(PlatformWindow* window, const PlatformRect* rect, bool show) {
    if (!rect) return;
    SetWindowPos(hwnd_of(window), HWND_TOPMOST, rect->left, rect->top, rect->right - rect->left,
                 rect->bottom - rect->top, SWP_FRAMECHANGED | (show ? SWP_SHOWWINDOW : 0u));
}

void platform_window_not_topmost(PlatformWindow* window) {
    SetWindowPos(hwnd_of(window), HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
}

void platform_cursor_none(PlatformWindow*) { SetCursor(nullptr); }

// The window class carries the exe's icon resource (platform_class_register).
void platform_window_icon(PlatformWindow*, const uint8_t*, int32_t, int32_t) {}

// ---- messages -------------------------------------------------------------------

bool platform_message_take(PlatformMessage* message) {
    MSG m;
    if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) return false;
    last_message = m;
    if (message) *message = PlatformMessage{window_of(m.hwnd), m.message, uintptr_t(m.wParam), intptr_t(m.lParam)};
    return true;
}

intptr_t platform_message_dispatch(const PlatformMessage* message) {
    if (!message) return 0;
    MSG m = last_message;
    if (m.hwnd != hwnd_of(message->window) || m.message != message->message || m.wParam != WPARAM(message->wparam) ||
        m.lParam != LPARAM(message->lparam)) {
        m = MSG{};
        m.hwnd = hwnd_of(message->window);
        m.message = message->message;
        m.wParam = WPARAM(message->wparam);
        m.lParam = LPARAM(message->lparam);
    }
    TranslateMessage(&m);
    return intptr_t(DispatchMessageA(&m));
}

void platform_post_quit(int32_t exit_code) { PostQuitMessage(exit_code); }

intptr_t platform_default_proc(PlatformWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    return intptr_t(DefWindowProcA(hwnd_of(window), message, WPARAM(wparam), LPARAM(lparam)));
}

// ---- time -----------------------------------------------------------------------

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

// ---- GL ----------------------------------------------------------------------------

PlatformDevice* platform_gl_device_get(PlatformWindow* window) {
    return reinterpret_cast<PlatformDevice*>(GetDC(hwnd_of(window)));
}

bool platform_gl_pixel_format(PlatformDevice* device) {
    if (!device) return false;
    PIXELFORMATDESCRIPTOR pfd = {};
    pfd.nSize = sizeof pfd;  // 40
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;  // 0x25
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 24;
    pfd.cDepthBits = 16;
    pfd.iLayerType = PFD_MAIN_PLANE;
    int format = ChoosePixelFormat(hdc_of(device), &pfd);
    return format != 0 && SetPixelFormat(hdc_of(device), format, &pfd) != FALSE;
}

PlatformGlContext* platform_gl_context_create(PlatformDevice* device) {
    if (!device) return nullptr;
    return reinterpret_cast<PlatformGlContext*>(wglCreateContext(hdc_of(device)));
}

bool platform_gl_make_current(PlatformDevice* device, PlatformGlContext* context) {
    if (!context) return wglMakeCurrent(nullptr, nullptr) != FALSE;
    return wglMakeCurrent(hdc_of(device), reinterpret_cast<HGLRC>(context)) != FALSE;
}

void platform_gl_swap(PlatformDevice* device) { SwapBuffers(hdc_of(device)); }

void platform_gl_context_delete(PlatformGlContext* context) {
    if (context) wglDeleteContext(reinterpret_cast<HGLRC>(context));
}

void platform_gl_device_release(PlatformWindow* window, PlatformDevice* device) {
    if (device) ReleaseDC(hwnd_of(window), hdc_of(device));
}

// ---- sound: waveOut on the default device, four buffers of 1024 frames ---------------
//
// The device signals an event as each buffer finishes (CALLBACK_EVENT): a notification
// callback may call no wave function (the system's documentation warns it can
// deadlock), so the refills run on a thread of this backend that waits on the event.

namespace {

constexpr int audio_buffer_count = 4;
constexpr DWORD audio_buffer_bytes = platform_audio_frames * 4;  // 1024 stereo 16-bit frames

struct AudioBuffer {
    WAVEHDR header;
    int16_t data[platform_audio_frames * 2];
};

struct AudioState {
    HWAVEOUT device;
    PlatformAudioFill fill;
    AudioBuffer buffers[audio_buffer_count];
    // The refill thread and its event are made at the first open and kept for the
    // process: between a close and the next open the thread waits, parked.
    HANDLE wake;            // auto-reset: set by the device as a buffer finishes, and by open and close
    HANDLE thread;          // the refill thread
    volatile LONG running;  // refills allowed: set by open after the first four, cleared by close
    volatile LONG parked;   // set by the thread once it has seen running cleared
    int next;               // refill thread: the buffer that finishes next (they finish in order)
    // the device's 32-bit sample position, widened: main thread only
    DWORD last_position;
    int64_t played;
};
AudioState audio;

void audio_fill_and_queue(WAVEHDR* header) {
    audio.fill(reinterpret_cast<int16_t*>(header->lpData), platform_audio_frames);
    waveOutWrite(audio.device, header, sizeof(WAVEHDR));
}

bool audio_flag(volatile LONG* flag) { return InterlockedCompareExchange(flag, 0, 0) != 0; }

bool audio_buffer_done(const WAVEHDR* header) {
    // the device's thread sets the flag; read it afresh each time
    return (*static_cast<const volatile DWORD*>(&header->dwFlags) & WHDR_DONE) != 0;
}

// The refill thread: each time the event is set and refills are allowed, refills every
// finished buffer in the order they were queued. Once close has cleared running it says
// so through parked and fills nothing until the next open.
DWORD WINAPI audio_refill_thread(LPVOID) {
    for (;;) {
        WaitForSingleObject(audio.wake, INFINITE);
        while (audio_flag(&audio.running)) {
            WAVEHDR* header = &audio.buffers[audio.next].header;
            if (!audio_buffer_done(header)) break;
            audio_fill_and_queue(header);
            audio.next = (audio.next + 1) % audio_buffer_count;
        }
        if (!audio_flag(&audio.running)) InterlockedExchange(&audio.parked, 1);
    }
}

void audio_device_close() {
    waveOutReset(audio.device);
    for (AudioBuffer& b : audio.buffers) waveOutUnprepareHeader(audio.device, &b.header, sizeof(WAVEHDR));
    waveOutClose(audio.device);
    audio.device = nullptr;
}

}  // namespace

bool platform_audio_open(uint32_t rate, PlatformAudioFill fill) {
    if (!fill || audio.device) return false;
    if (!audio.wake) audio.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!audio.wake) return false;
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = rate;
    format.nAvgBytesPerSec = rate * 4;
    format.nBlockAlign = 4;
    format.wBitsPerSample = 16;
    format.cbSize = 0;
    HWAVEOUT device = nullptr;
    if (waveOutOpen(&device, WAVE_MAPPER, &format, DWORD_PTR(audio.wake), 0, CALLBACK_EVENT) != MMSYSERR_NOERROR)
        return false;
    audio.device = device;
    audio.fill = fill;
    audio.next = 0;
    audio.last_position = 0;
    audio.played = 0;
    // the first four from this thread; buffers that finish meanwhile wait for the
    // refill thread, which takes them in order once running is set
    for (AudioBuffer& b : audio.buffers) {
        ZeroMemory(&b.header, sizeof b.header);
        b.header.lpData = reinterpret_cast<LPSTR>(b.data);
        b.header.dwBufferLength = audio_buffer_bytes;
        waveOutPrepareHeader(audio.device, &b.header, sizeof(WAVEHDR));
        audio_fill_and_queue(&b.header);
    }
    if (!audio.thread) audio.thread = CreateThread(nullptr, 0, audio_refill_thread, nullptr, 0, nullptr);
    if (!audio.thread) {
        audio_device_close();
        return false;
    }
    InterlockedExchange(&audio.parked, 0);
    InterlockedExchange(&audio.running, 1);
    SetEvent(audio.wake);  // buffers may have finished before running was set
    return true;
}

void platform_audio_close() {
    if (!audio.device) return;
    // the thread is stopped before the device is reset: once it has parked, no refill
    // runs or starts until the next open
    InterlockedExchange(&audio.parked, 0);
    InterlockedExchange(&audio.running, 0);
    SetEvent(audio.wake);
    while (!audio_flag(&audio.parked)) Sleep(1);
    audio_device_close();
}

// The position winmm reports is the sample being played; it wraps after 2^32 samples
// (27 hours), so each reading adds its distance from the one before.
int64_t platform_audio_frames_played() {
    if (!audio.device) return 0;
    MMTIME time = {};
    time.wType = TIME_SAMPLES;
    if (waveOutGetPosition(audio.device, &time, sizeof time) != MMSYSERR_NOERROR) return audio.played;
    DWORD position = 0;
    if (time.wType == TIME_SAMPLES)
        position = time.u.sample;
    else if (time.wType == TIME_BYTES)
        position = time.u.cb / 4;
    else
        return audio.played;
    audio.played += int64_t(DWORD(position - audio.last_position));
    audio.last_position = position;
    return audio.played;
}
