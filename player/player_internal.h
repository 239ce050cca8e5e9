// Inside the player: the song memory, the per-channel machinery of a tick and the
// tempo build. Only player/ and the tests include this; everything else goes through
// player/player.h. Threads as there: load-time work on the main thread while no audio
// streams, the tick's work on the audio thread inside player_tick.
#pragma once
#include "player/player.h"

// ---- the player's one record ------------------------------------------------------

// Everything the player keeps, in fixed memory for the whole run. The main thread
// changes it only while no audio streams (load, restart, unload); the audio thread runs
// the ticks; the display's reads go through the atomics of Song, TempoState, TickClock
// and SyncQueue, with the memory order said at each.
struct PlayerState {
    Song* song_handle;  // null when no song is loaded
    Song song;
    SequencerState sequencer;
    TempoState tempo;
    TickClock tick_clock;
    SyncQueue sync_queue;
    // How much of the two areas the last load may have left non-zero: the bytes it
    // copied, and every loop E8x and EFx may rewrite while it plays. Static storage starts
    // zero, so the first load clears nothing, and a later one only what the one before used.
    uint32_t sample_bytes_used;
    uint32_t pattern_cells_used;
    int8_t sample_area[sample_area_bytes];
    PatternCell pattern_area[pattern_capacity * pattern_cells];
};
extern PlayerState player;

// ---- song memory (song.cpp) ------------------------------------------------------

void song_memory_init();
Song* module_parse(const uint8_t* image, uint32_t size);

// Number of words from start that stay inside the sample area, at most words.
// Loops a module declares can reach past the area; every length the player hands
// to the voice chip and every loop it rewrites goes through this bound.
uint16_t song_area_words(const int8_t* start, uint16_t words);

// ---- sequencer, notes and row commands (sequencer.cpp, notes.cpp) ---------------

void sequencer_next_position();

extern const uint8_t vibrato_table[32];
extern const uint8_t funk_table[16];

void channel_row_fetch(ChannelState* ch);
void channel_note_start(ChannelState* ch);
void channel_row_commands(ChannelState* ch);
void channel_extended_command(ChannelState* ch);
void channel_retrigger(ChannelState* ch);

// ---- running effects (effects.cpp) -------------------------------------------------

void channel_tick_effects(ChannelState* ch);
void effect_arpeggio(ChannelState* ch);
// The mask is 0xFF for the running slides 1xx and 2xx, 0x0F for the fine slides E1x and E2x.
void effect_porta_up(ChannelState* ch, uint8_t mask);
void effect_porta_down(ChannelState* ch, uint8_t mask);
void effect_tone_porta(ChannelState* ch);
void effect_vibrato(ChannelState* ch);
void effect_tremolo(ChannelState* ch);
void effect_volume_slide(ChannelState* ch);
void effect_funk_update(ChannelState* ch);

// ---- tempo (tempo.cpp), from player_load -----------------------------------------

void tempo_clear();  // tables, current values and tick clock to 0
void tempo_tables_build(double output_rate);

// ---- queries (queries.cpp) -------------------------------------------------------

void sounding_position(uint16_t* order_position, uint16_t* pattern, int32_t* row);
