// Song memory, module parsing and the load/unload pair.
#include "player/player_internal.h"

#include <algorithm>
#include <cstring>

#include "voicechip/paula.h"

constinit PlayerState player{};

// The loader's failure sites say why (module_format.h); the show keeps no reason.
static bool song__refused(const char*, uint32_t, uint32_t) { return false; }

// A short image reads as zeros past its end, so a truncated file plays what it holds.
static uint8_t song__byte(const uint8_t* image, uint32_t size, uint64_t offset) {
    return offset < size ? image[offset] : 0;
}

static uint16_t song__word(const uint8_t* image, uint32_t size, uint64_t offset) {
    return static_cast<uint16_t>((song__byte(image, size, offset) << 8) | song__byte(image, size, offset + 1));
}

// Main thread, at load (through module_parse). Atomics are assigned, never memset.
void song_memory_init() {
    Song& s = player.song;
    s.sample_area = player.sample_area;
    s.tick_counter.store(0, std::memory_order_relaxed);
    s.speed.store(0, std::memory_order_relaxed);
    s.row = 0;
    s.published_row.store(0, std::memory_order_relaxed);
    s.published_order_position.store(0, std::memory_order_relaxed);
    memset(s.order_list, 0, sizeof s.order_list);
    s.song_length = 0;
    s.initial_tempo = 0;
    memset(player.sample_area, 0, player.sample_bytes_used);
    memset(player.pattern_area, 0, player.pattern_cells_used * sizeof(PatternCell));
    player.sample_bytes_used = 0;
    player.pattern_cells_used = 0;
    for (int p = 0; p < pattern_capacity; ++p) s.patterns[p] = player.pattern_area + p * pattern_cells;
    for (uint32_t i = 0; i < 31; ++i) {
        s.samples[i] = SampleSlot{};
        s.samples[i].data_offset = i * sample_slot_bytes;
        s.samples[i].loop_length = 2;
    }
    for (int c = 0; c < 4; ++c) {
        s.channels[c] = ChannelState{};
        s.channels[c].dma_mask = static_cast<uint8_t>(1u << c);
        s.channels[c].channel_index = c;
    }
}

bool module_validate(const uint8_t* image, uint32_t size) {
    return module_check_size_and_signature(image, size, song__refused);
}

Song* module_parse(const uint8_t* image, uint32_t size) {
    song_memory_init();
    if (!module_validate(image, size)) return nullptr;
    Song& s = player.song;

    uint32_t raw_lengths[module_samples];
    for (uint32_t i = 0; i < module_samples; ++i) {
        const uint32_t h = module_sample_header_at(i);
        SampleSlot& slot = s.samples[i];
        raw_lengths[i] = static_cast<uint32_t>(song__word(image, size, h + module_sample_length_at)) * 2;
        slot.length = raw_lengths[i] > sample_slot_bytes ? sample_slot_bytes : raw_lengths[i];
        slot.finetune = image[h + module_sample_finetune_at] & 0x0F;
        slot.volume = image[h + module_sample_volume_at];
        slot.loop_start = static_cast<uint32_t>(song__word(image, size, h + module_sample_loop_start_at)) * 2;
        slot.loop_length = static_cast<uint32_t>(song__word(image, size, h + module_sample_loop_length_at)) * 2;
        // Some trackers store the loop start in bytes: take the word count as bytes
        // when that is the only reading that fits the sample.
        if (slot.loop_length > 2 && slot.loop_start + slot.loop_length > slot.length &&
            slot.loop_start / 2 + slot.loop_length <= slot.length)
            slot.loop_start /= 2;
    }

    uint32_t highest = 0;
    if (!module_check_orders(image, song__refused, &highest)) return nullptr;
    s.song_length = image[module_song_length_at];
    for (uint32_t p = 0; p < module_order_entries; ++p) s.order_list[p] = image[module_orders_at + p];
    const uint32_t pattern_count = highest + 1u;

    uint64_t at = module_patterns_at;
    player.pattern_cells_used = pattern_count * pattern_cells;
    for (uint32_t c = 0; c < pattern_count * pattern_cells; ++c, at += module_cell_bytes) {
        const uint8_t b0 = song__byte(image, size, at), b1 = song__byte(image, size, at + 1);
        const uint8_t b2 = song__byte(image, size, at + 2), b3 = song__byte(image, size, at + 3);
        PatternCell& cell = player.pattern_area[c];
        cell.note_period = static_cast<uint16_t>(((b0 & 0x0F) << 8) | b1);
        cell.sample_number = static_cast<uint8_t>(((b0 & 0xF0) | (b2 >> 4)) & 0x1F);
        cell.command = b2 & 0x0F;
        cell.parameter = b3;
    }

    // Samples follow the patterns; a sample cut to one slot steps over the rest of its data.
    for (uint32_t i = 0; i < module_samples; ++i) {
        const SampleSlot& slot = s.samples[i];
        if (at < size) {
            const uint64_t available = size - at;
            const uint32_t n = available < slot.length ? static_cast<uint32_t>(available) : slot.length;
            memcpy(player.sample_area + slot.data_offset, image + at, n);
        }
        at += raw_lengths[i];
        // What the sample may leave non-zero: its bytes and, when it can play (a length or
        // a loop start), the loop E8x and EFx rewrite, at least two bytes from its word on.
        uint64_t end = slot.length != 0 ? slot.data_offset + slot.length : 0;
        if (slot.length >= 2 || slot.loop_start >= 2) {
            const uint32_t loop_bytes = slot.loop_length > 2 ? slot.loop_length : 2;
            end = std::max<uint64_t>(end, slot.data_offset + slot.loop_start / 2 * 2 + loop_bytes);
        }
        player.sample_bytes_used = static_cast<uint32_t>(
            std::max<uint64_t>(player.sample_bytes_used, std::min<uint64_t>(end, sample_area_bytes)));
    }

    s.initial_tempo = 125;
    return &s;
}

const Song* player_song() { return player.song_handle; }

// Main thread while no audio streams: the shell at start-up, before the window exists;
// modrender once more after its pass to the song's end (the pass rewrote sample bytes).
bool player_load(const uint8_t* image, uint32_t size) {
    if (!image || size == 0) return false;
    player.song_handle = module_parse(image, size);
    if (!player.song_handle) return false;
    // Tempo and tick clock to 0, the voices reset, then the tables at the output rate
    // (which starts the tick clock afresh): the first rendered frame gets a tick.
    tempo_clear();
    paula_reset();
    tempo_tables_build(static_cast<double>(paula_output_rate));
    player.song_handle->speed.store(6, std::memory_order_relaxed);
    player.song_handle->tick_counter.store(0, std::memory_order_relaxed);
    player_set_tempo(player.song_handle->initial_tempo);
    return true;
}

// Main thread, at exit (or after a failed start-up), once the audio device is closed.
void player_unload() {
    if (!player.song_handle) return;
    paula_silence();
    sync_queue_clear();
    player.song_handle = nullptr;
}

// Player, wherever it hands a length to the voice chip or rewrites loop bytes.
uint16_t song_area_words(const int8_t* start, uint16_t words) {
    const uintptr_t begin = reinterpret_cast<uintptr_t>(player.sample_area);
    const uintptr_t end = begin + sample_area_bytes;
    const uintptr_t at = reinterpret_cast<uintptr_t>(start);
    if (at < begin || at > end) return words;
    const uintptr_t fit = (end - at) / 2;
    return fit < words ? static_cast<uint16_t>(fit) : words;
}
