// The mixer: paints the four voices into interleaved 16-bit stereo frames, nearest
// sample, hard-panned (voices 0 and 3 left, 1 and 2 right).
//
// The mix of a frame is defined as the sum of the scaled terms sample x volume / 8192
// of its side's voices; every such term is a multiple of 2^-13 far inside double
// precision, so summing the integers sample x volume gives that mix exactly, scaled
// by 8192. Each side is mixed in one pass over its two voices, from one block end of
// either voice to the next, straight into the output.
#include "voicechip/mixer.h"

#include <algorithm>
#include <utility>

#include "voicechip/paula_internal.h"

// A voice's fields worked on in locals during one mixer_render: stored back once per
// block change and at the end, so the scope snapshot sees whole values and the inner
// loops stay in registers.
struct MixerCursor {
    PaulaVoice* voice;  // null: the voice is off or silent and does not advance
    const int8_t* pointer;
    uint32_t length;
    uint32_t position;
    uint32_t step;
    int32_t volume;
    bool block_changed;
    bool rests;  // mixer__cursor_rests, decided again at each block change
};

static bool mixer__cursor_rests(const MixerCursor* c);

static void mixer__cursor_begin(MixerCursor* c, PaulaVoice* v) {
    // A voice that is off or silent does not advance.
    if (!v->dma_on || !v->current_pointer || v->current_length == 0 || v->volume == 0) {
        c->voice = nullptr;
        return;
    }
    c->voice = v;
    c->pointer = v->current_pointer;
    c->length = v->current_length;
    c->position = v->position;
    c->step = v->step;
    // paula_write keeps volumes at 64 or less; held here too, since the side sums rely on it
    c->volume = std::min<int32_t>(v->volume, 64);
    c->block_changed = false;
    // A position already past its block (a shorter block taken since) restarts the voice.
    if ((c->position >> 16) >= c->length) {
        paula_voice_restart(v);
        c->pointer = v->current_pointer;
        c->length = v->current_length;
        c->position = 0;
        c->step = v->step;
    }
    c->rests = mixer__cursor_rests(c);
}

// Frames until the cursor's position reaches its block end, or limit when that is further.
// The integer part of the position has 16 bits, so a block of 65,536 bytes or more never ends.
static int32_t mixer__cursor_run(const MixerCursor* c, int32_t limit) {
    if (c->length > 0xFFFF) return limit;
    // left <= 0xFFFF0000 and step < 65536 (at most 46645), so no sum overflows.
    const uint32_t left = (c->length << 16) - c->position;
    if (static_cast<uint64_t>(c->step) * static_cast<uint32_t>(limit) < left) return limit;
    const uint32_t until_end = (left + c->step - 1) / c->step;
    return until_end <= static_cast<uint32_t>(limit) ? static_cast<int32_t>(until_end) : limit;
}

// A voice resting on a block that loops on itself with one value in every byte (a
// one-shot sample that ended, on its two-byte loop) sounds that value on every frame and
// reaches its block end every few frames: it is mixed as a constant, and its position
// advances modulo the block. Blocks up to mixer_rest_bytes are looked at.
constexpr uint32_t mixer_rest_bytes = 16;
static bool mixer__cursor_rests(const MixerCursor* c) {
    const PaulaVoice* v = c->voice;
    if (c->length > mixer_rest_bytes || v->latched_length == 0) return false;
    const int8_t* latched = v->latched_pointer ? v->latched_pointer : paula.silent_block;
    if (latched != c->pointer || paula_block_bytes(latched, v->latched_length) != c->length) return false;
    for (uint32_t k = 1; k < c->length; ++k) {
        if (c->pointer[k] != c->pointer[0]) return false;
    }
    return true;
}

// A resting voice after frames frames: where the frame-by-frame block ends would leave it.
static void mixer__cursor_rest(MixerCursor* c, int32_t frames) {
    const uint32_t block = c->length << 16;
    c->position = static_cast<uint32_t>((c->position + uint64_t(c->step) * uint32_t(frames)) % block);
}

