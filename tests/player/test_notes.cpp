// Note starts and first-tick commands: the register writes of a note, sample offset,
// note delay, retrigger, the sync command E8x and its queue, and the row-flow commands
// (pattern loop, pattern delay, position jump, pattern break, speed, tempo, stop).
#include "register_log.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

using namespace modfix;

namespace {

struct NotesTest : Fixture {
    // Position and row (pos * 100 + row) of every row read in n ticks.
    std::vector<int> rows_read(int n) {
        std::vector<int> out;
        for (int i = 0; i < n; ++i) {
            const int at = player.sequencer.order_position * 100 + player.song_handle->row;
            if (row_read(tick())) out.push_back(at);
        }
        return out;
    }
    // Ticks at which a row was read, among the first n.
    std::vector<int> read_ticks(int n) {
        std::vector<int> out;
        for (int i = 0; i < n; ++i)
            if (row_read(tick())) out.push_back(i);
        return out;
    }
};

std::vector<int> range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i) v.push_back(i);
    return v;
}

TEST_F(NotesTest, NoteStartWriteOrder) {
    Module m;
    m.samples[0].data = ramp(2000);
    m.cell(0, 0, 0, 1, 428);
    ASSERT_TRUE(load(m));
    const int8_t* start = player.sample_area;
    const std::vector<Write> expect = {
        {paula_aud_per(0), 0, nullptr},  // the previous row had neither note nor command
        {paula_dmacon, 0x0001, nullptr},
        {paula_aud_len(0), 1000, nullptr},
        {paula_aud_lc(0), 0, start},
        {paula_aud_per(0), 428, nullptr},
        {paula_aud_per(0), 428, nullptr},  // row command 0 writes the period
        {paula_aud_vol(0), 64, nullptr},
        {paula_aud_per(1), 0, nullptr},
        {paula_aud_per(1), 0, nullptr},
        {paula_aud_vol(1), 0, nullptr},
        {paula_aud_per(2), 0, nullptr},
        {paula_aud_per(2), 0, nullptr},
        {paula_aud_vol(2), 0, nullptr},
        {paula_aud_per(3), 0, nullptr},
        {paula_aud_per(3), 0, nullptr},
        {paula_aud_vol(3), 0, nullptr},
        {paula_dmacon, 0x8001, nullptr},  // after the fourth channel: the voice
                                          // starts
        {paula_aud_lc(0), 0, start},
        {paula_aud_len(0), 1, nullptr},
        {paula_aud_lc(1), 0, nullptr},
        {paula_aud_len(1), 0, nullptr},
        {paula_aud_lc(2), 0, nullptr},
        {paula_aud_len(2), 0, nullptr},
        {paula_aud_lc(3), 0, nullptr},
        {paula_aud_len(3), 0, nullptr},
    };
    EXPECT_EQ(tick(), expect);
}

TEST_F(NotesTest, NotePeriodFromRowZeroIndexInFinetuneRow) {
    struct Case {
        int note;
        uint8_t finetune;
        int command, parameter;
        int period;
    };
    for (const Case c :
         {Case{428, 0, 0, 0, 428}, Case{428, 8, 0, 0, 453}, Case{100, 0, 0, 0, 0}, Case{430, 0, 0, 0, 428},
          Case{856, 15, 0, 0, 862}, Case{428, 0, 0xE, 0x58, 453}}) {  // E5x sets the finetune before the note
        Module m;
        m.samples[0].data = ramp(2000);
        m.samples[0].finetune = c.finetune;
        m.cell(0, 0, 0, 1, c.note, c.command, c.parameter);
        ASSERT_TRUE(load(m));
        tick();
        EXPECT_EQ(paula.voices[0].period, c.period) << c.note << " ft " << (int)c.finetune;
        EXPECT_EQ(player.song_handle->channels[0].period, c.period);
    }
}

