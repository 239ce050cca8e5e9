// The module player: one song in fixed memory, the sequencer, notes and commands,
// running effects, tempo with the tick clock, and the read-only queries of the display.
// It sits on the voice chip, which it programs only through register writes; the
// render loop above it (sound/) drives the tick clock, which runs the ticks.
//
// Threads: player_load, player_unload and player_restart run on the main thread
// while no audio streams; player_tick and everything below it run on the audio
// thread inside audio_render. The display reads the published values and the
// queries from the main thread without locks.
#pragma once
#include <atomic>
#include <cstdint>

#include "assets/module_format.h"

// ---- song memory ---------------------------------------------------------------

constexpr uint32_t sample_slot_bytes = 65534;
constexpr uint32_t sample_slot_count = 33;                                     // 31 samples and two empty slots
constexpr uint32_t sample_area_bytes = sample_slot_bytes * sample_slot_count;  // 2,162,622
constexpr int pattern_capacity = 100;
constexpr int pattern_cells = 64 * 4;

struct PatternCell {
    uint8_t parameter;
    uint8_t sample_number;  // 0 (none) or 1 to 31
    uint8_t command;        // 0 to 15
    uint16_t note_period;   // 0 (no note) or a 12-bit period
};

struct SampleSlot {
    uint8_t volume;        // as in the header, not clamped
    uint8_t finetune;      // 0 to 15
    uint32_t data_offset;  // slot index x 65,534
    uint32_t length;       // bytes, 0 to 65,534
    uint32_t loop_start;   // bytes from the slot start
    uint32_t loop_length;  // bytes; 2 until a module sets it
};

struct ChannelState {
    int8_t* sample_start;
    int8_t* funk_pointer;
    int8_t* loop_start;
    int8_t volume;
    uint8_t dma_mask;
    int8_t tone_porta_direction;
    uint8_t pattern_loop_row;
    uint8_t pattern_loop_counter;
    uint8_t wave_control;
    uint8_t glissando_funk;  // low nibble glissando, high nibble funk speed
    uint8_t sample_offset_memory;
    uint8_t tone_porta_speed;
    uint8_t vibrato_command;
    uint8_t tremolo_command;
    uint8_t finetune;
    uint8_t funk_counter;
    uint8_t vibrato_position;
    uint8_t tremolo_position;
    uint16_t period;
    uint16_t note;
    uint16_t tone_porta_target;
    uint16_t effect_word;
    uint16_t length;       // words
    uint16_t loop_length;  // words
    int32_t channel_index;
};

// Fields the display reads while ticks run are atomics used with relaxed order:
// each is written and read as one whole value, and a reader may combine two
// neighbouring ticks.
struct Song {
    int8_t* sample_area;
    std::atomic<int32_t> tick_counter;
    std::atomic<int32_t> speed;
    int8_t row;
    std::atomic<int8_t> published_row;
    std::atomic<uint16_t> published_order_position;
    uint16_t order_list[128];
    uint16_t song_length;
    uint16_t initial_tempo;
    SampleSlot samples[31];
    ChannelState channels[4];
    PatternCell* patterns[pattern_capacity];
};

// The loaded song, read-only, for tools that show what it holds; null when none is
// loaded. Changed only while no audio streams.
const Song* player_song();

bool module_validate(const uint8_t* image, uint32_t size);
bool player_load(const uint8_t* image, uint32_t size);
void player_unload();

// ---- sequencer -------------------------------------------------------------

struct SequencerState {
    uint16_t order_position;
    int8_t current_pattern;
    uint8_t break_row;
    bool position_jump;
    bool pattern_loop;
    uint8_t pattern_delay;
    uint8_t pattern_delay_counter;
    bool stop;
    int32_t tempo_request;  // -1 for none
    uint16_t dma_collect;
    // Counts every move to an order position (also a jump to the same one); read on the
    // rendering thread by tools that stop at the song's end.
    uint32_t position_entries;
};

bool player_tick();     // audio thread, inside audio_render
void player_restart();  // main thread, before the audio device opens
// The count of moves to an order position since the load (SequencerState), for the
// song's end as the tools find it; on the thread that renders.
uint32_t player_position_entries();

// ---- the period table and the sync queue ------------------------------------------

extern const uint16_t period_table[16 * 37];

// Single producer (the player, E8x) and single consumer (the timeline). Each value
// carries the stream frame at which its tick begins (tick_clock.stream_frame), so the
// timeline can hold it until the device has played that frame. The writer stores the
// value and its frame before it publishes the index with release; the reader loads
// the index with acquire before it reads them.
struct SyncQueue {
    uint8_t values[64];
    int64_t frames[64];
    std::atomic<uint32_t> write_index;
    std::atomic<uint32_t> read_index;
};

// Frames played that let every queued value through (readers without a device clock).
constexpr int64_t sync_played_all = INT64_MAX;

// Audio thread: queues value stamped with the current tick's stream frame; false when
// full (the value is dropped).
bool sync_queue_push(uint8_t value);
void sync_queue_clear();  // restart and unload, while no audio streams
// Main thread: the next unread value once its frame is below frames_played (the count
// of stream frames the device has played); false when none is due. Order is kept: a
// value waits for every one before it.
bool sync_queue_take(uint8_t* value, int64_t frames_played);

// ---- tempo ---------------------------------------------------------------------

constexpr uint64_t tempo_fraction_one = 1ull << 52;
struct TempoState {
    int32_t whole_table[224];
    uint64_t fraction_table[224];
    std::atomic<uint32_t> current_whole;  // read by the display (row progress)
    uint64_t current_fraction;
};

// The one clock of the ticks, counted down as frames are rendered: a tick runs whenever
// it reaches 0; the fraction of a frame that every tick lasts beyond its whole frames
// accumulates in units of 2^-52 frame. Reset to 0 at load and restart, so the first
// rendered frame after either is preceded by a tick.
struct TickClock {
    std::atomic<int32_t> frames_until_tick;  // read by the display for row progress
    uint64_t fraction_accumulator;
    // Frames rendered since load or restart: at a tick, the stream frame at which it begins.
    int64_t stream_frame;
};

void tick_clock_reset();
// The render loop's two steps of the clock (audio_render and audio_skip; song_scan tick
// by tick), on the thread that renders. tick_clock_run runs the tick
// that is due, if one is (player_tick, then the next tick's length from the tempo with
// the fraction carried), and returns the frames until the next tick: 0 only without a
// tempo (no song loaded). tick_clock_pass counts frames rendered or skipped towards it.
int32_t tick_clock_run();
void tick_clock_pass(int32_t frames);
void player_set_tempo(uint32_t bpm);

// ---- queries for the display (main thread) ---------------------------------------

struct PlayCursor {
    uint16_t order_position;
    uint16_t pattern;
    uint8_t row;
    float row_progress;
};

struct RowCell {
    uint16_t order_position;
    uint16_t pattern;
    uint8_t row;
    uint8_t channel;
    uint8_t sample_number;
    uint8_t command;
    uint8_t parameter;
    uint16_t note_period;
};

uint16_t order_wrap(int32_t position);
uint16_t order_pattern(int32_t position);
bool player_cursor(PlayCursor* out);
bool player_row_cell(int32_t row_offset, uint32_t channel, RowCell* out);