// After a run: at the block end keep the overshoot and take the latched block, or
// replay the current one when the latched length is 0.
static void mixer__cursor_block_end(MixerCursor* c) {
    const PaulaVoice* v = c->voice;
    while ((c->position >> 16) >= c->length) {
        if (v->latched_length == 0) {
            c->position = 0;
            break;
        }
        c->position -= c->length << 16;
        c->pointer = v->latched_pointer ? v->latched_pointer : paula.silent_block;
        c->length = paula_block_bytes(c->pointer, v->latched_length);
        c->block_changed = true;
        c->rests = mixer__cursor_rests(c);
    }
}

static void mixer__cursor_end(MixerCursor* c) {
    PaulaVoice* v = c->voice;
    if (!v) return;
    if (c->block_changed) {
        paula_block_change_begin(v);
        paula_store(v->current_pointer, c->pointer);
        paula_store(v->current_length, c->length);
        paula_store(v->position, c->position);
        paula_block_change_end(v);
    } else {
        paula_store(v->position, c->position);
    }
}

// The mix x 2 x 8192, truncated, is 2 x sum. With two voices at volume 64 or less that
// is 2 x (127 x 64 x 2) = 32,512 at most and -32,768 at least: it always fits an int16,
// so the sums need no clamp, and the factor 2 goes into the volumes.
// One side of n frames into every second int16 of out, from the voices a and b: from one
// block end of a moving voice to the next, with the resting voices as a constant.
static void mixer__side(MixerCursor* a, MixerCursor* b, int16_t* out, int32_t n) {
    int32_t j = 0;
    while (j < n) {
        MixerCursor* moving[2];
        MixerCursor* resting[2];
        int32_t moving_count = 0, resting_count = 0, constant = 0, run = n - j;
        for (MixerCursor* c : {a, b}) {
            if (!c->voice) continue;
            if (c->rests) {
                constant += c->pointer[0] * 2 * c->volume;
                resting[resting_count++] = c;
            } else {
                run = mixer__cursor_run(c, run);
                moving[moving_count++] = c;
            }
        }
        int16_t* o = out + 2 * j;
        if (moving_count == 0) {
            for (int32_t t = 0; t < run; ++t) o[2 * t] = static_cast<int16_t>(constant);
        } else {
            MixerCursor* ca = moving[0];
            const int8_t* pa = ca->pointer;
            uint32_t qa = ca->position;
            const uint32_t sa = ca->step;
            const int32_t va = 2 * ca->volume;
            if (moving_count == 2) {
                MixerCursor* cb = moving[1];
                const int8_t* pb = cb->pointer;
                uint32_t qb = cb->position;
                const uint32_t sb = cb->step;
                const int32_t vb = 2 * cb->volume;
#pragma GCC unroll 4
                for (int32_t t = 0; t < run; ++t) {
                    o[2 * t] = static_cast<int16_t>(pa[qa >> 16] * va + pb[qb >> 16] * vb);
                    qa += sa;
                    qb += sb;
                }
                cb->position = qb;
                mixer__cursor_block_end(cb);
            } else {
#pragma GCC unroll 4
                for (int32_t t = 0; t < run; ++t) {
                    o[2 * t] = static_cast<int16_t>(pa[qa >> 16] * va + constant);
                    qa += sa;
                }
            }
            ca->position = qa;
            mixer__cursor_block_end(ca);
        }
        for (int32_t i = 0; i < resting_count; ++i) mixer__cursor_rest(resting[i], run);
        j += run;
    }
}

// audio_render only, with at most mixer_chunk_frames frames.
void mixer_render(int16_t* out, int32_t frames) {
    if (frames <= 0) return;
    if (frames > mixer_chunk_frames) frames = mixer_chunk_frames;
    MixerCursor cursors[4];
    for (int i = 0; i < 4; ++i) mixer__cursor_begin(&cursors[i], &paula.voices[i]);
    mixer__side(&cursors[0], &cursors[3], out, frames);
    mixer__side(&cursors[1], &cursors[2], out + 1, frames);
    for (MixerCursor& c : cursors) mixer__cursor_end(&c);
}
