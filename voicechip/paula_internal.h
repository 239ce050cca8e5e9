// Inside the voice chip: its state record, what the register file and the mixer share
// (the race-free stores the scope snapshot relies on, the voice restart and step), and
// the write hook of the tests. Only voicechip/ and the tests include this.
#pragma once
#include "voicechip/paula.h"

// The voice chip's one record: the four voices and the silent block. The voices are
// written on the audio thread and read by the scope snapshot on the main thread as said
// at PaulaVoice.
struct PaulaState {
    PaulaVoice voices[4];
    int8_t silent_block[2];
};
extern PaulaState paula;

// The tests' seam, apart from the state: when write is set, every paula_write (pointer
// null) and paula_set_pointer (value 0) is reported before it takes effect. The show
// never sets it, so its build leaves the calls out.
using PaulaWriteHook = void (*)(uint32_t address, uint16_t value, const int8_t* pointer);
struct PaulaHooks {
    PaulaWriteHook write;
};
extern PaulaHooks paula_hooks;

// The fields the scope snapshot copies (dma on, current pointer and length,
// position, period, volume) are stored by the audio thread through paula_store and
// read by the snapshot through paula_load, so the copy is free of data races; the
// audio thread's own reads stay plain.
#if defined(__cpp_lib_atomic_ref)
template <typename T>
inline void paula_store(T& field, T value) {
    std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}
template <typename T>
inline T paula_load(T& field) {
    return std::atomic_ref<T>(field).load(std::memory_order_relaxed);
}
#else
// A standard library without std::atomic_ref (the web build's): the compiler's own
// relaxed atomic accesses, which are what atomic_ref compiles to.
template <typename T>
inline void paula_store(T& field, T value) {
    __atomic_store_n(&field, value, __ATOMIC_RELAXED);
}
template <typename T>
inline T paula_load(T& field) {
    return __atomic_load_n(&field, __ATOMIC_RELAXED);
}
#endif

// Audio thread: brackets a change of a voice's current block (pointer and length).
inline void paula_block_change_begin(PaulaVoice* voice) {
    voice->block_sequence.store(voice->block_sequence.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
}
inline void paula_block_change_end(PaulaVoice* voice) {
    voice->block_sequence.store(voice->block_sequence.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

void paula_voice_restart(PaulaVoice* voice);  // DMACON sets and the mixer, audio thread
void paula_voice_step(PaulaVoice* voice);     // AUDxPER writes and restarts
// Bytes of a block taken as current: words x 2, 2 for a latched length of 0, and
// always 2 for the silent block. The voice restart and the mixer's block end.
uint32_t paula_block_bytes(const int8_t* pointer, uint16_t words);
