// Entry point of kdx_intro.exe and its loop, linked without the C runtime's start-up
// (-nostartfiles): the show needs nothing from it (its globals are constant-initialised,
// it reads no command line and no environment, and nothing runs at exit), so the process
// starts here and ends with the exit code of the program's callbacks.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/platform.h"

extern "C" [[noreturn]] void kdx_entry() {
    // The floating-point state the C runtime's start-up leaves and the show was measured
    // with: x87 at 64-bit precision (the system starts a process at 53), every exception
    // masked, SSE at its default (round to nearest, no flush to zero).
    const uint32_t sse_default = 0x1F80;
    asm volatile("fninit\n\tldmxcsr %0" : : "m"(sse_default));
    int32_t code = app_start();
    if (code == app_started) {
        // Each pass takes every waiting message without blocking (the quit message, which
        // the window's destruction posts, ends the loop), then lets the show draw.
        bool quit = false;
        do {
            MSG m;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
                if (m.message == WM_QUIT) {
                    quit = true;
                    continue;
                }
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
        } while (!quit && app_frame());
        code = app_finish();
    }
    ExitProcess(UINT(code));
}
