// Module image parsing, song memory, load and unload.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "player/player.h"
#include "tools/common/tool_io.h"
#include "voicechip/paula.h"

namespace {

// A minimal M.K. image: header, `patterns` empty patterns, no sample data.
std::vector<uint8_t> song_image(int patterns = 1, uint8_t song_length = 1) {
    std::vector<uint8_t> m(1084 + 1024 * patterns, 0);
    m[950] = song_length;
    for (int p = 0; p < patterns && p < 128; ++p) m[952 + p] = (uint8_t)p;
    m[1080] = 'M';
    m[1081] = '.';
    m[1082] = 'K';
    m[1083] = '.';
    return m;
}

void put_word(std::vector<uint8_t>& m, size_t at, uint16_t v) {
    m[at] = (uint8_t)(v >> 8);
    m[at + 1] = (uint8_t)v;
}

// Header of sample number s (1 to 31); counts in words as in the image.
void set_sample(std::vector<uint8_t>& m, int s, uint16_t length, uint8_t finetune, uint8_t volume, uint16_t loop_start,
                uint16_t loop_length) {
    const size_t h = 20 + 30 * (s - 1);
    put_word(m, h + 22, length);
    m[h + 24] = finetune;
    m[h + 25] = volume;
    put_word(m, h + 26, loop_start);
    put_word(m, h + 28, loop_length);
}

void set_cell(std::vector<uint8_t>& m, int pattern, int row, int channel, uint8_t b0, uint8_t b1, uint8_t b2,
              uint8_t b3) {
    const size_t at = 1084 + pattern * 1024 + (row * 4 + channel) * 4;
    m[at] = b0;
    m[at + 1] = b1;
    m[at + 2] = b2;
    m[at + 3] = b3;
}

bool load(const std::vector<uint8_t>& m) { return player_load(m.data(), (uint32_t)m.size()); }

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
        std::vector<uint8_t> m = song_image();
        set_cell(m, 0, 5, 2, c.b0, c.b1, c.b2, c.b3);
        ASSERT_TRUE(load(m));
        const PatternCell& cell = song_handle->patterns[0][5 * 4 + 2];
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
        std::vector<uint8_t> m = song_image();
        set_sample(m, 4, c.length, 0xF7, 80, c.loop_start, c.loop_length);
        ASSERT_TRUE(load(m));
        const SampleSlot& slot = song_handle->samples[3];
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
        std::vector<uint8_t> m = song_image();
        m.resize(c.size, 0);
        for (int i = 0; i < 4 && 1080 + i < (int)m.size(); ++i) m[1080 + i] = (uint8_t)c.sig[i];
        m[950] = c.song_length;
        m[952 + c.order_at] = c.order_value;
        ASSERT_TRUE(load(song_image()));  // a song is loaded before each case
        EXPECT_EQ(load(m), c.ok) << c.what;
        EXPECT_EQ(song_handle != nullptr, c.ok) << c.what;
    }
    // Null or empty images leave the loaded song alone.
    ASSERT_TRUE(load(song_image()));
    EXPECT_FALSE(player_load(nullptr, 5000));
    const uint8_t one = 0;
    EXPECT_FALSE(player_load(&one, 0));
    EXPECT_NE(song_handle, nullptr);
    EXPECT_FALSE(module_validate(nullptr, 5000));
}

TEST(SongParse, LongSampleIsCutAndItsRestSteppedOver) {
    for (uint16_t words : {uint16_t(0x8000), uint16_t(0xFFFF)}) {
        std::vector<uint8_t> m = song_image();
        set_sample(m, 1, words, 0, 64, 0, 1);
        set_sample(m, 2, 4, 0, 64, 0, 1);
        const size_t first = m.size();
        m.resize(first + words * 2u + 8, 0);
        m[first] = 11;
        m[first + 65533] = 22;  // last byte kept
        m[first + 65534] = 33;  // stepped over
        const size_t second = first + words * 2u;
        for (int i = 0; i < 8; ++i) m[second + i] = (uint8_t)(100 + i);
        ASSERT_TRUE(load(m));
        EXPECT_EQ(song_handle->samples[0].length, 65534u);
        EXPECT_EQ(song_sample_area[0], 11);
        EXPECT_EQ(song_sample_area[65533], 22);
        EXPECT_EQ(song_sample_area[65534], 100);  // slot 1 holds sample 2 from its own data
        EXPECT_EQ(song_sample_area[65534 + 7], 107);
    }
}

