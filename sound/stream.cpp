// The song on the sound device: the platform's device asks for buffers of 1024
// frames on its own thread and each is rendered by audio_render as it is due.
#include "sound/stream.h"

#include <atomic>

#include "platform/platform.h"
#include "player/player.h"
#include "sound/render.h"

static struct {
    // Set before the device starts, cleared first when closing: refills happen only while set.
    std::atomic<bool> playing{false};
    bool device_open = false;
} stream;

// Runs on the device's thread, one buffer at a time.
static void stream__fill(int16_t* frames, int32_t frame_count) {
    if (!stream.playing.load(std::memory_order_acquire)) {
        for (int32_t i = 0; i < frame_count * 2; i++) frames[i] = 0;
        return;
    }
    audio_render(frames, frame_count);
}

bool audio_open() {
    if (stream.device_open) return true;
    stream.playing.store(true, std::memory_order_release);
    if (!platform_audio_open(platform_audio_rate, stream__fill)) {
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
