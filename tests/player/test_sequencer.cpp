// Sequencer timing: rows, pattern ends, order wrap, restart and the per-row writes.
#include <gtest/gtest.h>

#include <vector>

#include "common/module_builder.h"
#include "player/player_internal.h"
#include "sound/render.h"
#include "voicechip/paula_internal.h"

namespace {

// No cells are set, so nothing in the patterns can change the speed, jump or stop, and the row
// timing seen by the tests comes from the sequencer alone.
std::vector<uint8_t> sequencer_song_image(uint8_t song_length, std::vector<uint8_t> orders) {
    modfix::Module m;
    m.song_length = song_length;
    m.orders = orders;
    return m.image();
}

// One register write as the hook saw it. Sample address writes are checked by pointer, the other
// registers by value.
struct Write {
    uint32_t address;
    uint16_t value;
    const int8_t* pointer;
};
// Kept outside the fixture because record_write gets no context argument through which it could
// reach a test object.
std::vector<Write> writes;
void record_write(uint32_t address, uint16_t value, const int8_t* pointer) {
    writes.push_back({address, value, pointer});
}

struct SequencerFixture : ::testing::Test {
    void SetUp() override {
        // In this order list the pattern number differs from the position at all three places (0
        // plays 2, 1 plays 0, 2 plays 1), so a mix-up of the two shows.
        const std::vector<uint8_t> m = sequencer_song_image(3, {2, 0, 1});
        ASSERT_TRUE(player_load(m.data(), (uint32_t)m.size()));
        // A load leaves the tick counter at 0, and restart sets it to speed - 1, here 5. Without
        // this call row 0 would wait for the sixth tick instead of the first.
        player_restart();
        writes.clear();
    }
    // The hook is global and would otherwise outlive the test.
    void TearDown() override { paula_hooks.write = nullptr; }
    // Runs the ticks with the hook in place and counts row reads by their DMACON writes with the
    // set bit, 0x8000. Even an empty row makes that write, while writes that switch channels off
    // lack the bit. The log is left filled afterwards for tests that look at the writes
    // themselves.
    int row_reads_in(int ticks) {
        paula_hooks.write = record_write;
        writes.clear();
        for (int i = 0; i < ticks; ++i) EXPECT_TRUE(player_tick());
        paula_hooks.write = nullptr;
        int reads = 0;
        for (const Write& w : writes) reads += w.address == paula_dmacon && (w.value & 0x8000);
        return reads;
    }
};

TEST_F(SequencerFixture, RowsAtSpeedSix) {
    EXPECT_EQ(player.sequencer.current_pattern, 2);
    // First tick reads row 0 at once; each later row six ticks on.
    EXPECT_EQ(row_reads_in(1), 1);
    EXPECT_EQ(player.song_handle->tick_counter.load(), 0);
    EXPECT_EQ(player.song_handle->published_row.load(), 1);
    EXPECT_EQ(row_reads_in(5), 0);
    EXPECT_EQ(player.song_handle->tick_counter.load(), 5);
    EXPECT_EQ(player.song_handle->published_row.load(), 1);
    EXPECT_EQ(row_reads_in(1), 1);
    EXPECT_EQ(player.song_handle->published_row.load(), 2);
    EXPECT_EQ(row_reads_in(6 * 10), 10);
    EXPECT_EQ(player.song_handle->published_row.load(), 12);
}

TEST_F(SequencerFixture, PatternEndAndWrap) {
    // Rows are read on ticks 1, 7 and so on, so the 63rd read, row 62, falls on tick 373 of these
    // 378.
    EXPECT_EQ(row_reads_in(6 * 63), 63);
    EXPECT_EQ(player.song_handle->published_order_position.load(), 0);
    EXPECT_EQ(player.song_handle->published_row.load(), 63);
    row_reads_in(1);  // row 63 read: on to row 0 of position 1
    EXPECT_EQ(player.song_handle->published_order_position.load(), 1);
    EXPECT_EQ(player.sequencer.current_pattern, 0);
    EXPECT_EQ(player.song_handle->published_row.load(), 0);
    // These are ticks 380 to 762: row 0 is read on tick 385 and row 62 on tick 757. Row 63 follows
    // on tick 763, and that same tick moves the position on.
    EXPECT_EQ(row_reads_in(6 * 64 - 1), 63);  // up to the tick before row 63 ends
    EXPECT_EQ(player.song_handle->published_order_position.load(), 1);
    row_reads_in(1);
    EXPECT_EQ(player.song_handle->published_order_position.load(), 2);
    EXPECT_EQ(player.sequencer.current_pattern, 1);
    row_reads_in(6 * 64);
    EXPECT_EQ(player.song_handle->published_order_position.load(), 0);  // after the last position
    EXPECT_EQ(player.sequencer.current_pattern, 2);
    EXPECT_EQ(player.song_handle->published_row.load(), 0);
}

TEST_F(SequencerFixture, SpeedChangeShortensRows) {
    // Restart left the tick counter at 5, already past the new speed. A counter at or beyond the
    // speed must still start a row, or it would run on and give fewer than 10.
    player.song_handle->speed.store(3);
    EXPECT_EQ(row_reads_in(30), 10);
}

TEST_F(SequencerFixture, RestartState) {
    // 397 ticks end two rows past row 0 of position 1, so position, pattern and row all have
    // something to reset.
    row_reads_in(6 * 64 + 13);
    player.song_handle->speed.store(4);
    player.sequencer.position_jump = true;
    player.sequencer.pattern_loop = true;
    player.sequencer.stop = true;
    player.sequencer.break_row = 9;
    player.sequencer.pattern_delay = 3;
    player.sequencer.pattern_delay_counter = 2;
    player.sequencer.tempo_request = 140;
    player.song_handle->channels[1].volume = 33;
    paula_write(paula_dmacon, 0x800F);
    paula_write(paula_aud_vol(0), 50);
    int16_t frames[2 * 100];
    // Rendering 100 frames stops inside a tick, so the zero tick clock expected below has to come
    // from the restart.
    audio_render(frames, 100);
    player_restart();
    EXPECT_EQ(player.sequencer.order_position, 0);
    EXPECT_EQ(player.sequencer.current_pattern, 2);
    EXPECT_FALSE(player.sequencer.position_jump);
    EXPECT_FALSE(player.sequencer.pattern_loop);
    EXPECT_FALSE(player.sequencer.stop);
    EXPECT_EQ(player.sequencer.break_row, 0);
    EXPECT_EQ(player.sequencer.pattern_delay, 0);
    EXPECT_EQ(player.sequencer.pattern_delay_counter, 0);
    EXPECT_EQ(player.sequencer.tempo_request, -1);
    EXPECT_EQ(player.song_handle->row, 0);
    EXPECT_EQ(player.song_handle->published_row.load(), 0);
    EXPECT_EQ(player.song_handle->published_order_position.load(), 0);
    EXPECT_EQ(player.song_handle->tick_counter.load(), 3);  // speed - 1, kept at 4
    EXPECT_EQ(player.song_handle->speed.load(), 4);
    EXPECT_EQ(player.tick_clock.frames_until_tick.load(), 0);
    EXPECT_EQ(player.tick_clock.fraction_accumulator, 0u);
    EXPECT_EQ(player.song_handle->channels[1].volume, 33);  // channel records survive
    // Only the chip goes quiet. The volume kept in the channel record is written out again when a
    // row is read.
    for (const PaulaVoice& v : paula.voices) {
        EXPECT_EQ(v.dma_on, 0);
        EXPECT_EQ(v.volume, 0);
    }
    EXPECT_EQ(row_reads_in(1), 1);  // the first tick reads row 0 again
}

TEST_F(SequencerFixture, EmptyRowStillLatchesLoopsOfAllVoices) {
    // Static, since the channel records and voices still hold these pointers after the test
    // returns.
    static int8_t loop_bytes[4][8];
    for (int c = 0; c < 4; ++c) {
        player.song_handle->channels[c].loop_start = loop_bytes[c];
        player.song_handle->channels[c].loop_length = (uint16_t)(3 + c);
        player.song_handle->channels[c].volume = (int8_t)(10 + c);
    }
    row_reads_in(1);
    // After the row's DMACON set, LC then LEN of voices 0 to 3 in order.
    size_t at = 0;
    while (at < writes.size() && writes[at].address != paula_dmacon) ++at;
    ASSERT_LT(at, writes.size());
    // The set bit with no channel bits: no voice is started, yet the loop registers are still
    // written.
    EXPECT_EQ(writes[at].value, 0x8000);
    // The DMACON write plus two writes for each of four voices, and nothing after them.
    ASSERT_EQ(writes.size(), at + 9);
    for (int c = 0; c < 4; ++c) {
        const Write& lc = writes[at + 1 + 2 * c];
        const Write& len = writes[at + 2 + 2 * c];
        EXPECT_EQ(lc.address, paula_aud_lc(c));
        EXPECT_EQ(lc.pointer, loop_bytes[c]);
        EXPECT_EQ(len.address, paula_aud_len(c));
        EXPECT_EQ(len.value, 3 + c);
        EXPECT_EQ(paula.voices[c].latched_pointer, loop_bytes[c]);
        EXPECT_EQ(paula.voices[c].volume, 10 + c);
    }
    // Volumes go out sign-extended before the DMACON write.
    player.song_handle->channels[2].volume = -1;
    row_reads_in(6);
    EXPECT_EQ(paula.voices[2].volume, 64);
}

TEST_F(SequencerFixture, StopSilencesAndClearsChannelControls) {
    paula_write(paula_aud_vol(1), 40);
    paula_write(paula_dmacon, 0x800F);
    ChannelState& ch = player.song_handle->channels[1];
    ch.wave_control = 0x44;
    ch.glissando_funk = 0x31;
    ch.finetune = 5;
    ch.pattern_loop_counter = 2;
    ch.volume = 20;
    player.sequencer.stop = true;
    row_reads_in(1);
    // The request works once: the tick that acts on it also clears it.
    EXPECT_FALSE(player.sequencer.stop);
    EXPECT_EQ(paula.voices[1].dma_on, 0);
    EXPECT_EQ(paula.voices[1].volume, 0);
    EXPECT_EQ(ch.wave_control, 0);
    EXPECT_EQ(ch.glissando_funk, 0);
    EXPECT_EQ(ch.finetune, 0);
    EXPECT_EQ(ch.pattern_loop_counter, 0);
    // The stored volume stays at 20, so the voice's zero above was written to the chip directly.
    EXPECT_EQ(ch.volume, 20);
    EXPECT_EQ(row_reads_in(6), 1);  // the sequencer runs on
}

// Without a song, tick and restart write nothing to the voice chip and leave the
// sequencer where it stands.
TEST(SequencerNoSong, TickAndRestartDoNothing) {
    // The hook goes in after the unload, whose own silencing writes would otherwise be logged.
    player_unload();
    // Values that a restart would overwrite if a song were loaded, so an unwanted reset shows.
    player.sequencer.current_pattern = 7;
    player.sequencer.order_position = 3;
    writes.clear();
    paula_hooks.write = record_write;
    EXPECT_FALSE(player_tick());
    player_restart();
    paula_hooks.write = nullptr;
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(player.sequencer.current_pattern, 7);
    EXPECT_EQ(player.sequencer.order_position, 3);
    EXPECT_EQ(player.song_handle, nullptr);
}

}  // namespace
