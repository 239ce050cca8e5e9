// The render loop: ticks the player at tick boundaries and mixes the four voices
// to 44100 Hz interleaved 16-bit stereo (voices 0 and 3 left, 1 and 2 right).
#pragma once
#include <atomic>
#include <cstdint>

struct TickClock {
    std::atomic<int32_t> frames_until_tick;  // read by the display for row progress
    uint64_t fraction_accumulator;
};
extern TickClock tick_clock;
extern double mix_left[4096];
extern double mix_right[4096];

void tick_clock_reset();
// Runs on the audio device's thread (or the main thread before streaming starts);
// never on two threads at once. Writes exactly `frames` frames.
void audio_render(int16_t* out, int32_t frames);
void mixer_render(int32_t frames);
