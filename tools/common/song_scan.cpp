// The sequencer's pass through a module, tick by tick, without the mixer. See song_scan.h.
#include "tools/common/song_scan.h"

#include <cstdio>

#include "player/player.h"
#include "voicechip/paula.h"

namespace {

// Whether channel c of the row holds E8x with this x.
bool is_sync(const PatternCell* pattern, uint8_t row, int c, uint8_t value) {
    const PatternCell& cell = pattern[row * 4 + c];
    return cell.command == 0xE && cell.parameter == (0x80 | value);
}

// The slot a channel's sample plays from, 1 to 31; 0 when it has none (or the silent block).
uint8_t channel_sample(const Song& song, const ChannelState& ch) {
    const int8_t* area = song.sample_area;
    if (ch.sample_start == nullptr || ch.sample_start < area || ch.sample_start >= area + 31 * sample_slot_bytes)
        return 0;
    return static_cast<uint8_t>((ch.sample_start - area) / sample_slot_bytes + 1);
}

// What the scan knows of the note on a voice, for the notes this player holds at volume 0
// (SongResume). The scan mixes nothing, so a voice's block changes only when a note
// restarts it; how far the note has played is counted from the voice's step.
struct NoteWatch {
    uint32_t sequence;  // the voice's block_sequence at the note's start
    uint64_t played;    // 16.16 bytes of the sample played since, at a volume above 0
    bool held;          // at volume 0 while its sample still sounds
    uint16_t position;  // where it went to 0
    uint8_t row;
};

// After a tick: notes that go silent while they sound, and those that come back.
void notes_watch(NoteWatch* notes, uint16_t position, uint8_t row, SongScan* out) {
    for (int c = 0; c < 4; ++c) {
        const PaulaVoice& v = *paula_voice(c);
        NoteWatch& w = notes[c];
        const uint32_t sequence = v.block_sequence.load(std::memory_order_relaxed);
        if (sequence != w.sequence) w = {sequence, 0, false, 0, 0};
        if (!v.dma_on || v.current_pointer == nullptr || v.current_length == 0) {
            w.held = false;
        } else if (v.volume == 0) {
            // a loop sounds for ever; a one-shot until its first pass ends (then it rests on a word)
            const bool rests = v.latched_pointer == paula_silent_block() || v.latched_length == 1;
            const bool sounding = !rests || w.played < uint64_t(v.current_length) << 16;
            if (!w.held && sounding) w = {sequence, w.played, true, position, row};
        } else if (w.held) {
            out->resumes.push_back({w.position, w.row, position, row, static_cast<uint8_t>(c)});
            w.held = false;
        }
    }
}

// The frames of a tick played by the voices at a volume above 0.
void notes_advance(NoteWatch* notes, uint64_t frames) {
    for (int c = 0; c < 4; ++c) {
        const PaulaVoice& v = *paula_voice(c);
        if (v.dma_on && v.volume != 0) notes[c].played += uint64_t(v.step) * frames;
    }
}

}  // namespace

std::string song_refusal(const uint8_t* image, uint32_t size) {
    char reason[160] = "refused by the player";
    auto note = [&](const char* format, uint32_t a, uint32_t b) {
        std::snprintf(reason, sizeof reason, format, a, b);
        return false;
    };
    if (module_check_size_and_signature(image, size, note)) module_check_orders(image, note);
    return reason;
}

void song_end_begin(SongEnd* end, int loops) {
    *end = SongEnd{};
    end->entered[0] = true;
    end->entries = player_position_entries();
    end->loops = loops;
}

bool song_end_look(SongEnd* end) {
    const uint32_t entries = player_position_entries();
    if (entries == end->entries) return false;
    end->entries = entries;
    const uint16_t position = player_song()->published_order_position.load(std::memory_order_relaxed) & 127;
    if (end->entered[position]) {
        if (++end->rounds == end->loops) return true;
        for (bool& e : end->entered) e = false;
    }
    end->entered[position] = true;
    return false;
}

bool song_scan(const uint8_t* image, uint32_t size, int passes, double max_seconds, SongScan* out, std::string* error) {
    *out = SongScan{0, 0.0, false, {}, {}};
    if (!player_load(image, size)) {
        *error = "not a four-channel module the player accepts: " + song_refusal(image, size);
        return false;
    }
    player_restart();
    const Song& song = *player_song();
    const uint64_t limit = static_cast<uint64_t>(max_seconds * paula_output_rate);
    SongEnd end;
    song_end_begin(&end, passes);
    bool ending = false;  // the song has come back for the last time: it ends at the first row read there
    uint64_t frames = 0;
    NoteWatch notes[4] = {};
    uint16_t playing_position = 0;
    uint8_t playing_row = 0;
    while (frames < limit) {
        // where the tick reads its row: the cells of a sync pushed during it
        const uint16_t position = song.published_order_position.load(std::memory_order_relaxed);
        const uint8_t row = static_cast<uint8_t>(song.row);
        const PatternCell* pattern = song.patterns[order_pattern(position)];
        // the tick and its length, as the render loop runs and counts them
        const int32_t length = tick_clock_run();
        if (length == 0) break;
        // a tick that leaves the counter at 0 read a row: the first of the position come back to
        if (ending && song.tick_counter.load(std::memory_order_relaxed) == 0) {
            out->ended = true;
            break;
        }
        int next_channel = 0;
        uint8_t value;
        while (sync_queue_take(&value, sync_played_all)) {
            // the queue fills in channel order; find the channel of each value
            int c = next_channel;
            while (c < 4 && !is_sync(pattern, row, c, value)) ++c;
            if (c == 4) c = next_channel < 4 ? next_channel : 3;
            next_channel = c + 1;
            const ChannelState& ch = song.channels[c];
            const uint8_t sample = channel_sample(song, ch);
            out->syncs.push_back({value, frames, static_cast<double>(frames) / paula_output_rate, position, row,
                                  static_cast<uint8_t>(c), sample, sample != 0 && ch.loop_length > 1});
        }
        // the row that plays from this tick on: the one it read, or the last one read
        if (song.tick_counter.load(std::memory_order_relaxed) == 0) {
            playing_position = position;
            playing_row = row;
        }
        notes_watch(notes, playing_position, playing_row, out);
        tick_clock_pass(length);
        frames += static_cast<uint64_t>(length);
        notes_advance(notes, static_cast<uint64_t>(length));
        if (!ending && song_end_look(&end)) ending = true;
    }
    out->frames = frames;
    out->seconds = static_cast<double>(frames) / paula_output_rate;
    player_unload();
    return true;
}
