// The song on the sound device: the platform's device asks for buffers of 1024
// frames on its own thread and each is rendered by audio_render as it is due.
#include "voicechip/audio_stream.h"

#include <atomic>

#include "platform/platform.h"
#include "voicechip/mixer.h"
#include "voicechip/paula.h"

namespace {

// Set before the device starts, cleared first when closing: refills happen only while set.
std::atomic<bool> audio_playing{false};
bool audio_device_open = false;

// Runs on the device's thread, one buffer at a time.
void audio_stream_fill(int16_t* frames, int32_t frame_count) {
    if (!audio_playing.load(std::memory_order_acquire)) {
        for (int32_t i = 0; i < frame_count * 2; i++) frames[i] = 0;
        return;
    }
    audio_render(frames, frame_count);
}

}  // namespace

bool audio_open() {
    if (audio_device_open) return true;
    audio_playing.store(true, std::memory_order_release);
    if (!platform_audio_open(paula_output_rate, audio_stream_fill)) {
        audio_playing.store(false, std::memory_order_release);
        return false;
    }
    audio_device_open = true;
    return true;
}

void audio_close() {
    if (!audio_device_open) return;
    audio_playing.store(false, std::memory_order_release);
    platform_audio_close();  // no fill runs once this returns
    audio_device_open = false;
}