TEST_F(NotesTest, PeriodRewrittenAfterRowWithoutNoteOrCommand) {
    // row 0 slides the period to 412; row 2's note start is preceded by a write of
    // that period only when row 1 had neither note nor command
    struct Case {
        int row1_command, row1_parameter;
        std::vector<Write> first;
    };
    for (const Case& c :
         {Case{0, 0, {{paula_aud_per(0), 412, nullptr}}}, Case{0xC, 0x20, {{paula_dmacon, 0x0001, nullptr}}}}) {
        Module m;
        m.samples[0].data = ramp(2000);
        m.cell(0, 0, 0, 1, 428, 0x1, 0x10).cell(0, 0, 3, 0, 0, 0xF, 2);
        m.cell(0, 1, 0, 0, 0, c.row1_command, c.row1_parameter).cell(0, 2, 0, 1, 214);
        ASSERT_TRUE(load(m));
        ticks(4);
        const std::vector<Write> w = tick();
        ASSERT_FALSE(w.empty());
        EXPECT_EQ(std::vector<Write>(w.begin(), w.begin() + 1), c.first) << c.row1_command;
    }
}

TEST_F(NotesTest, SampleOffsetWithNoteMovesChannelTwice) {
    Module m;
    m.samples[0].data = ramp(4000);
    m.cell(0, 0, 0, 1, 428, 0x9, 0x05).cell(0, 1, 0, 0, 428);  // row 1: note, no sample number
    ASSERT_TRUE(load(m));
    const std::vector<Write> w = tick();
    // the voice starts at byte 1,280 with 1,360 words
    EXPECT_EQ(count(w, paula_aud_len(0), 1360), 1);
    EXPECT_NE(std::find(w.begin(), w.end(), Write{paula_aud_lc(0), 0, player.sample_area + 1280}), w.end());
    // the channel is left at byte 2,560 with 720 words: the next note plays from there
    ticks(5);
    const std::vector<Write> next = tick();
    EXPECT_EQ(count(next, paula_aud_len(0), 720), 1);
    EXPECT_NE(std::find(next.begin(), next.end(), Write{paula_aud_lc(0), 0, player.sample_area + 2560}), next.end());

    // at or past the end: one word
    Module past;
    past.samples[0].data = ramp(2000);
    past.cell(0, 0, 0, 1, 428, 0x9, 0x10);
    ASSERT_TRUE(load(past));
    EXPECT_EQ(count(tick(), paula_aud_len(0), 1), 2);  // note start, and the latched loop of 1 word
    EXPECT_EQ(player.song_handle->channels[0].length, 1);
}

