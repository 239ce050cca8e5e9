// Tempo tables and the tick lengths the render loop pays out.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/module_builder.h"
#include "player/player_internal.h"
#include "sound/render.h"
#include "voicechip/paula.h"

namespace {

// Loads a song built from a default module and compares the player's tempo tables, its current
// tempo and the tick lengths heard through audio_render with fixed numbers. The tests share the
// global player, so each one loads first to get its own starting state. Table checks read the
// player's state directly, while the timing checks go through tick_lengths, which renders one
// frame at a time.
void load_empty_song() {
    const std::vector<uint8_t> m = modfix::Module().image();
    // ASSERT_TRUE returns only from this helper, which must be void for it; a failed load marks
    // the test failed, but the calling test runs on.
    ASSERT_TRUE(player_load(m.data(), (uint32_t)m.size()));
}

TEST(TempoTable, Rows) {
    load_empty_song();
    struct Row {
        uint32_t bpm;
        int32_t whole;
        uint64_t fraction;
    };
    const Row rows[] = {
        {32, 3445, 1621731129358336ull}, {50, 2205, 13998775236608ull}, {100, 1102, 2398786953666560ull},
        {125, 882, 117589711985152ull},  {150, 735, 4666258412032ull},  {200, 551, 1339381229196288ull},
        {255, 432, 1674596345410304ull},
    };
    for (const Row& r : rows) {
        // Tables start at 32 BPM, so 125 BPM is entry 93 and 255 BPM the last, entry 223.
        EXPECT_EQ(player.tempo.whole_table[r.bpm - 32], r.whole) << r.bpm;
        EXPECT_EQ(player.tempo.fraction_table[r.bpm - 32], r.fraction) << r.bpm;
        player_set_tempo(r.bpm);
        EXPECT_EQ(player.tempo.current_whole.load(), (uint32_t)r.whole);
        EXPECT_EQ(player.tempo.current_fraction, r.fraction);
    }
    for (int i = 0; i < 224; ++i) {
        // 432 is the whole part at 255 BPM, the fastest tempo and so the shortest tick.
        EXPECT_GE(player.tempo.whole_table[i], 432);
        EXPECT_LT(player.tempo.fraction_table[i], tempo_fraction_one);
    }
}

TEST(TempoTable, OutOfRangeAndNoSongIgnored) {
    load_empty_song();
    player_set_tempo(200);
    // 31 and 256 lie just outside the table's ends; the tempo of 200 set before must survive each
    // call.
    for (uint32_t bpm : {0u, 31u, 256u, 100000u}) {
        player_set_tempo(bpm);
        EXPECT_EQ(player.tempo.current_whole.load(), 551u) << bpm;
        EXPECT_EQ(player.tempo.current_fraction, 1339381229196288ull) << bpm;
    }
    player_unload();
    // 125 is in range, so only the missing song can make this call leave 551 in place.
    player_set_tempo(125);
    EXPECT_EQ(player.tempo.current_whole.load(), 551u);
}

TEST(TempoTable, RebuildIsIdentical) {
    load_empty_song();
    TempoState first;
    std::memcpy(first.whole_table, player.tempo.whole_table, sizeof first.whole_table);
    std::memcpy(first.fraction_table, player.tempo.fraction_table, sizeof first.fraction_table);
    load_empty_song();
    EXPECT_EQ(std::memcmp(first.whole_table, player.tempo.whole_table, sizeof first.whole_table), 0);
    EXPECT_EQ(std::memcmp(first.fraction_table, player.tempo.fraction_table, sizeof first.fraction_table), 0);
}

// Renders frame by frame and notes where ticks fall.
std::vector<int> tick_lengths(int ticks) {
    std::vector<int> starts;
    int16_t frame[2];
    // One more start than ticks is needed, since each length is the gap between two starts.
    for (int f = 0; (int)starts.size() <= ticks; ++f) {
        // Tested before rendering: a count of 0 means the next frame opens a tick. A tick already
        // under way is therefore left out of the lengths.
        if (player.tick_clock.frames_until_tick.load() == 0) starts.push_back(f);
        audio_render(frame, 1);
    }
    std::vector<int> lengths;
    for (size_t i = 1; i < starts.size(); ++i) lengths.push_back(starts[i] - starts[i - 1]);
    return lengths;
}

TEST(TempoTable, FractionPaidOutAt125) {
    load_empty_song();
    player_restart();
    const std::vector<int> lengths = tick_lengths(40);
    for (int i = 0; i < 38; ++i) EXPECT_EQ(lengths[i], 882) << i;
    // The fraction adds up over the ticks, and the 39th is the first to gain a whole frame from
    // it.
    EXPECT_EQ(lengths[38], 883);
    EXPECT_EQ(lengths[39], 882);
}

// A load on its own (no restart after it) starts the clock afresh at 125 BPM: the
// frames left of a tick, the paid-out fraction and a faster tempo are all dropped.
TEST(TempoTable, LoadStartsTheClockAfresh) {
    load_empty_song();
    player_restart();
    std::vector<int16_t> frames(2 * 20000);
    audio_render(frames.data(), 20000);  // into the 23rd tick, a fraction accumulated
    // Were this tempo to outlive the load, the ticks below would last about 551 frames, not 882.
    player_set_tempo(200);
    // Both must be nonzero here, or the zero checks after the load would prove nothing.
    ASSERT_NE(player.tick_clock.frames_until_tick.load(), 0);
    ASSERT_NE(player.tick_clock.fraction_accumulator, 0u);
    load_empty_song();
    EXPECT_EQ(player.tick_clock.frames_until_tick.load(), 0);
    EXPECT_EQ(player.tick_clock.fraction_accumulator, 0u);
    const std::vector<int> lengths = tick_lengths(39);
    for (int i = 0; i < 38; ++i) EXPECT_EQ(lengths[i], 882) << i;
    // Any fraction left from before the load would bring the longer tick earlier than this.
    EXPECT_EQ(lengths[38], 883);
}

TEST(TempoTable, RequestSetsTheLengthOfTheTickThatAppliesIt) {
    load_empty_song();
    player_restart();
    int16_t frame[2];
    audio_render(frame, 1);                // first tick: 882 frames
    player.sequencer.tempo_request = 255;  // as Fxx leaves it during a tick
    // 881 frames of the first tick remain and are skipped, so lengths[0] is the second tick, the
    // one that takes up the request.
    const std::vector<int> lengths = tick_lengths(2);
    EXPECT_EQ(lengths[0], 432);
    EXPECT_EQ(player.sequencer.tempo_request, -1);
}

}  // namespace
