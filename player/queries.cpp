// Read-only playback queries for the pattern view: the sounding row with its progress,
// and cells at row offsets from it. Main thread, while the audio thread plays: every
// shared value is one relaxed atomic load, and two neighbouring ticks may mix.
#include "player/player_internal.h"

uint16_t order_wrap(int32_t position) {
    const Song* s = player.song_handle;
    const int32_t n = (s && s->song_length != 0) ? s->song_length : 1;
    int32_t p = position % n;  // same result as adding or subtracting n until in range
    if (p < 0) p += n;
    return static_cast<uint16_t>(p);
}

uint16_t order_pattern(int32_t position) {
    const Song* s = player.song_handle;
    if (!s || position < 0 || position > 127) return 0;  // the order list has 128 entries
    const uint16_t pattern = s->order_list[position];
    return pattern >= 100 ? 99 : pattern;
}

// The published row already names the next row to read: the sounding one is the row before.
void sounding_position(uint16_t* order_position, uint16_t* pattern, int32_t* row) {
    const Song* s = player.song_handle;
    int32_t r = 0;
    int32_t p = 0;
    if (s) {
        r = static_cast<int32_t>(s->published_row.load(std::memory_order_relaxed)) - 1;
        p = s->published_order_position.load(std::memory_order_relaxed);
        if (r < 0) {
            const int32_t k = ((-r - 1) >> 6) + 1;
            p -= k;
            r += 64 * k;
        }
    }
    const uint16_t wrapped = order_wrap(p);
    if (order_position) *order_position = wrapped;
    if (pattern) *pattern = order_pattern(wrapped);
    if (row) *row = r;
}

static float queries_clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Main thread (pattern view), once per frame.
bool player_cursor(PlayCursor* out) {
    const Song* s = player.song_handle;
    if (!out || !s || s->song_length == 0) return false;
    float f = 0.0f;
    const uint32_t whole = player.tempo.current_whole.load(std::memory_order_relaxed);
    if (whole != 0) {
        const int32_t left = player.tick_clock.frames_until_tick.load(std::memory_order_relaxed);
        f = queries_clamp01(1.0f - static_cast<float>(left) / static_cast<float>(whole));
    }
    float g = 0.0f;
    const int32_t speed = s->speed.load(std::memory_order_relaxed);
    if (speed > 0) {
        const int32_t tick = s->tick_counter.load(std::memory_order_relaxed);
        g = queries_clamp01((static_cast<float>(tick) + f) / static_cast<float>(speed));
    }
    uint16_t position = 0, pattern = 0;
    int32_t row = 0;
    sounding_position(&position, &pattern, &row);
    out->order_position = position;
    out->pattern = pattern;
    out->row = static_cast<uint8_t>(row);
    out->row_progress = g;
    return true;
}

// Main thread (pattern view), many times per frame.
bool player_row_cell(int32_t row_offset, uint32_t channel, RowCell* out) {
    const Song* s = player.song_handle;
    if (!out || !s || s->song_length == 0 || channel > 3) return false;
    uint16_t position = 0;
    int32_t sounding_row = 0;
    sounding_position(&position, nullptr, &sounding_row);
    // 64-bit so that any offset is accepted; whole patterns move the position
    int64_t p = position;
    int64_t r = static_cast<int64_t>(sounding_row) + row_offset;
    if (r < 0) {
        const int64_t k = ((-r - 1) >> 6) + 1;
        p -= k;
        r += 64 * k;
    }
    if (r >= 64) {
        p += r >> 6;
        r &= 63;
    }
    const uint16_t wrapped = order_wrap(static_cast<int32_t>(p));
    const uint16_t pattern = order_pattern(wrapped);
    const PatternCell& cell = s->patterns[pattern][r * 4 + channel];
    out->order_position = wrapped;
    out->pattern = pattern;
    out->row = static_cast<uint8_t>(r);
    out->channel = static_cast<uint8_t>(channel);
    out->sample_number = cell.sample_number;
    out->command = cell.command;
    out->parameter = cell.parameter;
    out->note_period = cell.note_period;
    return true;
}
