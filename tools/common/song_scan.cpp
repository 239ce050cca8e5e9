// The sequencer's pass through a module, tick by tick, without the mixer. See song_scan.h.
#include "tools/common/song_scan.h"

#include "player/player.h"
#include "voicechip/paula.h"

namespace {

// Whether channel c of the row holds E8x with this x.
bool is_sync(const PatternCell* pattern, uint8_t row, int c, uint8_t value) {
    const PatternCell& cell = pattern[row * 4 + c];
    return cell.command == 0xE && cell.parameter == (0x80 | value);
}

// The slot a channel's sample plays from, 1 to 31; 0 when it has none (or the silent block).
uint8_t channel_sample(const ChannelState& ch) {
    const int8_t* area = song_handle->sample_area;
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
        const PaulaVoice& v = paula_voices[c];
        NoteWatch& w = notes[c];
        const uint32_t sequence = v.block_sequence.load(std::memory_order_relaxed);
        if (sequence != w.sequence) w = {sequence, 0, false, 0, 0};
        if (!v.dma_on || v.current_pointer == nullptr || v.current_length == 0) {
            w.held = false;
        } else if (v.volume == 0) {
            // a loop sounds for ever; a one-shot until its first pass ends (then it rests on a word)
            const bool rests = v.latched_pointer == paula_silent_block || v.latched_length == 1;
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
        const PaulaVoice& v = paula_voices[c];
        if (v.dma_on && v.volume != 0) notes[c].played += uint64_t(v.step) * frames;
    }
}

}  // namespace

std::string song_refusal(const uint8_t* image, uint32_t size) {
    if (image == nullptr || size < module_min_size)
        return std::to_string(size) + " bytes, shorter than a module's " + std::to_string(module_min_size);
    if (!module_validate(image, size)) return "no four-channel signature (M.K., M!K!, NSMS, LARD, PATT) at byte 1080";
    if (image[950] == 0 || image[950] > 129) return "song length " + std::to_string(image[950]) + ", not 1 to 129";
    for (int p = 0; p < 128; ++p)
        if (image[952 + p] > 99)
            return "order entry " + std::to_string(p) + " names pattern " + std::to_string(image[952 + p]) +
                   ", above 99";
    return "refused by the player";
}

bool song_scan(const uint8_t* image, uint32_t size, int passes, double max_seconds, SongScan* out, std::string* error) {
    *out = SongScan{0, 0.0, false, {}, {}};
    if (!player_load(image, size)) {
        *error = "not a four-channel module the player accepts: " + song_refusal(image, size);
        return false;
    }
    player_restart();
    const uint64_t limit = static_cast<uint64_t>(max_seconds * paula_output_rate);
    bool entered[128] = {};
    entered[0] = true;
    int returns = 0;
    bool returning = false;  // the sequencer has moved to an entered position; it ends at its first row
    uint32_t entries = sequencer.position_entries;
    uint64_t frames = 0, fraction = 0;
    NoteWatch notes[4] = {};
    uint16_t playing_position = 0;
    uint8_t playing_row = 0;
    while (frames < limit) {
        // where the tick reads its row: the cells of a sync pushed during it
        const uint16_t position = sequencer.order_position;
        const uint8_t row = static_cast<uint8_t>(song_handle->row);
        const PatternCell* pattern = song_handle->patterns[sequencer.current_pattern];
        player_tick();
        // a tick that leaves the counter at 0 read a row: the first of the position come back to
        if (returning && song_handle->tick_counter.load(std::memory_order_relaxed) == 0) {
            returning = false;
            if (++returns == passes) {
                out->ended = true;
                break;
            }
        }
        int next_channel = 0;
        uint8_t value;
        while (sync_queue_take(&value, sync_played_all)) {
            // the queue fills in channel order; find the channel of each value
            int c = next_channel;
            while (c < 4 && !is_sync(pattern, row, c, value)) ++c;
            if (c == 4) c = next_channel < 4 ? next_channel : 3;
            next_channel = c + 1;
            const ChannelState& ch = song_handle->channels[c];
            const uint8_t sample = channel_sample(ch);
            out->syncs.push_back({value, frames, static_cast<double>(frames) / paula_output_rate, position, row,
                                  static_cast<uint8_t>(c), sample, sample != 0 && ch.loop_length > 1});
        }
        // the row that plays from this tick on: the one it read, or the last one read
        if (song_handle->tick_counter.load(std::memory_order_relaxed) == 0) {
            playing_position = position;
            playing_row = row;
        }
        notes_watch(notes, playing_position, playing_row, out);
        // the tick's length, as the render loop counts it
        const uint64_t tick_start = frames;
        fraction += tempo.current_fraction;
        frames += tempo.current_whole.load(std::memory_order_relaxed);
        if (fraction >= tempo_fraction_one) {
            fraction -= tempo_fraction_one;
            ++frames;
        }
        notes_advance(notes, frames - tick_start);
        if (sequencer.position_entries != entries) {
            entries = sequencer.position_entries;
            const uint16_t now = sequencer.order_position & 127;
            if (entered[now]) {
                returning = true;
                for (bool& e : entered) e = false;
            }
            entered[now] = true;
        }
    }
    out->frames = frames;
    out->seconds = static_cast<double>(frames) / paula_output_rate;
    player_unload();
    return true;
}
