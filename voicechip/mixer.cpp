// The mixer: paints the four voices into interleaved 16-bit stereo frames, nearest
// sample, hard-panned (voices 0 and 3 left, 1 and 2 right).
#include "voicechip/mixer.h"

#include <algorithm>

#include "voicechip/paula_internal.h"

static const uint8_t mixer_pan[4] = {0, 1, 1, 0};

// Sums of sample x volume per side, one entry per frame of the current chunk. The mix
// of a frame is defined as the sum of the scaled terms sample x volume / 8192; every
// such term is a multiple of 2^-13 far inside double precision, so summing the
// integers gives that mix exactly, scaled by 8192.
static struct {
    int32_t left[mixer_chunk_frames];
    int32_t right[mixer_chunk_frames];
} mixer;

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
            if (static_cast<uint64_t>(step) * static_cast<uint32_t>(run) >= left) {
                const uint32_t until_end = (left + step - 1) / step;
                if (until_end <= static_cast<uint32_t>(run)) {
                    run = static_cast<int32_t>(until_end);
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

// The mix x 2 x 8192, truncated, is 2 x sum: the conversion works on the integer sums.
static inline int16_t mixer__sample(int32_t sum) {
    return static_cast<int16_t>(std::min(std::max(2 * sum, -32768), 32767));
}

// audio_render only, with at most mixer_chunk_frames frames.
void mixer_render(int16_t* out, int32_t frames) {
    if (frames <= 0) return;
    if (frames > mixer_chunk_frames) frames = mixer_chunk_frames;
    for (int32_t j = 0; j < frames; ++j) {
        mixer.left[j] = 0;
        mixer.right[j] = 0;
    }
    for (int i = 0; i < 4; ++i) {
        PaulaVoice* v = &paula_voices[i];
        // A voice that is off or silent does not advance.
        if (!v->dma_on || !v->current_pointer || v->current_length == 0 || v->volume == 0) continue;
        mixer__voice(v, mixer_pan[i] ? mixer.right : mixer.left, frames);
    }
    for (int32_t j = 0; j < frames; ++j) {
        out[2 * j] = mixer__sample(mixer.left[j]);
        out[2 * j + 1] = mixer__sample(mixer.right[j]);
    }
}
