// The render loop: splits each request at tick boundaries, runs player_tick when a
// tick falls due and mixes the voices up to the next one.
#include "sound/render.h"

#include "player/player.h"
#include "voicechip/mixer.h"

// Runs the tick that is due, if one is, and returns the frames until the next one:
// 0 only without a tempo (no song loaded), when no tick would ever end.
static int32_t audio__tick_if_due() {
    int32_t until = tick_clock.frames_until_tick.load(std::memory_order_relaxed);
    if (until == 0) {
        player_tick();
        tick_clock.fraction_accumulator += tempo.current_fraction;
        until = static_cast<int32_t>(tempo.current_whole.load(std::memory_order_relaxed));
        if (tick_clock.fraction_accumulator >= tempo_fraction_one) {
            tick_clock.fraction_accumulator -= tempo_fraction_one;
            ++until;
        }
    }
    return until;
}

void audio_render(int16_t* out, int32_t frames) {
    int32_t remaining = frames;
    while (remaining > 0) {
        int32_t until = audio__tick_if_due();
        // Without a tempo mix the rest of the request as the voices stand instead of
        // looping for ever.
        int32_t chunk = until == 0 ? remaining : (remaining < until ? remaining : until);
        if (chunk > mixer_chunk_frames) chunk = mixer_chunk_frames;
        mixer_render(out, chunk);
        out += 2 * chunk;
        tick_clock.stream_frame += chunk;
        if (until != 0) until -= chunk;
        tick_clock.frames_until_tick.store(until, std::memory_order_relaxed);
        remaining -= chunk;
    }
}

void audio_skip(int32_t frames) {
    int32_t remaining = frames;
    while (remaining > 0) {
        int32_t until = audio__tick_if_due();
        if (until == 0) return;
        const int32_t chunk = remaining < until ? remaining : until;
        tick_clock.stream_frame += chunk;
        tick_clock.frames_until_tick.store(until - chunk, std::memory_order_relaxed);
        remaining -= chunk;
    }
}
