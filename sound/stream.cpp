// The song on the sound device: the platform's device asks for buffers of 1024
// frames on its own thread and each is rendered by audio_render as it is due.
#include "sound/stream.h"

#include <atomic>

#include "platform/platform.h"
#include "player/player.h"
#include "sound/render.h"
#include "voicechip/paula.h"

static struct {
    // Set before the device starts, cleared first when closing: refills happen only while set.
    std::atomic<bool> playing{false};
    bool device_open = false;
    // the stream frame by which the fade reaches silence, -1 for none: set by the main
    // thread, read by the device's
    std::atomic<int64_t> fade_end{-1};
    // the device's thread (and audio_open before the device starts)
    int64_t mixed;       // frames handed to the device since open
    int64_t fade_start;  // the first frame the fade scales, -1 before its first buffer
} stream;

// The shortest fade, for a device that would hold more than the whole fade: a line
// still, not a step.
constexpr int32_t fade_shortest = paula_output_rate / 50;

// Runs on the device's thread, one buffer at a time. A fade scales from the first frame
// mixed after it was asked for: 1 there, falling on a straight line to 0 at its end, 0 after.
static void stream__fill(int16_t* frames, int32_t frame_count) {
    if (!stream.playing.load(std::memory_order_acquire)) {
        for (int32_t i = 0; i < frame_count * 2; i++) frames[i] = 0;
        return;
    }
    audio_render(frames, frame_count);
    const int64_t fade_end = stream.fade_end.load(std::memory_order_acquire);
    if (fade_end >= 0) {
        if (stream.fade_start < 0) stream.fade_start = stream.mixed;
        int32_t span = int32_t(fade_end - stream.fade_start);  // at most the fade's length
        if (span < fade_shortest) span = fade_shortest;
        const int64_t left = stream.fade_start + span - stream.mixed;  // of the line, at this buffer's start
        const int32_t line = left > 0 ? int32_t(left) : 0;
        for (int32_t i = 0; i < frame_count * 2; i++) {
            const int32_t k = line - i / 2;
            frames[i] = int16_t(k > 0 ? int32_t(frames[i]) * k / span : 0);
        }
    }
    stream.mixed += frame_count;
}

bool audio_open() {
    if (stream.device_open) return true;
    stream.fade_end.store(-1, std::memory_order_relaxed);
    stream.mixed = 0;
    stream.fade_start = -1;
    stream.playing.store(true, std::memory_order_release);
    if (!platform_audio_open(paula_output_rate, stream__fill)) {
        stream.playing.store(false, std::memory_order_release);
        return false;
    }
    stream.device_open = true;
    return true;
}

void audio_close() {
    if (!stream.device_open) return;
    stream.playing.store(false, std::memory_order_release);
    platform_audio_close();  // no fill runs once this returns
    stream.device_open = false;
    sync_queue_clear();  // values whose frames were never played go with the device
}

int64_t audio_frames_played() { return stream.device_open ? platform_audio_frames_played() : 0; }

void audio_fade_out(float seconds) {
    if (!stream.device_open || stream.fade_end.load(std::memory_order_relaxed) >= 0) return;
    const int64_t end = platform_audio_frames_played() + int64_t(seconds * float(paula_output_rate));
    stream.fade_end.store(end, std::memory_order_release);
}
