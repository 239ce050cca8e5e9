// Running effects: what a channel does on the ticks of a row after its first one
// (and on pattern-delay repeats). Vibrato, tremolo and arpeggio change only what the
// voice is told; slides change the channel's own period or volume.
//
// Everything here runs on the audio thread inside player_tick.
#include "player/player_internal.h"
#include "voicechip/paula.h"

static inline void effects_write_period(const ChannelState* ch, uint16_t period) {
    paula_write(paula_aud_per(ch->channel_index), period);
}

// player_tick, channels 0 to 3 in order, on ticks 1 to speed - 1 and on pattern-delay repeats.
void channel_tick_effects(ChannelState* ch) {
    if (!ch) return;
    effect_funk_update(ch);
    const uint8_t command = (ch->effect_word >> 8) & 0x0F;
    const uint8_t p = ch->effect_word & 0xFF;
    if (ch->effect_word & 0x0FFF) {
        switch (command) {
        case 0x0: effect_arpeggio(ch); break;
        case 0x1: effect_porta_up(ch, 0xFF); break;
        case 0x2: effect_porta_down(ch, 0xFF); break;
        case 0x3:
            if (p != 0) {  // remember the speed; later ticks keep command 3 with it
                ch->tone_porta_speed = p;
                ch->effect_word &= 0xFF00;
            }
            effect_tone_porta(ch);
            break;
        case 0x4:
            if (p & 0x0F) ch->vibrato_command = static_cast<uint8_t>((ch->vibrato_command & 0xF0) | (p & 0x0F));
            if (p & 0xF0) ch->vibrato_command = static_cast<uint8_t>((ch->vibrato_command & 0x0F) | (p & 0xF0));
            effect_vibrato(ch);
            break;
        case 0x5:
            effect_tone_porta(ch);
            effect_volume_slide(ch);
            break;
        case 0x6:
            effect_vibrato(ch);
            effect_volume_slide(ch);
            break;
        case 0x7:
            effects_write_period(ch, ch->period);
            effect_tremolo(ch);
            break;
        case 0xA:
            effects_write_period(ch, ch->period);
            effect_volume_slide(ch);
            break;
        case 0xE: channel_extended_command(ch); break;
        default: effects_write_period(ch, ch->period); break;  // 8, 9, B, C, D, F
        }
    }
    // tremolo wrote its own modulated volume
    if (command != 0x7)
        paula_write(paula_aud_vol(ch->channel_index), static_cast<uint16_t>(static_cast<int16_t>(ch->volume)));
}

void effect_arpeggio(ChannelState* ch) {
    const int32_t tick = player.song_handle ? player.song_handle->tick_counter.load(std::memory_order_relaxed) : 0;
    const int32_t r = tick % 3;
    if (r == 0) {
        effects_write_period(ch, ch->period);
        return;
    }
    const uint8_t p = ch->effect_word & 0xFF;
    const uint32_t k = r == 1 ? (p >> 4) : (p & 0x0F);
    const int32_t period = static_cast<int16_t>(ch->period);
    const uint32_t f = ch->finetune & 15u;
    const uint16_t* row = period_table + f * 37;
    uint32_t i = 0;
    while (i <= 36 && period < row[i]) ++i;
    if (i > 36) return;  // 32768 or more: no entry
    // Past a row's end the index runs on into the next finetune's row; past the last
    // row it stays on the table's final 0 instead of reading beyond the table.
    uint32_t index = f * 37 + i + k;
    if (index >= 16 * 37) index = 16 * 37 - 1;
    effects_write_period(ch, period_table[index]);
}

// Also E1x on the first tick, with the mask 0x0F.
void effect_porta_up(ChannelState* ch, uint8_t mask) {
    const uint8_t amount = static_cast<uint8_t>(ch->effect_word & mask);
    uint16_t period = static_cast<uint16_t>(ch->period - amount);
    if ((period & 0x0FFF) < 113) period = static_cast<uint16_t>((period & 0xF000) | 113);
    ch->period = period;
    effects_write_period(ch, period & 0x0FFF);
}

// Also E2x on the first tick, with the mask 0x0F.
void effect_porta_down(ChannelState* ch, uint8_t mask) {
    const uint8_t amount = static_cast<uint8_t>(ch->effect_word & mask);
    uint16_t period = static_cast<uint16_t>(ch->period + amount);
    if ((period & 0x0FFF) > 856) period = static_cast<uint16_t>((period & 0xF000) | 856);
    ch->period = period;
    effects_write_period(ch, period & 0x0FFF);
}