TEST(SongParse, TruncatedImageReadsAsZeros) {
    // The order list names pattern 1 and sample 1 holds 2000 bytes, but the image
    // ends right after pattern 0.
    std::vector<uint8_t> m = song_image(2, 2);
    set_cell(m, 0, 63, 3, 0x11, 0xAC, 0x2C, 0x01);
    set_cell(m, 1, 0, 0, 0x11, 0xAC, 0x2C, 0x01);
    set_sample(m, 1, 1000, 0, 64, 0, 1);
    m.resize(1084 + 1024);
    std::fill(song_sample_area, song_sample_area + 10, int8_t(99));
    ASSERT_TRUE(load(m));
    EXPECT_EQ(song_handle->patterns[0][63 * 4 + 3].note_period, 0x1AC);
    for (int c = 0; c < 256; ++c) EXPECT_EQ(song_handle->patterns[1][c].note_period, 0) << c;
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(song_sample_area[i], 0) << i;

    // Part of the sample data present: kept, the rest zero.
    std::vector<uint8_t> n = song_image();
    set_sample(n, 1, 1000, 0, 64, 0, 1);
    n.push_back(5);
    n.push_back(250);
    ASSERT_TRUE(load(n));
    EXPECT_EQ(song_sample_area[0], 5);
    EXPECT_EQ(song_sample_area[1], -6);
    EXPECT_EQ(song_sample_area[2], 0);
}

TEST(SongParse, SampleAreaBound) {
    const int8_t* end = song_sample_area + sample_area_bytes;
    const int8_t* slot30 = song_sample_area + 30 * 65534;
    struct Case {
        const int8_t* start;
        uint16_t words;
        uint16_t want;
    };
    const Case cases[] = {
        {song_sample_area, 1000, 1000},
        {slot30, 65535, 65535},  // 131,070 bytes still fit
        {slot30 + 131070, 65535, (uint16_t)((end - (slot30 + 131070)) / 2)},
        {end - 2, 5, 1},
        {end, 5, 0},
        {paula_silent_block, 1, 1},  // outside the area: unchanged
        {nullptr, 7, 7},
    };
    for (const Case& c : cases) EXPECT_EQ(song_area_words(c.start, c.words), c.want) << (const void*)c.start;
}

// Slot 30 with the largest loop a header can declare: every block the player latches
// or the voices play stays inside the sample area.
TEST(SongParse, LoopPastTheAreaStaysInside) {
    std::vector<uint8_t> m = song_image();
    set_sample(m, 31, 0xFFFF, 0, 64, 0xFFFF, 0xFFFF);
    for (int c = 0; c < 4; ++c) set_cell(m, 0, 0, c, 0x11, 0xAC, 0xF0, 0x00);  // sample 31, C-2
    set_cell(m, 0, 1, 0, 0x11, 0xAC, 0x9F, 0xFF);                              // sample offset far in
    m.resize(m.size() + 2 * 0xFFFF, 1);
    ASSERT_TRUE(load(m));
    player_restart();
    const uintptr_t begin = (uintptr_t)song_sample_area, end = begin + sample_area_bytes;
    auto inside = [&](const int8_t* p, uint64_t bytes) {
        const uintptr_t a = (uintptr_t)p;
        return a < begin || a > end || a + bytes <= end;
    };
    for (int tick = 0; tick < 6 * 64; ++tick) {
        ASSERT_TRUE(player_tick());
        for (const PaulaVoice& v : paula_voices) {
            ASSERT_TRUE(inside(v.latched_pointer, v.latched_length * 2u)) << tick;
            ASSERT_TRUE(inside(v.current_pointer, v.current_length)) << tick;
        }
    }
}

TEST(SongLoad, LoadAndUnload) {
    std::vector<uint8_t> m = song_image();
    m[951] = 0x7F;
    ASSERT_TRUE(load(m));
    EXPECT_EQ(song_handle->speed.load(), 6);
    EXPECT_EQ(song_handle->tick_counter.load(), 0);
    EXPECT_EQ(song_handle->initial_tempo, 125);
    EXPECT_EQ(song_handle->song_length, 1);
    EXPECT_EQ(tempo.current_whole.load(), 882u);
    EXPECT_EQ(song_handle->sample_area, song_sample_area);
    for (int p = 0; p < 100; ++p) EXPECT_EQ(song_handle->patterns[p], song_pattern_area + p * 256);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(song_handle->channels[c].dma_mask, 1 << c);
        EXPECT_EQ(song_handle->channels[c].channel_index, c);
    }
    paula_write(paula_aud_vol(2), 40);
    paula_write(paula_dmacon, 0x800F);
    player_unload();
    EXPECT_EQ(song_handle, nullptr);
    for (const PaulaVoice& v : paula_voices) {
        EXPECT_EQ(v.dma_on, 0);
        EXPECT_EQ(v.volume, 0);
    }
    EXPECT_FALSE(player_tick());
    player_unload();  // nothing loaded: no effect
}

TEST(SongLoad, RealModules) {
    const std::string dir = KDX_TESTMODS;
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
    int found = 0;
    for (const Case& c : cases) {
        std::vector<uint8_t> data;
        std::string error;
        if (!read_file(dir + "/" + c.name, size_t(16) << 20, &data, &error)) continue;
        ++found;
        EXPECT_EQ(load(data), c.ok) << c.name;
    }
    if (found == 0) GTEST_SKIP() << "no test modules in " << dir;
}

}  // namespace