TEST_F(NotesTest, VoiceStartsPerTickForDelayAndRetrigger) {
    // number of DMACON sets of voice 0 on each tick of row 1 (speed 6)
    struct Case {
        const char* name;
        int period, command, parameter;
        std::vector<int> starts;
    };
    const Case cases[] = {
        {"note_delay_ED2", 214, 0xE, 0xD2, {0, 0, 1, 0, 0, 0}},
        {"note_delay_ED0", 214, 0xE, 0xD0, {1, 0, 0, 0, 0, 0}},
        {"note_delay_ED2_without_note", 0, 0xE, 0xD2, {0, 0, 0, 0, 0, 0}},
        {"retrigger_E93_without_note", 0, 0xE, 0x93, {1, 0, 0, 1, 0, 0}},
        {"retrigger_E93_with_note", 214, 0xE, 0x93, {1, 0, 0, 1, 0, 0}},
        {"retrigger_E90", 0, 0xE, 0x90, {0, 0, 0, 0, 0, 0}},
        {"plain_note", 214, 0, 0, {1, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Module m;
        m.samples[0].data = ramp(2000);
        m.cell(0, 0, 0, 1, 428).cell(0, 1, 0, 0, c.period, c.command, c.parameter);
        ASSERT_TRUE(load(m));
        ticks(6);
        std::vector<int> starts;
        for (const auto& w : ticks(6)) starts.push_back(count(w, paula_dmacon, 0x8001));
        EXPECT_EQ(starts, c.starts) << c.name;
    }
}

TEST_F(NotesTest, NoteDelayKeepsOldSoundUntilItsTick) {
    // ED2 with a sample number: the new volume at once, the voice untouched until tick 2
    Module m;
    m.samples[0].data = ramp(2000);
    m.samples[1].data = ramp(2000);
    m.samples[1].volume = 20;
    m.cell(0, 0, 0, 1, 428).cell(0, 1, 0, 2, 214, 0xE, 0xD2);
    ASSERT_TRUE(load(m));
    ticks(6);
    const std::vector<Write> first = tick();
    EXPECT_EQ(count(first, paula_dmacon, 0x0001), 0);
    EXPECT_EQ(last(first, paula_aud_vol(0)), 20);
    EXPECT_EQ(paula.voices[0].period, 428);
    tick();
    EXPECT_EQ(paula.voices[0].current_pointer, player.sample_area);  // still sample 1
    EXPECT_EQ(last(tick(), paula_aud_per(0)), 214);
    EXPECT_EQ(paula.voices[0].current_pointer, player.sample_area + sample_slot_bytes);
}

TEST_F(NotesTest, SyncSmoothingOnEveryTickPushOncePerRow) {
    // no loop (1 word): only the first two bytes change; 10 and 20 become 15 and 17
    Module one;
    one.samples[0].data = ramp(2000);
    one.samples[0].data[0] = 10;
    one.samples[0].data[1] = 20;
    one.cell(0, 0, 0, 1, 428, 0xE, 0x81).cell(0, 0, 3, 0, 0, 0xF, 1);
    ASSERT_TRUE(load(one));
    tick();
    EXPECT_EQ(player.sample_area[0], 15);
    EXPECT_EQ(player.sample_area[1], 17);
    EXPECT_EQ(player.sample_area[2], 14);

    // speed 6: smoothed on each tick (arithmetic shift: -1 >> 1 stays -1), pushed once
    Module six;
    six.samples[0].data = ramp(2000);
    six.samples[0].data[0] = -128;
    six.samples[0].data[1] = 127;
    six.cell(0, 0, 0, 1, 428, 0xE, 0x81);
    ASSERT_TRUE(load(six));
    std::vector<std::pair<int, int>> bytes;
    for (int i = 0; i < 6; ++i) {
        tick();
        bytes.push_back({player.sample_area[0], player.sample_area[1]});
    }
    const std::vector<std::pair<int, int>> expect = {{-1, 63}, {31, 47}, {39, 43}, {41, 42}, {41, 41}, {41, 41}};
    EXPECT_EQ(bytes, expect);
    uint8_t v = 0;
    ASSERT_TRUE(sync_queue_take(&v, sync_played_all));
    EXPECT_EQ(v, 1);
    EXPECT_FALSE(sync_queue_take(&v, sync_played_all));
}

TEST_F(NotesTest, FullSyncQueueDropsValues) {
    Module m;
    m.samples[0].data = ramp(2000);
    for (int row = 0; row < 64; ++row) m.cell(0, row, 0, 0, 0, 0xE, 0x80 | (row & 15));
    m.cell(0, 0, 3, 0, 0, 0xF, 1);
    ASSERT_TRUE(load(m));
    ticks(64);  // 64 pushes into a ring of 63
    uint8_t v = 0;
    for (int i = 0; i < 63; ++i) {
        ASSERT_TRUE(sync_queue_take(&v, sync_played_all));
        EXPECT_EQ(v, i & 15);
    }
    EXPECT_FALSE(sync_queue_take(&v, sync_played_all));
    EXPECT_FALSE(sync_queue_take(nullptr, sync_played_all));
    // room again: the next row's value enters
    tick();
    ASSERT_TRUE(sync_queue_take(&v, sync_played_all));
    EXPECT_EQ(v, 0);
    // restart empties it
    ticks(3);
    player_restart();
    EXPECT_FALSE(sync_queue_take(&v, sync_played_all));
    // the push itself says when it drops: 63 slots, then false until a value is taken
    for (int i = 0; i < 63; ++i) ASSERT_TRUE(sync_queue_push(static_cast<uint8_t>(i))) << i;
    EXPECT_FALSE(sync_queue_push(99));
    ASSERT_TRUE(sync_queue_take(&v, sync_played_all));
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(sync_queue_push(63));
    EXPECT_FALSE(sync_queue_push(64));
}

TEST_F(NotesTest, SyncQueueHandsValuesAcrossThreadsInOrder) {
    sync_queue_clear();
    constexpr int total = 200000;
    std::atomic<bool> failed{false};
    std::thread reader([&] {
        int expect = 0;
        uint8_t v;
        while (expect < total) {
            if (!sync_queue_take(&v, sync_played_all)) continue;
            if (v != (expect & 15)) failed = true;
            ++expect;
        }
    });
    for (int i = 0; i < total;)
        if (sync_queue_push(static_cast<uint8_t>(i & 15))) ++i;  // full: try again
    reader.join();
    EXPECT_FALSE(failed);
}

TEST_F(NotesTest, PatternLoop) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> loops;
        std::vector<int> rows;
    };
    std::vector<int> three = range(0, 15);
    for (int k = 0; k < 2; ++k)
        for (int r = 8; r <= 15; ++r) three.push_back(r);
    three.push_back(16);
    std::vector<int> twice = range(0, 20);
    for (int r = 16; r <= 21; ++r) twice.push_back(r);
    const Case cases[] = {
        {"E60_row8_E62_row15", {{8, 0x60}, {15, 0x62}}, three},
        {"E60_row16_E61_row20", {{16, 0x60}, {20, 0x61}}, twice},
    };
    for (const Case& c : cases) {
        Module m;
        m.samples[0].data = ramp(2000);
        m.cell(0, 0, 3, 0, 0, 0xF, 1);
        for (const auto& [row, parameter] : c.loops) m.cell(0, row, 0, 0, 0, 0xE, parameter);
        ASSERT_TRUE(load(m));
        EXPECT_EQ(rows_read((int)c.rows.size()), c.rows) << c.name;
    }
}

