// Entry point of kdx_intro.exe, linked without the C runtime's start-up (-nostartfiles):
// the show needs nothing from it (its globals are constant-initialised, it reads no
// command line and no environment, and nothing runs at exit), so the process starts
// here, with the show command SW_SHOWDEFAULT, and ends with the exit code of app_main.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdint>

#include "shell/shell.h"

extern "C" [[noreturn]] void kdx_entry() {
    // The floating-point state the C runtime's start-up leaves and the show was measured
    // with: x87 at 64-bit precision (the system starts a process at 53), every exception
    // masked, SSE at its default (round to nearest, no flush to zero).
    const uint32_t sse_default = 0x1F80;
    asm volatile("fninit\n\tldmxcsr %0" : : "m"(sse_default));
    ExitProcess(UINT(app_main(platform_instance(), SW_SHOWDEFAULT)));
}
