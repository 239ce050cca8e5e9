// Module image parsing, song memory, load and unload.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/module_builder.h"
#include "common/testmods.h"
#include "player/player_internal.h"
#include "tools/common/tool_io.h"
#include "voicechip/paula_internal.h"

namespace {

using modfix::Module;

// Patterns 0 to patterns - 1 in order, all empty, no sample data.
Module song(int patterns = 1, uint8_t song_length = 1) {
    Module m;
    m.in_order(patterns);
    m.song_length = song_length;
    return m;
}

// Header of sample number s (1 to 31) without data; counts in words as in the image.
void set_sample(Module& m, int s, uint16_t length, uint8_t finetune, uint8_t volume, uint16_t loop_start,
                uint16_t loop_length) {
    modfix::Sample& h = m.samples[s - 1];
    h.length_words = length;
    h.finetune = finetune;
    h.volume = volume;
    h.loop_start_words = loop_start;
    h.loop_length_words = loop_length;
}

bool load(const std::vector<uint8_t>& m) { return player_load(m.data(), static_cast<uint32_t>(m.size())); }
bool load(const Module& m) { return load(m.image()); }

TEST(SongParse, CellDecode) {
    struct Case {
        uint8_t b0, b1, b2, b3;
        uint8_t sample, command, parameter;
        uint16_t period;
    };
    const Case cases[] = {
        {0xF1, 0xAC, 0x2C, 0x40, 18, 0x0C, 0x40, 428},  // bit 4 of b0 above b2's high nibble
        {0xE1, 0xAC, 0x2C, 0x40, 2, 0x0C, 0x40, 428},   // higher bits of b0 dropped
        {0x0F, 0xFF, 0xFF, 0xFF, 15, 0x0F, 0xFF, 0xFFF},
        {0x10, 0x00, 0x00, 0x00, 16, 0, 0, 0},
        {0x00, 0x00, 0x00, 0x00, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(load(song().raw(0, 5, 2, c.b0, c.b1, c.b2, c.b3)));
        const PatternCell& cell = player.song_handle->patterns[0][5 * 4 + 2];
        EXPECT_EQ(cell.sample_number, c.sample) << std::hex << int(c.b0);
        EXPECT_EQ(cell.command, c.command);
        EXPECT_EQ(cell.parameter, c.parameter);
        EXPECT_EQ(cell.note_period, c.period);
    }
}

TEST(SongParse, SampleHeaderAndLoopFixup) {
    // Words in the header; bytes expected in the slot.
    struct Case {
        uint16_t length, loop_start, loop_length;
        uint32_t want_start, want_length;
    };
    const Case cases[] = {
        {500, 400, 200, 400, 400},  // 800 + 400 > 1000, 400 + 400 fits: start read as bytes
        {500, 400, 350, 800, 700},  // neither fits: loop stays past the end
        {500, 450, 1, 900, 2},      // a 2-byte loop never triggers the fix-up
        {500, 100, 100, 200, 200},  // fits as it is
        {500, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Module m = song();
        set_sample(m, 4, c.length, 0xF7, 80, c.loop_start, c.loop_length);
        ASSERT_TRUE(load(m));
        const SampleSlot& slot = player.song_handle->samples[3];
        EXPECT_EQ(slot.length, 1000u);
        EXPECT_EQ(slot.loop_start, c.want_start) << c.loop_start << "/" << c.loop_length;
        EXPECT_EQ(slot.loop_length, c.want_length);
        EXPECT_EQ(slot.finetune, 7);
        EXPECT_EQ(slot.volume, 80);  // not clamped here
        EXPECT_EQ(slot.data_offset, 3u * 65534u);
    }
}

TEST(SongParse, Refusals) {
    struct Case {
        const char* what;
        size_t size;
        const char* sig;
        uint8_t song_length;
        int order_at;
        uint8_t order_value;
        bool ok;
    };
    const Case cases[] = {
        {"2107 bytes", 2107, "M.K.", 1, 0, 0, false},
        {"2108 bytes", 2108, "M.K.", 1, 0, 0, true},
        {"M!K!", 2108, "M!K!", 1, 0, 0, true},
        {"NSMS", 2108, "NSMS", 1, 0, 0, true},
        {"LARD", 2108, "LARD", 1, 0, 0, true},
        {"PATT", 2108, "PATT", 1, 0, 0, true},
        {"foreign signature", 2108, "8CHN", 1, 0, 0, false},
        {"song length 0", 2108, "M.K.", 0, 0, 0, false},
        {"song length 129", 2108, "M.K.", 129, 0, 0, true},
        {"song length 130", 2108, "M.K.", 130, 0, 0, false},
        {"order 100 at 127", 2108, "M.K.", 1, 127, 100, false},
        {"order 99 at 127", 2108, "M.K.", 1, 127, 99, true},  // short image: patterns read as zero
    };
    for (const Case& c : cases) {
        Module b = song();
        std::memcpy(b.tag, c.sig, 4);
        b.song_length = c.song_length;
        b.orders.assign(128, 0);
        b.orders[c.order_at] = c.order_value;
        std::vector<uint8_t> m = b.image();
        m.resize(c.size, 0);
        ASSERT_TRUE(load(song()));  // a song is loaded before each case
        EXPECT_EQ(load(m), c.ok) << c.what;
        EXPECT_EQ(player.song_handle != nullptr, c.ok) << c.what;
    }
    // Null or empty images leave the loaded song alone.
    ASSERT_TRUE(load(song()));
    EXPECT_FALSE(player_load(nullptr, 5000));
    const uint8_t one = 0;
    EXPECT_FALSE(player_load(&one, 0));
    EXPECT_NE(player.song_handle, nullptr);
    EXPECT_FALSE(module_validate(nullptr, 5000));
}

TEST(SongParse, LongSampleIsCutAndItsRestSteppedOver) {
    for (uint16_t words : {uint16_t(0x8000), uint16_t(0xFFFF)}) {
        Module m = song();
        std::vector<int8_t>& first = m.samples[0].data;
        first.assign(words * 2u, 0);
        first[0] = 11;
        first[65533] = 22;  // last byte kept
        first[65534] = 33;  // stepped over
        for (int i = 0; i < 8; ++i) m.samples[1].data.push_back(static_cast<int8_t>(100 + i));
        ASSERT_TRUE(load(m));
        EXPECT_EQ(player.song_handle->samples[0].length, 65534u);
        EXPECT_EQ(player.sample_area[0], 11);
        EXPECT_EQ(player.sample_area[65533], 22);
        EXPECT_EQ(player.sample_area[65534], 100);  // slot 1 holds sample 2 from its own data
        EXPECT_EQ(player.sample_area[65534 + 7], 107);
    }
}

TEST(SongParse, TruncatedImageReadsAsZeros) {
    // The order list names pattern 1 and sample 1 holds 2000 bytes, but the image
    // ends right after pattern 0.
    Module b = song(2, 2);
    b.raw(0, 63, 3, 0x11, 0xAC, 0x2C, 0x01).raw(1, 0, 0, 0x11, 0xAC, 0x2C, 0x01);
    set_sample(b, 1, 1000, 0, 64, 0, 1);
    std::vector<uint8_t> m = b.image();
    m.resize(module_patterns_at + module_pattern_bytes);
    // stale bytes of an earlier song (the process's first load finds the areas zero)
    Module stale = song();
    stale.samples[0].data.assign(10, 99);
    ASSERT_TRUE(load(stale));
    ASSERT_EQ(player.sample_area[9], 99);
    ASSERT_TRUE(load(m));
    EXPECT_EQ(player.song_handle->patterns[0][63 * 4 + 3].note_period, 0x1AC);
    for (int c = 0; c < 256; ++c) EXPECT_EQ(player.song_handle->patterns[1][c].note_period, 0) << c;
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(player.sample_area[i], 0) << i;

    // Part of the sample data present: kept, the rest zero.
    Module n = song();
    set_sample(n, 1, 1000, 0, 64, 0, 1);
    n.samples[0].data = {5, -6};
    ASSERT_TRUE(load(n));
    EXPECT_EQ(player.sample_area[0], 5);
    EXPECT_EQ(player.sample_area[1], -6);
    EXPECT_EQ(player.sample_area[2], 0);
}

TEST(SongParse, SampleAreaBound) {
    const int8_t* end = player.sample_area + sample_area_bytes;
    const int8_t* slot30 = player.sample_area + 30 * 65534;
    struct Case {
        const int8_t* start;
        uint16_t words;
        uint16_t want;
    };
    const Case cases[] = {
        {player.sample_area, 1000, 1000},
        {slot30, 65535, 65535},  // 131,070 bytes still fit
        {slot30 + 131070, 65535, (uint16_t)((end - (slot30 + 131070)) / 2)},
        {end - 2, 5, 1},
        {end, 5, 0},
        {paula.silent_block, 1, 1},  // outside the area: unchanged
        {nullptr, 7, 7},
    };
    for (const Case& c : cases) EXPECT_EQ(song_area_words(c.start, c.words), c.want) << (const void*)c.start;
}

// Slot 30 with the largest loop a header can declare: every block the player latches
// or the voices play stays inside the sample area.
TEST(SongParse, LoopPastTheAreaStaysInside) {
    Module m = song();
    set_sample(m, 31, 0xFFFF, 0, 64, 0xFFFF, 0xFFFF);
    m.samples[30].data.assign(2 * 0xFFFF, 1);
    for (int c = 0; c < 4; ++c) m.cell(0, 0, c, 31, 428);  // C-2
    m.cell(0, 1, 0, 31, 428, 0x9, 0xFF);                   // sample offset far in
    ASSERT_TRUE(load(m));
    player_restart();
    const uintptr_t begin = (uintptr_t)player.sample_area, end = begin + sample_area_bytes;
    auto inside = [&](const int8_t* p, uint64_t bytes) {
        const uintptr_t a = (uintptr_t)p;
        return a < begin || a > end || a + bytes <= end;
    };
    for (int tick = 0; tick < 6 * 64; ++tick) {
        ASSERT_TRUE(player_tick());
        for (const PaulaVoice& v : paula.voices) {
            ASSERT_TRUE(inside(v.latched_pointer, v.latched_length * 2u)) << tick;
            ASSERT_TRUE(inside(v.current_pointer, v.current_length)) << tick;
        }
    }
}

TEST(SongLoad, LoadAndUnload) {
    Module m = song();
    m.restart = 0x7F;
    ASSERT_TRUE(load(m));
    EXPECT_EQ(player.song_handle->speed.load(), 6);
    EXPECT_EQ(player.song_handle->tick_counter.load(), 0);
    EXPECT_EQ(player.song_handle->initial_tempo, 125);
    EXPECT_EQ(player.song_handle->song_length, 1);
    EXPECT_EQ(player.tempo.current_whole.load(), 882u);
    EXPECT_EQ(player.song_handle->sample_area, player.sample_area);
    for (int p = 0; p < 100; ++p) EXPECT_EQ(player.song_handle->patterns[p], player.pattern_area + p * 256);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(player.song_handle->channels[c].dma_mask, 1 << c);
        EXPECT_EQ(player.song_handle->channels[c].channel_index, c);
    }
    paula_write(paula_aud_vol(2), 40);
    paula_write(paula_dmacon, 0x800F);
    player_unload();
    EXPECT_EQ(player.song_handle, nullptr);
    for (const PaulaVoice& v : paula.voices) {
        EXPECT_EQ(v.dma_on, 0);
        EXPECT_EQ(v.volume, 0);
    }
    EXPECT_FALSE(player_tick());
    player_unload();  // nothing loaded: no effect
}

// A load clears only what the load before it used; nothing of that song may show through:
// its sample bytes, its patterns, and the loop bytes E8x and EFx rewrote while it played,
// here in a loop declared past its sample's slot.
TEST(SongLoad, ReloadLeavesNothingOfTheLastSong) {
    Module first = song(3, 3);
    first.samples[0].data.assign(300, 5);
    first.samples[29].data.assign(4, 7);
    first.samples[29].loop_start_words = 40000;  // 80,000 bytes on: in the next slot
    first.samples[29].loop_length_words = 64;
    first.cell(0, 0, 0, 30, 428, 0xE, 0xFF).cell(0, 0, 1, 30, 428, 0xE, 0x81).cell(2, 63, 3, 1, 428);
    ASSERT_TRUE(load(first));
    for (int i = 0; i < 40; ++i) player_tick();
    const int8_t* loop = player.sample_area + 29 * sample_slot_bytes + 80000;
    ASSERT_NE(0, std::count_if(loop, loop + 128, [](int8_t b) { return b != 0; }));

    Module second = song();
    second.samples[2].data.assign(2, 9);
    ASSERT_TRUE(load(second));
    int8_t* sample_end = player.sample_area + sample_area_bytes;
    EXPECT_EQ(9, player.sample_area[2 * sample_slot_bytes]);
    EXPECT_EQ(2, std::count_if(player.sample_area + 0, sample_end, [](int8_t b) { return b != 0; }));
    PatternCell* cell_end = player.pattern_area + pattern_capacity * pattern_cells;
    EXPECT_EQ(0, std::count_if(player.pattern_area + 0, cell_end, [](const PatternCell& c) {
                  return c.note_period != 0 || c.sample_number != 0 || c.command != 0 || c.parameter != 0;
              }));
    player_unload();
}

TEST(SongLoad, RealModules) {
    KDX_NEED_TESTMODS();
    const std::string dir = testmods::dir().string();
    struct Case {
        const char* name;
        bool ok;
    };
    const Case cases[] = {
        {"tecnoballz.mod", true},   {"high-score.mod", true},
        {"area3-game.mod", true},   {"android-commando_hiscore.mod", true},
        {"The_Last_V8.mod", true},  {"hiscreen.mod", true},
        {"area1-game2.mod", false},
    };
    for (const Case& c : cases) {
        if (!testmods::have(c.name)) continue;
        std::vector<uint8_t> data;
        std::string error;
        ASSERT_TRUE(read_file(dir + "/" + c.name, size_t(16) << 20, &data, &error)) << error;
        EXPECT_EQ(load(data), c.ok) << c.name;
    }
}

}  // namespace
