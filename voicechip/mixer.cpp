// The render loop: ticks the player at tick boundaries and mixes the four voices,
// nearest sample, hard-panned (voices 0 and 3 left, 1 and 2 right).
#include "voicechip/mixer.h"

#include <algorithm>

#include "player/player.h"
#include "voicechip/paula.h"

TickClock tick_clock;
double mix_left[4096];
double mix_right[4096];

static const uint8_t mixer_pan[4] = {0, 1, 1, 0};

// Sums of sample x volume per side. Every term of the mix is a multiple of 2^-13 far
// inside double precision, so summing the integers and scaling once gives the same
// doubles as adding the scaled terms one by one.
static int32_t mixer_sum_left[4096];
static int32_t mixer_sum_right[4096];

// tempo_tables_build (load) and player_restart, both on the main thread before streaming.
void tick_clock_reset() {
    tick_clock.frames_until_tick.store(0, std::memory_order_relaxed);
    tick_clock.fraction_accumulator = 0;
}

// Adds one voice to its side for n frames. The voice's fields are worked on in locals
// and stored once per block change and at the end, so the scope snapshot sees whole
// values and the inner loop stays in registers.
static void mixer__voice(PaulaVoice* v, int32_t* target, int32_t n) {
    const int32_t volume = v->volume;
    const int8_t* pointer = v->current_pointer;
    uint32_t length = v->current_length;
    uint32_t position = v->position;
    uint32_t step = v->step;
    bool block_changed = false;
    int32_t j = 0;
    while (j < n) {
        if ((position >> 16) >= length) {
            if (block_changed) {
                paula_block_change_begin(v);
                paula_store(v->current_pointer, pointer);
                paula_store(v->current_length, length);
                paula_block_change_end(v);
                block_changed = false;
            }
            paula_voice_restart(v);
            pointer = v->current_pointer;
            length = v->current_length;
            position = 0;
            step = v->step;
        }
        // Frames until the position reaches the block end. The integer part of the
        // position has 16 bits, so a block of 65,536 bytes or more never ends.
        int32_t run = n - j;
        bool ends = false;
        if (length <= 0xFFFF) {
            // left <= 0xFFFF0000 and step < 65536 (at most 46645), so no sum overflows.
            const uint32_t left = (length << 16) - position;
            if ((uint64_t)step * (uint32_t)run >= left) {
                const uint32_t until_end = (left + step - 1) / step;
                if (until_end <= (uint32_t)run) {
                    run = (int32_t)until_end;
                    ends = true;
                }
            }
        }
        int32_t* out = target + j;
#pragma GCC unroll 4
        for (int32_t t = 0; t < run; ++t) {
            out[t] += pointer[position >> 16] * volume;
            position += step;
        }
        j += run;
        if (!ends) continue;
        // Block end: keep the overshoot and take the latched block, or replay the
        // current one when the latched length is 0.
        while ((position >> 16) >= length) {
            if (v->latched_length == 0) {
                position = 0;
                break;
            }
            position -= length << 16;
            pointer = v->latched_pointer ? v->latched_pointer : paula_silent_block;
            length = paula_block_bytes(pointer, v->latched_length);
            block_changed = true;
        }
    }
    if (block_changed) {
        paula_block_change_begin(v);
        paula_store(v->current_pointer, pointer);
        paula_store(v->current_length, length);
        paula_store(v->position, position);
        paula_block_change_end(v);
    } else {
        paula_store(v->position, position);
    }
}

// audio_render only.
void mixer_render(int32_t frames) {
    if (frames <= 0) return;
    if (frames > 4096) frames = 4096;
    for (int32_t j = 0; j < frames; ++j) {
        mixer_sum_left[j] = 0;
        mixer_sum_right[j] = 0;
    }
    for (int i = 0; i < 4; ++i) {
        PaulaVoice* v = &paula_voices[i];
        // A voice that is off or silent does not advance.
        if (!v->dma_on || !v->current_pointer || v->current_length == 0 || v->volume == 0) continue;
        mixer__voice(v, mixer_pan[i] ? mixer_sum_right : mixer_sum_left, frames);
    }
    for (int32_t j = 0; j < frames; ++j) {
        mix_left[j] = mixer_sum_left[j] * (1.0 / 8192.0);
        mix_right[j] = mixer_sum_right[j] * (1.0 / 8192.0);
    }
}

// Each mix entry is sum x 2^-13 exactly, so mix x 2 x 8192, truncated, is 2 x sum:
// the conversion works on the integer sums and gives the same samples.
static inline int16_t mixer__sample(int32_t sum) { return (int16_t)std::min(std::max(2 * sum, -32768), 32767); }

// The audio device's thread (or the opening thread before streaming starts); never
// on two threads at once.
void audio_render(int16_t* out, int32_t frames) {
    int32_t remaining = frames;
    while (remaining > 0) {
        int32_t until = tick_clock.frames_until_tick.load(std::memory_order_relaxed);
        if (until == 0) {
            player_tick();
            tick_clock.fraction_accumulator += tempo.current_fraction;
            until = (int32_t)tempo.current_whole.load(std::memory_order_relaxed);
            if (tick_clock.fraction_accumulator >= tempo_fraction_one) {
                tick_clock.fraction_accumulator -= tempo_fraction_one;
                ++until;
            }
        }
        // Without a tempo (no song loaded) no tick would ever end: mix the rest of the
        // request as the voices stand instead of looping for ever.
        int32_t chunk = until == 0 ? remaining : (remaining < until ? remaining : until);
        if (chunk > 4096) chunk = 4096;
        mixer_render(chunk);
        for (int32_t i = 0; i < chunk; ++i) {
            out[0] = mixer__sample(mixer_sum_left[i]);
            out[1] = mixer__sample(mixer_sum_right[i]);
            out += 2;
        }
        if (until != 0) until -= chunk;
        tick_clock.frames_until_tick.store(until, std::memory_order_relaxed);
        remaining -= chunk;
    }
}
