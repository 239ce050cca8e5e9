// Tempo tables: frames per tick for every BPM the CIA timer can be loaded with.
#include "player/player.h"

#include "voicechip/mixer.h"

TempoState tempo;

static constexpr double tempo__timer_clock = 709379.0;  // PAL CIA count rate
static constexpr uint32_t tempo__timer_numerator = 1773447;

// Main thread, from paula_reset at each load.
void tempo_tables_build(double output_rate) {
    for (uint32_t bpm = 32; bpm <= 255; ++bpm) {
        const uint32_t timer = tempo__timer_numerator / bpm;
        const double ticks_per_second = tempo__timer_clock / (timer + 1.0);
        const double frames = output_rate / ticks_per_second;
        const int32_t whole = (int32_t)frames;
        const double fraction = frames - whole;
        tempo.whole_table[bpm - 32] = whole;
        tempo.fraction_table[bpm - 32] = (uint64_t)(fraction * (double)tempo_fraction_one);
    }
    tick_clock_reset();
}

// player_load on the main thread, then player_tick on the audio thread (Fxx requests).
void player_set_tempo(uint32_t bpm) {
    if (!song_handle || bpm < 32 || bpm > 255) return;
    tempo.current_whole.store((uint32_t)tempo.whole_table[bpm - 32], std::memory_order_relaxed);
    tempo.current_fraction = tempo.fraction_table[bpm - 32];
}
