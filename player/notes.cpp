// First-tick work of a channel: read the cell, load a sample, start a note or aim a
// tone portamento, and the commands that act when a row begins. Also the sync queue
// that hands E8x values to the scene timeline.
//
// Everything here runs on the audio thread inside player_tick, except the sync queue's
// clear and take (main thread).
#include "player/player_internal.h"
#include "voicechip/paula.h"

// Audio thread (E8x). The reader's index is acquired so that the slot it last took
// is free before it is overwritten; the value and its frame are stored before the
// index is released. False when the ring is full and the value was dropped.
bool sync_queue_push(uint8_t value) {
    uint32_t w = player.sync_queue.write_index.load(std::memory_order_relaxed);
    uint32_t next = (w + 1) & 63;
    if (next == player.sync_queue.read_index.load(std::memory_order_acquire)) return false;
    player.sync_queue.values[w & 63] = value;
    player.sync_queue.frames[w & 63] = player.tick_clock.stream_frame;
    player.sync_queue.write_index.store(next, std::memory_order_release);
    return true;
}

// Main thread, from player_restart and player_unload while no audio streams.
void sync_queue_clear() {
    player.sync_queue.write_index.store(0, std::memory_order_release);
    player.sync_queue.read_index.store(0, std::memory_order_release);
}

// Main thread (the timeline, once per frame until it returns false).
bool sync_queue_take(uint8_t* value, int64_t frames_played) {
    if (!value) return false;
    uint32_t r = player.sync_queue.read_index.load(std::memory_order_relaxed);
    if (r == player.sync_queue.write_index.load(std::memory_order_acquire)) return false;
    if (player.sync_queue.frames[r & 63] >= frames_played) return false;  // not heard yet
    *value = player.sync_queue.values[r & 63];
    player.sync_queue.read_index.store((r + 1) & 63, std::memory_order_release);
    return true;
}

static int32_t notes_tick() {
    return player.song_handle ? player.song_handle->tick_counter.load(std::memory_order_relaxed) : 0;
}

// Target of a tone portamento toward the channel's note, in the channel's finetune
// row; a negative finetune aims at the next larger period.
static void notes_tone_porta_aim(ChannelState* ch) {
    uint32_t f = ch->finetune & 15u;
    const uint16_t* row = period_table + f * 37;
    uint32_t i = 0;
    while (ch->note < row[i]) ++i;  // entry 36 is 0: ends by then
    if (f >= 8 && i > 0) --i;
    ch->tone_porta_target = row[i];
    ch->tone_porta_direction = 0;
    if (ch->period == ch->tone_porta_target) {
        ch->tone_porta_target = 0;
    } else if (ch->period > ch->tone_porta_target) {
        ch->tone_porta_direction = 1;
    }
}

// player_tick, channels 0 to 3 in order, when a row is read (not on pattern-delay repeats).
void channel_row_fetch(ChannelState* ch) {
    Song* s = player.song_handle;
    if (!s || !ch) return;
    const int x = ch->channel_index;
    const PatternCell& cell = s->patterns[player.sequencer.current_pattern][s->row * 4 + x];

    // Previous row had neither note nor command: undo whatever an effect left on the voice.
    if (ch->note == 0 && ch->effect_word == 0) paula_write(paula_aud_per(x), ch->period);

    ch->note = cell.note_period;
    ch->effect_word = static_cast<uint16_t>((cell.command << 8) | cell.parameter);

    if (cell.sample_number >= 1 && cell.sample_number <= 31) {
        const SampleSlot& slot = s->samples[cell.sample_number - 1];
        ch->sample_start = s->sample_area + slot.data_offset;
        ch->finetune = slot.finetune;
        ch->volume = static_cast<int8_t>(slot.volume);
        uint16_t length = static_cast<uint16_t>(slot.length / 2);
        uint16_t loop_length = static_cast<uint16_t>(slot.loop_length / 2);
        uint32_t w = slot.loop_start / 2;
        if (w != 0) {
            length = static_cast<uint16_t>(w + loop_length);
            ch->loop_start = ch->sample_start + 2 * w;
        } else {
            ch->loop_start = ch->sample_start;
        }
        // A declared loop may run past the end of the sample area; nothing the voice
        // plays or E8x/EFx rewrite may leave it.
        ch->length = song_area_words(ch->sample_start, length);
        ch->loop_length = song_area_words(ch->loop_start, loop_length);
        ch->funk_pointer = ch->loop_start;
        if (ch->length == 0) {
            ch->loop_start = paula_silent_block();
            ch->funk_pointer = paula_silent_block();
            // the silent block is two bytes: a longer loop would play past it
            if (ch->loop_length > 1) ch->loop_length = 1;
        }
    }

    if (ch->note != 0) {
        if ((ch->effect_word & 0x0FF0) == 0x0E50) {
            ch->finetune = cell.parameter & 0x0F;
            channel_note_start(ch);
        } else if (cell.command == 3 || cell.command == 5) {
            notes_tone_porta_aim(ch);
            channel_row_commands(ch);
        } else if (cell.command == 9) {
            // the offset is applied before and again after the note start
            channel_row_commands(ch);
            channel_note_start(ch);
        } else {
            channel_note_start(ch);
        }
    } else {
        channel_row_commands(ch);
    }
}

