// The emulated four-voice register file: the bottom of the sound, above the assets
// and below the player. The player programs it through paula_write and
// paula_set_pointer on the audio thread (paula_reset and paula_silence also on the
// main thread while no audio streams); the mixer reads and advances the voices on the
// audio thread; the scopes take lock-free snapshots with paula_voice_scope on the main
// thread. Nothing here calls up into the player.
#pragma once
#include <atomic>
#include <cstdint>

constexpr uint32_t paula_dmacon = 0xDFF096;
constexpr uint32_t paula_aud_lc(int voice) { return 0xDFF0A0u + 16u * voice; }
constexpr uint32_t paula_aud_len(int voice) { return 0xDFF0A4u + 16u * voice; }
constexpr uint32_t paula_aud_per(int voice) { return 0xDFF0A6u + 16u * voice; }
constexpr uint32_t paula_aud_vol(int voice) { return 0xDFF0A8u + 16u * voice; }
constexpr double paula_clock = 3546895.0;  // PAL
// The one output rate of the sound: the voices' steps, the player's tempo tables, the
// format the device stream opens (platform_audio_open) and every rendering tool.
constexpr uint32_t paula_output_rate = 44100;

struct PaulaVoice {
    uint8_t dma_on;
    const int8_t* latched_pointer;
    uint16_t latched_length;  // words
    uint16_t period;
    uint16_t volume;  // 0 to 64
    const int8_t* current_pointer;
    uint32_t current_length;  // bytes
    uint32_t position;        // 16.16
    uint32_t step;            // 16.16
    // Odd while the audio thread changes the current block; the scope snapshot
    // retries until it reads an even, unchanged value around its copy.
    std::atomic<uint32_t> block_sequence;
};

// Sample bytes that the player rewrites in place (the loop smoothing of E8x, the
// funk of EFx) on the audio thread while the scopes read them on the main thread:
// the rewrite and the scopes' reads are relaxed atomic byte accesses.
inline int8_t paula_sample_load(const int8_t* sample) { return __atomic_load_n(sample, __ATOMIC_RELAXED); }
inline void paula_sample_store(int8_t* sample, int8_t value) { __atomic_store_n(sample, value, __ATOMIC_RELAXED); }

struct VoiceScope {
    bool active;
    const int8_t* samples;
    uint32_t length;
    uint32_t position;
    uint16_t period;
    uint16_t volume;
};

// The two zero bytes played wherever a null pointer would be (the player latches them
// for a sample without data).
int8_t* paula_silent_block();

void paula_reset();                                               // main thread, at each load
void paula_write(uint32_t address, uint16_t value);               // player, audio thread
void paula_set_pointer(uint32_t address, const int8_t* pointer);  // player, audio thread
void paula_silence();                                             // player: restart, unload, F00
bool paula_voice_scope(uint32_t voice, VoiceScope* out);          // main thread, lock-free snapshot
// A voice (0 to 3) as it stands, read-only, for tools that follow the voices on the
// thread that renders (song_scan); the display takes paula_voice_scope instead.
const PaulaVoice* paula_voice(uint32_t voice);
