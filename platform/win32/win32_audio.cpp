// The Win32 backend's sound device: winmm's waveOut on the default device, four buffers
// of 1024 frames refilled in the order they finish. Main thread unless a line says otherwise.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// waveOut: needs the types windows.h declares first
#include <mmsystem.h>

#include "platform/platform.h"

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
    HWAVEOUT stopped;  // reset by close and left open: closed by the next open, or with the process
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

// Reset: the device plays nothing more and has handed every buffer back. It is left
// open, not closed: under Wine the process's last waveOutClose makes winmm's own device
// thread end, and an ExitProcess while that thread is still ending gets Wine's process
// killed by SIGSEGV (exit code 139; about one exit in ten on two busy cores). The show
// closes its sound only to exit, so the system closes the device with the process; an
// open after a close closes it first.
void audio_device_stop() {
    waveOutReset(audio.device);
    for (AudioBuffer& b : audio.buffers) waveOutUnprepareHeader(audio.device, &b.header, sizeof(WAVEHDR));
    audio.stopped = audio.device;
    audio.device = nullptr;
}

}  // namespace

bool platform_audio_open(uint32_t rate, PlatformAudioFill fill) {
    if (!fill || audio.device) return false;
    if (!audio.wake) audio.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!audio.wake) return false;
    if (audio.stopped) {
        waveOutClose(audio.stopped);
        audio.stopped = nullptr;
    }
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
        audio_device_stop();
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
    audio_device_stop();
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
