// win32_audio_probe: the waveOut stream of the Win32 backend with a fill function that
// is slow for its first calls (longer than a buffer plays), so the device reports
// buffers done while the main thread is still queueing the first four. Each buffer
// carries its fill number in the left channel (1, 2, 3, ...) and the frame number in
// the right, so the device's output shows the order in which buffers were refilled.
// Exit code 0 when fills never overlapped, none ran after close, the first four were
// filled on the main thread and every later one on the backend's refill thread, never
// inside a winmm notification; run by tests/scripts/win32_show.sh.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>

#include "platform/platform.h"

namespace {

constexpr uint32_t probe_rate = 44100;  // the show's output rate
DWORD main_thread;
volatile LONG inside = 0;
volatile LONG overlaps = 0;
volatile LONG fills = 0;
volatile LONG main_fills = 0;
volatile LONG fills_after_close = 0;
volatile LONG closed = 0;
volatile LONG refill_thread = 0;       // the thread of the fifth fill
volatile LONG other_thread_fills = 0;  // later fills on neither thread

// Called by the backend: on the main thread for the first four, then on its refill thread.
void probe_fill(int16_t* frames, int32_t frame_count) {
    if (InterlockedIncrement(&inside) != 1) InterlockedIncrement(&overlaps);
    LONG n = InterlockedIncrement(&fills) - 1;
    if (closed) InterlockedIncrement(&fills_after_close);
    const LONG self = LONG(GetCurrentThreadId());
    if (DWORD(self) == main_thread) {
        InterlockedIncrement(&main_fills);
    } else {
        InterlockedCompareExchange(&refill_thread, self, 0);
        if (refill_thread != self) InterlockedIncrement(&other_thread_fills);
    }
    for (int32_t i = 0; i < frame_count; i++) {
        frames[2 * i] = int16_t(n % 32000 + 1);
        frames[2 * i + 1] = int16_t(i + 1);
    }
    if (n < 6) Sleep(40);  // a buffer plays for 23 ms
    InterlockedDecrement(&inside);
}

}  // namespace

int main() {
    main_thread = GetCurrentThreadId();
    if (!platform_audio_open(probe_rate, probe_fill)) {
        std::printf("no sound device\n");
        return 1;
    }
    Sleep(1500);
    platform_audio_close();
    closed = 1;
    Sleep(300);
    platform_audio_close();  // harmless when closed
    std::printf("fills %ld, on the main thread %ld, on a third thread %ld, overlapping %ld, after close %ld\n", fills,
                main_fills, other_thread_fills, overlaps, fills_after_close);
    std::fflush(stdout);
    return overlaps == 0 && fills_after_close == 0 && main_fills == 4 && fills > 8 && other_thread_fills == 0 ? 0 : 1;
}