void channel_note_start(ChannelState* ch) {
    if (!ch) return;
    const int x = ch->channel_index;
    uint32_t i = 0;
    while (ch->note < period_table[i]) ++i;  // always row 0, whatever the finetune
    ch->period = period_table[(ch->finetune & 15u) * 37 + i];

    if ((ch->effect_word & 0x0FF0) != 0x0ED0) {  // a note delay starts the voice later
        paula_write(paula_dmacon, ch->dma_mask);
        if (!(ch->wave_control & 0x04)) ch->vibrato_position = 0;
        if (!(ch->wave_control & 0x40)) ch->tremolo_position = 0;
        paula_write(paula_aud_len(x), ch->length);
        paula_set_pointer(paula_aud_lc(x), ch->sample_start);
        if (!ch->sample_start) {
            ch->loop_start = nullptr;
            paula_write(paula_aud_len(x), 1);
            ch->loop_length = 1;
        }
        paula_write(paula_aud_per(x), ch->period);
        player.sequencer.dma_collect = static_cast<uint16_t>(player.sequencer.dma_collect | ch->dma_mask);
    }
    channel_row_commands(ch);
}

void channel_row_commands(ChannelState* ch) {
    Song* s = player.song_handle;
    if (!s || !ch) return;
    const int x = ch->channel_index;
    const uint8_t p = ch->effect_word & 0xFF;
    switch ((ch->effect_word >> 8) & 0x0F) {
    case 0x9: {
        uint8_t xx = p;
        if (xx != 0)
            ch->sample_offset_memory = xx;
        else
            xx = ch->sample_offset_memory;
        uint16_t o = static_cast<uint16_t>(xx * 128);  // words
        if (o < ch->length) {
            ch->length = static_cast<uint16_t>(ch->length - o);
            ch->sample_start += 2 * o;
        } else {
            ch->length = 1;
        }
        break;
    }
    case 0xB:
        player.sequencer.order_position = static_cast<uint16_t>(p - 1);
        player.sequencer.break_row = 0;
        player.sequencer.position_jump = true;
        break;
    case 0xC: ch->volume = static_cast<int8_t>(p > 64 ? 64 : p); break;
    case 0xD: {
        uint32_t row = (p >> 4) * 10u + (p & 0x0F);
        player.sequencer.break_row = static_cast<uint8_t>(row > 63 ? 0 : row);
        player.sequencer.position_jump = true;
        break;
    }
    case 0xE: channel_extended_command(ch); break;
    case 0xF:
        if (p == 0) {
            player.sequencer.stop = true;
        } else if (p < 32) {
            s->speed.store(p, std::memory_order_relaxed);
            s->tick_counter.store(0, std::memory_order_relaxed);
        } else {
            player.sequencer.tempo_request = p;
        }
        break;
    default:  // 0 to 8, A: restore a period an effect of the previous row changed
        paula_write(paula_aud_per(x), ch->period);
        break;
    }
}

