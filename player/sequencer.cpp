// The sequencer: one player_tick per replay tick, rows, patterns and order positions.
#include "player/player_internal.h"

#include "voicechip/paula.h"

// player_tick only (audio thread).
void sequencer_next_position() {
    Song& s = *player.song_handle;
    SequencerState& q = player.sequencer;
    q.order_position = static_cast<uint16_t>((q.order_position + 1) & 127);
    s.row = static_cast<int8_t>(q.break_row);
    q.break_row = 0;
    q.position_jump = false;
    if (q.order_position >= s.song_length) q.order_position = 0;
    const uint16_t pattern = s.order_list[q.order_position];
    q.current_pattern = static_cast<int8_t>(pattern > 99 ? 99 : pattern);
    s.published_order_position.store(q.order_position, std::memory_order_relaxed);
    ++q.position_entries;
}

// audio_render, on the audio thread (or the thread rendering before streaming starts).
bool player_tick() {
    if (!player.song_handle) return false;
    Song& s = *player.song_handle;
    SequencerState& q = player.sequencer;

    // A tempo left by Fxx on the previous tick takes effect now.
    if (q.tempo_request != -1) {
        player_set_tempo(static_cast<uint32_t>(q.tempo_request));
        q.tempo_request = -1;
    }

    const int32_t tick = s.tick_counter.load(std::memory_order_relaxed) + 1;
    s.tick_counter.store(tick, std::memory_order_relaxed);
    if (tick < s.speed.load(std::memory_order_relaxed)) {
        for (ChannelState& ch : s.channels) channel_tick_effects(&ch);
        if (q.position_jump) sequencer_next_position();
    } else {
        s.tick_counter.store(0, std::memory_order_relaxed);
        if (q.pattern_delay_counter == 0) {
            q.dma_collect = 0;
            for (int c = 0; c < 4; ++c) {
                ChannelState& ch = s.channels[c];
                channel_row_fetch(&ch);
                paula_write(paula_aud_vol(c), static_cast<uint16_t>(static_cast<int16_t>(ch.volume)));
            }
            // Every voice whose note started on this row begins now, all together.
            paula_write(paula_dmacon, static_cast<uint16_t>(0x8000 | q.dma_collect));
            // Latched for when the block each voice plays runs out.
            for (int c = 0; c < 4; ++c) {
                const ChannelState& ch = s.channels[c];
                paula_set_pointer(paula_aud_lc(c), ch.loop_start);
                paula_write(paula_aud_len(c), ch.loop_length);
            }
        } else {
            // A pattern-delay repeat runs the row's effects with the tick counter at 0.
            for (ChannelState& ch : s.channels) channel_tick_effects(&ch);
        }
        const int8_t old_row = s.row;
        s.row = static_cast<int8_t>(s.row + 1);
        if (q.pattern_delay != 0) {
            q.pattern_delay_counter = q.pattern_delay;
            q.pattern_delay = 0;
        }
        if (q.pattern_delay_counter != 0) {
            --q.pattern_delay_counter;
            if (q.pattern_delay_counter != 0) s.row = old_row;
        }
        if (q.pattern_loop) {
            s.row = static_cast<int8_t>(q.break_row);
            q.break_row = 0;
            q.pattern_loop = false;
        }
        if (s.row >= 64 || q.position_jump) sequencer_next_position();
    }

    if (q.stop) {
        q.stop = false;
        paula_silence();
        for (ChannelState& ch : s.channels) {
            ch.wave_control = 0;
            ch.glissando_funk = 0;
            ch.finetune = 0;
            ch.pattern_loop_counter = 0;
        }
    }

    s.published_row.store(s.row, std::memory_order_relaxed);
    return true;
}

uint32_t player_position_entries() { return player.sequencer.position_entries; }

// Main thread while no audio streams, before each playback from the start: the shell
// at the music start, just before the device opens; modrender before each of its passes.
void player_restart() {
    if (!player.song_handle) return;
    Song& s = *player.song_handle;
    SequencerState& q = player.sequencer;
    sync_queue_clear();
    paula_silence();
    q.order_position = 0;
    q.stop = false;
    q.position_jump = false;
    s.row = 0;
    s.published_row.store(0, std::memory_order_relaxed);
    q.current_pattern = static_cast<int8_t>(s.order_list[0] > 99 ? 99 : s.order_list[0]);
    s.published_order_position.store(0, std::memory_order_relaxed);
    // The first tick reads row 0 at once.
    s.tick_counter.store(s.speed.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    q.pattern_loop = false;
    q.break_row = 0;
    q.pattern_delay = 0;
    q.pattern_delay_counter = 0;
    tick_clock_reset();
    q.tempo_request = -1;
}
