// The render loop: splits each request at tick boundaries, has the tick clock run the
// tick that falls due and mixes the voices up to the next one.
#include "sound/render.h"

#include "player/player.h"
#include "voicechip/mixer.h"

void audio_render(int16_t* out, int32_t frames) {
    int32_t remaining = frames;
    while (remaining > 0) {
        const int32_t until = tick_clock_run();
        // Without a tempo mix the rest of the request as the voices stand instead of
        // looping for ever.
        int32_t chunk = until == 0 ? remaining : (remaining < until ? remaining : until);
        if (chunk > mixer_chunk_frames) chunk = mixer_chunk_frames;
        mixer_render(out, chunk);
        out += 2 * chunk;
        tick_clock_pass(chunk);
        remaining -= chunk;
    }
}

void audio_skip(int32_t frames) {
    int32_t remaining = frames;
    while (remaining > 0) {
        const int32_t until = tick_clock_run();
        if (until == 0) return;
        const int32_t chunk = remaining < until ? remaining : until;
        tick_clock_pass(chunk);
        remaining -= chunk;
    }
}
