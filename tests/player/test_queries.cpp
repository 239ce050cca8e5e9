// Playback queries for the pattern view: the sounding row and its progress, and cells
// at row offsets around it, wrapping around the song in both directions.
#include "register_log.h"
#include "sound/render.h"

#include <climits>

using namespace modfix;

namespace {

// 21 positions; position p plays pattern p % 4 and every cell names its own place:
// sample = pattern + 1, period = 100 + row, parameter = channel.
struct QueriesTest : Fixture {
    void SetUp() override {
        Module m;
        m.song_length = 21;
        m.orders.clear();
        for (int p = 0; p < 21; ++p) m.orders.push_back((uint8_t)(p % 4));
        for (int pattern = 0; pattern < 4; ++pattern)
            for (int row = 0; row < 64; ++row)
                for (int ch = 0; ch < 4; ++ch) m.cell(pattern, row, ch, pattern + 1, 100 + row, 0x8, ch);
        m.cell(2, 5, 1, 1, 428, 0xC, 0x40);
        ASSERT_TRUE(load(m));
    }
    // The sounding row is the one before the published row.
    void at(int position, int row) {
        player.song_handle->published_order_position.store((uint16_t)position);
        player.song_handle->published_row.store((int8_t)(row + 1));
    }
};

TEST_F(QueriesTest, RowCellAtOffsets) {
    struct Case {
        int position, row, offset;
        int expect_position, expect_row;
    };
    const Case cases[] = {
        {0, 0, -1, 20, 63},  // before the first row: the last row of the last position
        {3, 60, 70, 5, 2},       {3, 0, -65, 1, 63},
        {3, 10, 0, 3, 10},       {20, 63, 1, 0, 0},  // past the end: back to the first position
        {5, 0, 64 * 21, 5, 0},   {5, 0, -64 * 21 * 3, 5, 0},
        {0, 63, INT_MAX, 2, 62},  // 2^25 patterns and 62 rows on; 2^25 mod 21 = 2
        {0, 0, INT_MIN, 19, 0},   // 2^25 patterns back
    };
    for (const Case& c : cases) {
        at(c.position, c.row);
        RowCell cell{};
        ASSERT_TRUE(player_row_cell(c.offset, 2, &cell));
        EXPECT_EQ(cell.order_position, c.expect_position) << c.position << "/" << c.row << "+" << c.offset;
        EXPECT_EQ(cell.row, c.expect_row) << c.position << "/" << c.row << "+" << c.offset;
        EXPECT_EQ(cell.pattern, cell.order_position % 4);
        EXPECT_EQ(cell.channel, 2);
        EXPECT_EQ(cell.sample_number, cell.pattern + 1);
        EXPECT_EQ(cell.note_period, 100 + cell.row);
        EXPECT_EQ(cell.command, 0x8);
        EXPECT_EQ(cell.parameter, 2);
    }
}

TEST_F(QueriesTest, RowCellFieldsAsStored) {
    at(2, 5);
    RowCell cell{};
    ASSERT_TRUE(player_row_cell(0, 1, &cell));
    EXPECT_EQ(cell.pattern, 2);
    EXPECT_EQ(cell.note_period, 428);
    EXPECT_EQ(cell.sample_number, 1);
    EXPECT_EQ(cell.command, 0x0C);
    EXPECT_EQ(cell.parameter, 0x40);
}

TEST_F(QueriesTest, RefusalsLeaveOutputAlone) {
    RowCell cell{};
    cell.row = 77;
    EXPECT_FALSE(player_row_cell(0, 4, &cell));
    EXPECT_EQ(cell.row, 77);
    EXPECT_FALSE(player_row_cell(0, 0, nullptr));
    EXPECT_FALSE(player_cursor(nullptr));
    player_unload();
    PlayCursor cursor{};
    cursor.row = 77;
    EXPECT_FALSE(player_cursor(&cursor));
    EXPECT_FALSE(player_row_cell(0, 0, &cell));
    EXPECT_EQ(cursor.row, 77);
    EXPECT_EQ(cell.row, 77);
    EXPECT_EQ(order_wrap(-5), 0);
    EXPECT_EQ(order_pattern(3), 0);
}

TEST_F(QueriesTest, CursorProgress) {
    // between restart and the first tick: the last row of the last position, complete
    PlayCursor c{};
    ASSERT_TRUE(player_cursor(&c));
    EXPECT_EQ(c.order_position, 20);
    EXPECT_EQ(c.pattern, 0);
    EXPECT_EQ(c.row, 63);
    EXPECT_FLOAT_EQ(c.row_progress, 1.0f);

    // the first tick's frames render: row 0, progress from 0 toward 1/6
    int16_t out[2 * 441];
    audio_render(out, 1);
    ASSERT_TRUE(player_cursor(&c));
    EXPECT_EQ(c.order_position, 0);
    EXPECT_EQ(c.row, 0);
    EXPECT_NEAR(c.row_progress, (1.0f / 882.0f) / 6.0f, 1e-6);
    audio_render(out, 440);
    ASSERT_TRUE(player_cursor(&c));
    EXPECT_FLOAT_EQ(c.row_progress, 0.5f / 6.0f);

    // 441 frames left of 882 at tick 2, speed 6
    player.song_handle->tick_counter.store(2);
    ASSERT_TRUE(player_cursor(&c));
    EXPECT_FLOAT_EQ(c.row_progress, 2.5f / 6.0f);

    // a tick one frame longer than whole: progress held at 0, not below
    player.tick_clock.frames_until_tick.store(883);
    player.song_handle->tick_counter.store(0);
    ASSERT_TRUE(player_cursor(&c));
    EXPECT_EQ(c.row_progress, 0.0f);

    // published row 0 of position 5: the last row of position 4
    at(5, -1);
    ASSERT_TRUE(player_cursor(&c));
    EXPECT_EQ(c.order_position, 4);
    EXPECT_EQ(c.pattern, 0);
    EXPECT_EQ(c.row, 63);
}

}  // namespace
