// The emulated register file of the four Paula voices.
#include "voicechip/paula_internal.h"

// Keeps the state of the four voices, turns register writes into changes of it and copies it out
// for display. Length and pointer writes are only latched; a DMACON write with the voice's bit set
// makes them the current block, so they have to come first. Period and volume writes go straight
// into the voice. Changes of the current block are bracketed by a sequence counter, which
// paula_voice_scope checks to avoid mixing two blocks.
constinit PaulaState paula{};
constinit PaulaHooks paula_hooks{};

int8_t* paula_silent_block() { return paula.silent_block; }

// The mask keeps the index inside the array by wrapping: 5 gives voice 1.
const PaulaVoice* paula_voice(uint32_t voice) { return &paula.voices[voice & 3]; }

#if defined(__cpp_lib_atomic_ref)
// atomic_ref on an object aligned below its requirement is undefined, and the voice fields have
// only their type's natural alignment.
static_assert(std::atomic_ref<uint32_t>::required_alignment <= alignof(uint32_t));
static_assert(std::atomic_ref<uint16_t>::required_alignment <= alignof(uint16_t));
static_assert(std::atomic_ref<const int8_t*>::required_alignment <= alignof(const int8_t*));
#endif

// Main thread, from player_load at each load.
void paula_reset() {
    for (PaulaVoice& v : paula.voices) {
        paula_block_change_begin(&v);
        paula_store<uint8_t>(v.dma_on, 0);
        v.latched_pointer = nullptr;
        v.latched_length = 0;
        paula_store<uint16_t>(v.period, 0);
        paula_store<uint16_t>(v.volume, 0);
        paula_store<const int8_t*>(v.current_pointer, nullptr);
        paula_store<uint32_t>(v.current_length, 0);
        paula_store<uint32_t>(v.position, 0);
        v.step = 0;
        paula_block_change_end(&v);
    }
    paula.silent_block[0] = 0;
    paula.silent_block[1] = 0;
    // Leaves each voice with a valid block latched (one word, the two silent bytes) and a step
    // matching its period, while the current block stays null until a restart.
    for (PaulaVoice& v : paula.voices) {
        v.latched_pointer = paula.silent_block;
        v.latched_length = 1;
        paula_store<uint16_t>(v.period, 428);
        paula_voice_step(&v);
    }
}

// Turns the period into sample bytes per output frame, 16.16, rounded down: period 428 gives
// 0.1879, stored as 12315. Period 0 counts as 65536 and 1 to 112 as 113, but only here; the stored
// period keeps the written value.
void paula_voice_step(PaulaVoice* voice) {
    double p = voice->period;
    if (voice->period == 0)
        p = 65536.0;
    else if (voice->period < 113)
        p = 113.0;
    double x = paula_clock / (p * static_cast<double>(paula_output_rate));
    if (x < 1.0 / 65536.0) x = 1.0 / 65536.0;
    const uint32_t step = static_cast<uint32_t>(x * 65536.0);
    voice->step = step == 0 ? 1 : step;
}

// The silent block is two bytes whatever length is latched with it (an empty sample
// can latch it with its loop length), so nothing past it is ever played.
uint32_t paula_block_bytes(const int8_t* pointer, uint16_t words) {
    return (pointer == paula.silent_block || words == 0) ? 2 : static_cast<uint32_t>(words) * 2;
}

// The latched values stay as they are, so a further restart replays the same block unless new ones
// were written.
void paula_voice_restart(PaulaVoice* voice) {
    const int8_t* pointer = voice->latched_pointer ? voice->latched_pointer : paula.silent_block;
    paula_block_change_begin(voice);
    paula_store<const int8_t*>(voice->current_pointer, pointer);
    paula_store<uint32_t>(voice->current_length, paula_block_bytes(pointer, voice->latched_length));
    paula_store<uint32_t>(voice->position, 0);
    paula_block_change_end(voice);
    paula_voice_step(voice);
}

static void paula__dmacon(uint16_t value) {
    // Bit 15 chooses between starting and stopping the voices named in bits 0 to 3: 0x8003 starts
    // voices 0 and 1, 0x0003 stops them.
    const bool set = (value & 0x8000) != 0;
    for (int i = 0; i < 4; ++i) {
        if (!(value & (1u << i))) continue;
        PaulaVoice& v = paula.voices[i];
        if (set) {
            // A voice that is already on starts again from position 0 too.
            paula_voice_restart(&v);
            paula_store<uint8_t>(v.dma_on, 1);
        } else {
            paula_store<uint8_t>(v.dma_on, 0);
        }
    }
}

void paula_write(uint32_t address, uint16_t value) {
    if (paula_hooks.write) paula_hooks.write(address, value, nullptr);
    if (address == paula_dmacon) {
        paula__dmacon(value);
        return;
    }
    // The upper bound is voice 3's volume register, which keeps the index below within 0 to 3:
    // 0xDFF0B6 gives voice 1, register 6.
    if (address < 0xDFF0A0 || address > 0xDFF0D8) return;
    PaulaVoice& v = paula.voices[(address - 0xDFF0A0) >> 4];
    switch (address & 0xF) {
    case 0x4: v.latched_length = value; break;
    case 0x6:
        paula_store<uint16_t>(v.period, value);
        paula_voice_step(&v);
        break;
    case 0x8: paula_store<uint16_t>(v.volume, value > 64 ? 64 : value); break;
    default: break;
    }
}

void paula_set_pointer(uint32_t address, const int8_t* pointer) {
    if (paula_hooks.write) paula_hooks.write(address, 0, pointer);
    // Only the first address of a voice's registers takes a pointer.
    if (address < 0xDFF0A0 || address > 0xDFF0D0 || (address & 0xF) != 0) return;
    paula.voices[(address - 0xDFF0A0) >> 4].latched_pointer = pointer ? pointer : paula.silent_block;
}

void paula_silence() {
    // Bit 15 is clear, so this stops all four voices.
    paula_write(paula_dmacon, 0x000F);
    for (int i = 0; i < 4; ++i) paula_write(paula_aud_vol(i), 0);
}

// Main thread (scopes) while the audio thread plays. Retries while a block change
// is under way or happened during the copy; the audio thread never waits.
bool paula_voice_scope(uint32_t voice, VoiceScope* out) {
    if (!out || voice > 3) return false;
    PaulaVoice& v = paula.voices[voice];
    uint8_t dma_on;
    const int8_t* pointer;
    uint32_t length, position;
    uint16_t period, volume;
    for (;;) {
        // Acquire pairs with the release at the end of a block change, so an even value means that
        // block's fields are visible to the copy.
        const uint32_t before = v.block_sequence.load(std::memory_order_acquire);
        dma_on = paula_load(v.dma_on);
        pointer = paula_load(v.current_pointer);
        length = paula_load(v.current_length);
        position = paula_load(v.position);
        period = paula_load(v.period);
        volume = paula_load(v.volume);
        // Keeps the second counter read from moving ahead of the copy.
        std::atomic_thread_fence(std::memory_order_acquire);
        const uint32_t after = v.block_sequence.load(std::memory_order_relaxed);
        if ((before & 1) == 0 && before == after) break;
    }
    out->active = dma_on && pointer && length != 0 && volume != 0;
    out->samples = pointer ? pointer : paula.silent_block;
    out->length = length;
    // Drops the 16 fraction bits: 0x00028000 gives byte 2.
    out->position = position >> 16;
    out->period = period;
    out->volume = volume;
    return true;
}