TEST_F(NotesTest, PatternDelayRepeatsFirstTickCommands) {
    // EEx on channel 0, EA1 on channel 1 (sample volume 10): the row lasts (x + 1) x 6
    // ticks, its note starts once and the fine slide acts on every repeat
    struct Case {
        int delay;
        int length;
        int volume;
    };
    for (const Case c : {Case{2, 18, 13}, Case{1, 12, 12}, Case{0, 6, 11}}) {
        Module m;
        m.samples[0].data = ramp(2000);
        m.samples[0].volume = 10;
        m.cell(0, 0, 0, 0, 0, 0xE, 0xE0 | c.delay).cell(0, 0, 1, 1, 428, 0xE, 0xA1);
        ASSERT_TRUE(load(m));
        int starts = 0;
        std::vector<int> reads;
        for (int i = 0; i < 20; ++i) {
            const std::vector<Write> w = tick();
            starts += count(w, paula_dmacon, 0x8002);
            if (row_read(w)) reads.push_back(i);
            if (i == c.length - 1) {
                EXPECT_EQ(player.song_handle->channels[1].volume, c.volume) << c.delay;
            }
        }
        ASSERT_GE(reads.size(), 2u);
        EXPECT_EQ(reads[1], c.length) << c.delay;
        EXPECT_EQ(starts, 1) << c.delay;
    }
}