void effect_tone_porta(ChannelState* ch) {
    const int16_t target = static_cast<int16_t>(ch->tone_porta_target);
    if (target <= 0) return;
    if (ch->tone_porta_direction > 0) {
        ch->period = static_cast<uint16_t>(ch->period - ch->tone_porta_speed);
        if (static_cast<int16_t>(ch->period) <= target) {
            ch->period = ch->tone_porta_target;
            ch->tone_porta_target = 0;
        }
    } else {
        ch->period = static_cast<uint16_t>(ch->period + ch->tone_porta_speed);
        if (static_cast<int16_t>(ch->period) >= target) {
            ch->period = ch->tone_porta_target;
            ch->tone_porta_target = 0;
        }
    }
    if (ch->glissando_funk & 0x0F) {  // sound the nearest semitone, keep sliding unrounded
        const uint16_t* row = period_table + (ch->finetune & 15u) * 37;
        const int32_t period = static_cast<int16_t>(ch->period);
        uint32_t i = 0;
        while (i <= 36 && period < row[i]) ++i;
        if (i > 36) i = 35;
        effects_write_period(ch, row[i]);
    } else {
        effects_write_period(ch, ch->period);
    }
}

void effect_vibrato(ChannelState* ch) {
    const uint8_t pos = ch->vibrato_position;
    const uint32_t i = (pos >> 2) & 0x1F;
    uint32_t v;
    switch (ch->wave_control & 3) {
    case 0: v = vibrato_table[i]; break;
    case 1: v = pos < 128 ? i * 8 : 255 - i * 8; break;
    default: v = 255; break;
    }
    const uint16_t amount = static_cast<uint16_t>((v * (ch->vibrato_command & 0x0F)) >> 7);
    effects_write_period(ch, static_cast<uint16_t>(pos < 128 ? ch->period + amount : ch->period - amount));
    ch->vibrato_position = static_cast<uint8_t>(pos + ((ch->vibrato_command >> 2) & 0x3C));
}

void effect_tremolo(ChannelState* ch) {
    const uint8_t p = ch->effect_word & 0xFF;
    if (p & 0x0F) ch->tremolo_command = static_cast<uint8_t>((ch->tremolo_command & 0xF0) | (p & 0x0F));
    if (p & 0xF0) ch->tremolo_command = static_cast<uint8_t>((ch->tremolo_command & 0x0F) | (p & 0xF0));
    const uint8_t pos = ch->tremolo_position;
    const uint32_t i = (pos >> 2) & 0x1F;
    uint32_t v;
    switch ((ch->wave_control >> 4) & 3) {
    case 0: v = vibrato_table[i]; break;
    case 1: v = ch->vibrato_position < 128 ? i * 8 : 255 - i * 8; break;  // the vibrato's position
    default: v = 255; break;
    }
    const int32_t amount = static_cast<int32_t>((v * (ch->tremolo_command & 0x0F)) >> 6);
    const int32_t volume = ch->volume;
    int32_t out;
    if (pos < 128) {
        out = volume + amount;
        if (out > 64) out = 64;
    } else {
        out = volume - amount;
        if (out < 0) out = 0;
    }
    paula_write(paula_aud_vol(ch->channel_index), static_cast<uint16_t>(out));
    ch->tremolo_position = static_cast<uint8_t>(pos + ((ch->tremolo_command >> 2) & 0x3C));
}

void effect_volume_slide(ChannelState* ch) {
    const uint8_t p = ch->effect_word & 0xFF;
    uint8_t v;
    if (p >> 4) {
        v = static_cast<uint8_t>(ch->volume + (p >> 4));
        if (static_cast<int8_t>(v) > 64) v = 64;
    } else {
        v = static_cast<uint8_t>(ch->volume - (p & 0x0F));
        if (static_cast<int8_t>(v) < 0) v = 0;
    }
    ch->volume = static_cast<int8_t>(v);
}

// Every other tick, and EFx on the first tick: inverts one loop byte when the counter overflows.
void effect_funk_update(ChannelState* ch) {
    const uint8_t speed = ch->glissando_funk >> 4;
    if (speed == 0) return;
    ch->funk_counter = static_cast<uint8_t>(ch->funk_counter + funk_table[speed]);
    if (ch->funk_counter < 128) return;
    ch->funk_counter = 0;
    if (!ch->loop_start || !ch->funk_pointer) return;
    if (ch->loop_start == paula_silent_block()) return;  // shared by every voice: stays silent
    ++ch->funk_pointer;
    if (ch->funk_pointer >= ch->loop_start + 2u * ch->loop_length) ch->funk_pointer = ch->loop_start;
    paula_sample_store(ch->funk_pointer, static_cast<int8_t>(~*ch->funk_pointer));
}
