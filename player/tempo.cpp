// Tempo tables (frames per tick for every BPM the CIA timer can be loaded with), the
// current tempo and the tick clock that the render loop counts down between ticks.
#include "player/player_internal.h"

static constexpr double tempo__timer_clock = 709379.0;  // PAL CIA count rate
static constexpr uint32_t tempo__timer_numerator = 1773447;

// Load (tempo_clear, tempo_tables_build) and player_restart, on the main thread before streaming.
void tick_clock_reset() {
    player.tick_clock.frames_until_tick.store(0, std::memory_order_relaxed);
    player.tick_clock.fraction_accumulator = 0;
    player.tick_clock.stream_frame = 0;
}

// The thread that renders (audio_render, audio_skip, song_scan).
int32_t tick_clock_run() {
    TickClock& c = player.tick_clock;
    int32_t until = c.frames_until_tick.load(std::memory_order_relaxed);
    if (until == 0) {
        player_tick();
        c.fraction_accumulator += player.tempo.current_fraction;
        until = static_cast<int32_t>(player.tempo.current_whole.load(std::memory_order_relaxed));
        if (c.fraction_accumulator >= tempo_fraction_one) {
            c.fraction_accumulator -= tempo_fraction_one;
            ++until;
        }
        c.frames_until_tick.store(until, std::memory_order_relaxed);
    }
    return until;
}

// After tick_clock_run, with at most the frames it returned (any number without a tempo).
void tick_clock_pass(int32_t frames) {
    TickClock& c = player.tick_clock;
    c.stream_frame += frames;
    const int32_t until = c.frames_until_tick.load(std::memory_order_relaxed);
    c.frames_until_tick.store(until == 0 ? 0 : until - frames, std::memory_order_relaxed);
}

// Main thread, from player_load before the voice chip is reset.
void tempo_clear() {
    for (int32_t& w : player.tempo.whole_table) w = 0;
    for (uint64_t& f : player.tempo.fraction_table) f = 0;
    player.tempo.current_whole.store(0, std::memory_order_relaxed);
    player.tempo.current_fraction = 0;
    tick_clock_reset();
}

// Main thread, from player_load right after the voice chip is reset.
void tempo_tables_build(double output_rate) {
    for (uint32_t bpm = 32; bpm <= 255; ++bpm) {
        const uint32_t timer = tempo__timer_numerator / bpm;
        const double ticks_per_second = tempo__timer_clock / (timer + 1.0);
        const double frames = output_rate / ticks_per_second;
        const int32_t whole = static_cast<int32_t>(frames);
        const double fraction = frames - whole;
        player.tempo.whole_table[bpm - 32] = whole;
        player.tempo.fraction_table[bpm - 32] =
            static_cast<uint64_t>(fraction * static_cast<double>(tempo_fraction_one));
    }
    tick_clock_reset();
}

// player_load on the main thread, then player_tick on the audio thread (Fxx requests).
void player_set_tempo(uint32_t bpm) {
    if (!player.song_handle || bpm < 32 || bpm > 255) return;
    player.tempo.current_whole.store(static_cast<uint32_t>(player.tempo.whole_table[bpm - 32]),
                                     std::memory_order_relaxed);
    player.tempo.current_fraction = player.tempo.fraction_table[bpm - 32];
}