TEST_F(NotesTest, PositionJumpAndPatternBreak) {
    // commands on row 10 of position 0 (speed 1, six positions): where play goes on
    struct Command {
        int channel, command, parameter;
    };
    struct Case {
        const char* name;
        std::vector<Command> commands;
        int next;
    };
    const Case cases[] = {
        {"B03", {{0, 0xB, 0x03}}, 300},
        {"B85_masked", {{0, 0xB, 0x85}}, 500},
        {"B06_past_song_length", {{0, 0xB, 0x06}}, 0},
        {"B00", {{0, 0xB, 0x00}}, 0},
        {"D32", {{0, 0xD, 0x32}}, 132},
        {"D1A", {{0, 0xD, 0x1A}}, 120},
        {"D0F", {{0, 0xD, 0x0F}}, 115},
        {"D64", {{0, 0xD, 0x64}}, 100},
        {"DA0", {{0, 0xD, 0xA0}}, 100},
        {"B02_then_D05", {{0, 0xB, 0x02}, {1, 0xD, 0x05}}, 205},
        {"D05_then_B02", {{0, 0xD, 0x05}, {1, 0xB, 0x02}}, 200},
    };
    for (const Case& c : cases) {
        Module m;
        m.song_length = 6;
        m.orders = {0, 1, 1, 1, 1, 1};
        m.cell(0, 0, 3, 0, 0, 0xF, 1);
        for (const Command& k : c.commands) m.cell(0, 10, k.channel, 0, 0, k.command, k.parameter);
        ASSERT_TRUE(load(m));
        const std::vector<int> rows = rows_read(12);
        ASSERT_EQ(rows.size(), 12u);
        EXPECT_EQ(rows[10], 10) << c.name;
        EXPECT_EQ(rows[11], c.next) << c.name;
    }
}

TEST_F(NotesTest, SpeedTempoAndStop) {
    // F03: that row and the following last 3 ticks
    Module speed;
    speed.cell(0, 1, 0, 0, 0, 0xF, 3);
    ASSERT_TRUE(load(speed));
    EXPECT_EQ(read_ticks(14), (std::vector<int>{0, 6, 9, 12}));

    // F40 then F7D (speed 2): each tempo applies from the second tick of its row
    Module tempo_rows;
    tempo_rows.cell(0, 0, 0, 0, 0, 0xF, 2).cell(0, 0, 3, 0, 0, 0xF, 0x40).cell(0, 1, 3, 0, 0, 0xF, 0x7D);
    ASSERT_TRUE(load(tempo_rows));
    const uint32_t at125 = player.tempo.whole_table[125 - 32];
    const uint32_t at64 = player.tempo.whole_table[64 - 32];
    std::vector<uint32_t> whole;
    for (int i = 0; i < 4; ++i) {
        tick();
        whole.push_back(player.tempo.current_whole.load());
    }
    EXPECT_EQ(whole, (std::vector<uint32_t>{at125, at64, at64, at125}));

    // F00 silences the voices at the end of the tick; the next row's notes sound again
    Module stop;
    stop.samples[0].data = ramp(2000);
    stop.cell(0, 0, 0, 1, 428, 0xF, 0x00).cell(0, 1, 0, 1, 214);
    ASSERT_TRUE(load(stop));
    tick();
    EXPECT_EQ(paula.voices[0].dma_on, 0);
    EXPECT_EQ(paula.voices[0].volume, 0);
    ticks(5);
    tick();
    EXPECT_EQ(paula.voices[0].dma_on, 1);
    EXPECT_EQ(paula.voices[0].volume, 64);
    EXPECT_EQ(paula.voices[0].period, 214);
}

TEST_F(NotesTest, LoopPastSampleAreaIsBounded) {
    // the last sample declares a loop running far past the end of the sample area:
    // nothing latched for the voice, and no E8x or EFx write, may leave the area
    Module m;
    m.samples[30].data = ramp(4000);
    m.samples[30].loop_start_words = 60000;
    m.samples[30].loop_length_words = 65000;
    m.cell(0, 0, 0, 31, 428, 0xE, 0x81).cell(0, 1, 0, 31, 428, 0xE, 0xFF).cell(0, 0, 3, 0, 0, 0xF, 2);
    ASSERT_TRUE(load(m));
    const int8_t* end = player.sample_area + sample_area_bytes;
    for (int i = 0; i < 6; ++i) {
        tick();
        const PaulaVoice& v = paula.voices[0];
        EXPECT_LE(v.current_pointer + v.current_length, end) << i;
        EXPECT_LE(v.latched_pointer + 2 * v.latched_length, end) << i;
    }
    const ChannelState& ch = player.song_handle->channels[0];
    EXPECT_LE(ch.loop_start + 2 * ch.loop_length, end);
    EXPECT_LE(ch.sample_start + 2 * ch.length, end);
    EXPECT_LT(ch.funk_pointer, end);
}

}  // namespace