// E8x: every byte of the loop becomes the mean of itself and its successor, the
// last one wrapping to the (new) first. Never touches the shared silent block.
static void notes_loop_smooth(ChannelState* ch) {
    int8_t* b = ch->loop_start;
    if (!b || b == paula_silent_block()) return;
    uint32_t n = ch->loop_length * 2u;
    if (n < 2) n = 2;
    const int last_old = b[n - 1];
    for (uint32_t k = 0; k + 1 < n; ++k) paula_sample_store(b + k, static_cast<int8_t>((b[k] + b[k + 1]) >> 1));
    paula_sample_store(b + n - 1, static_cast<int8_t>((b[0] + last_old) >> 1));
}

static void notes_pattern_loop(ChannelState* ch, uint8_t y) {
    if (y == 0) {
        ch->pattern_loop_row = static_cast<uint8_t>(player.song_handle->row);
        return;
    }
    bool jump;
    if (ch->pattern_loop_counter == 0) {
        ch->pattern_loop_counter = y;
        jump = true;
    } else {
        --ch->pattern_loop_counter;
        jump = ch->pattern_loop_counter != 0;
    }
    if (jump) {
        player.sequencer.break_row = ch->pattern_loop_row;
        player.sequencer.pattern_loop = true;
    }
}

// channel_row_commands on the first tick, channel_tick_effects on every other tick.
void channel_extended_command(ChannelState* ch) {
    if (!player.song_handle || !ch) return;
    const uint8_t p = ch->effect_word & 0xFF;
    const uint8_t y = p & 0x0F;
    const int32_t tick = notes_tick();
    const bool first = tick == 0;
    switch (p >> 4) {
    case 0x0: break;
    case 0x1:
        if (first) effect_porta_up(ch, 0x0F);
        break;
    case 0x2:
        if (first) effect_porta_down(ch, 0x0F);
        break;
    case 0x3: ch->glissando_funk = static_cast<uint8_t>((ch->glissando_funk & 0xF0) | y); break;
    case 0x4: ch->wave_control = static_cast<uint8_t>((ch->wave_control & 0xF0) | y); break;
    case 0x5: ch->finetune = y; break;
    case 0x6:
        if (first) notes_pattern_loop(ch, y);
        break;
    case 0x7: ch->wave_control = static_cast<uint8_t>((ch->wave_control & 0x0F) | (y << 4)); break;
    case 0x8:
        if (first) sync_queue_push(y);  // drops the value when full
        notes_loop_smooth(ch);
        break;
    case 0x9:
        if (y == 0) break;
        if (first && ch->note != 0) break;  // the note has just started
        if (tick % y == 0) channel_retrigger(ch);
        break;
    case 0xA:
        if (first) {
            uint8_t v = static_cast<uint8_t>(ch->volume + y);
            if (static_cast<int8_t>(v) > 64) v = 64;
            ch->volume = static_cast<int8_t>(v);
        }
        break;
    case 0xB:
        if (first) {
            uint8_t v = static_cast<uint8_t>(ch->volume - y);
            if (static_cast<int8_t>(v) < 0) v = 0;
            ch->volume = static_cast<int8_t>(v);
        }
        break;
    case 0xC:
        if (tick == y) ch->volume = 0;
        break;
    case 0xD:
        if (tick == y && ch->note != 0) channel_retrigger(ch);
        break;
    case 0xE:
        if (first && player.sequencer.pattern_delay_counter == 0)
            player.sequencer.pattern_delay = static_cast<uint8_t>(y + 1);
        break;
    case 0xF:
        if (first) {
            ch->glissando_funk = static_cast<uint8_t>((y << 4) | (ch->glissando_funk & 0x0F));
            if (y != 0) effect_funk_update(ch);
        }
        break;
    }
}

// E9x and EDx: restart the sample from its start at once, then latch the loop.
void channel_retrigger(ChannelState* ch) {
    if (!ch) return;
    const int x = ch->channel_index;
    paula_write(paula_dmacon, ch->dma_mask);
    paula_set_pointer(paula_aud_lc(x), ch->sample_start);
    paula_write(paula_aud_len(x), ch->length);
    paula_write(paula_aud_per(x), ch->period);
    paula_write(paula_dmacon, static_cast<uint16_t>(0x8000 | ch->dma_mask));
    paula_set_pointer(paula_aud_lc(x), ch->loop_start);
    paula_write(paula_aud_len(x), ch->loop_length);
}
