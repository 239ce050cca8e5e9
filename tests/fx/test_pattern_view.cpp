// Pattern view: cell and row texts, the history of played rows and the placement
// of the lines on the tilted plane.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/module_builder.h"
#include "fx/pattern_view_internal.h"
#include "player/player_internal.h"

namespace {

// Returns the eight-character text of one cell. The buffer is filled with 'x' first, so the check
// of out[8] shows that pattern_cell_text wrote the terminating zero itself and not that the memory
// happened to hold one.
std::string cell(uint16_t period, uint8_t sample, uint8_t command, uint8_t parameter) {
    RowCell c{};
    c.note_period = period;
    c.sample_number = sample;
    c.command = command;
    c.parameter = parameter;
    char out[9];
    std::memset(out, 'x', sizeof out);
    pattern_cell_text(&c, out);
    EXPECT_EQ(out[8], 0);
    return std::string(out);
}

// A one-pattern, two-position module with a few known cells.
std::vector<uint8_t> small_module() {
    modfix::Module m;
    m.song_length = 2;
    // Both positions play pattern 0, so the rows around the sounding one come from the same few
    // cells wherever the song position stands.
    m.orders = {0, 0};
    // The arguments run pattern, row, voice, sample, period, command, parameter. Sample comes
    // before period here, the reverse of cell() above.
    m.cell(0, 5, 0, 1, 428, 0xC, 0x40);
    m.cell(0, 5, 3, 0x1F, 113, 0xE, 0x81);
    m.cell(0, 6, 1, 2, 856);
    return m.image();
}

// An all-zero state has started false and every history line invalid, so the first update on it
// only remembers its position and text.
PatternViewState fresh() {
    PatternViewState s;
    std::memset(&s, 0, sizeof s);
    return s;
}

}  // namespace

TEST(PatternView, CellText) {
    // Three characters of note, two of sample, one of command and two of parameter: 428 gives C-2,
    // sample 1 gives 01, then C and 40.
    EXPECT_EQ(cell(428, 1, 0xC, 0x40), "C-201C40");
    EXPECT_EQ(cell(0, 0, 0, 0), "---  000");
    struct Case {
        uint16_t period;
        const char* note;
    } notes[] = {
        {856, "C-1"},  {428, "C-2"}, {113, "B-3"}, {430, "C-2"}, {416, "C-2"},
        {1000, "C-1"}, {50, "B-3"},  {808, "C#1"}, {240, "A#2"},
    };
    // A period that is not in the note table takes the nearest note: 430 is 2 away from 428 and
    // reads C-2. 416 lies 12 from both 428 (C-2) and 404 (C#2), and the tie goes to the lower
    // note. Periods beyond either end stay on the end note, 1000 on C-1 and 50 on B-3.
    for (const Case& c : notes) EXPECT_EQ(cell(c.period, 0, 0, 0).substr(0, 3), c.note) << c.period;
    EXPECT_EQ(cell(0, 0x1F, 0, 0).substr(3, 2), "1F");
    EXPECT_EQ(cell(0, 0, 0, 0).substr(3, 2), "  ");
    EXPECT_EQ(cell(0, 0, 0xE, 0x81).substr(5), "E81");

    // The eight letters and their zero fill the buffer, so a write for the null cell would show up
    // in the comparison.
    char out[9] = "KEEPTHIS";
    pattern_cell_text(nullptr, out);
    EXPECT_STREQ(out, "KEEPTHIS");
    pattern_cell_text(nullptr, nullptr);
}

TEST(PatternView, HexDigit) {
    const char* digits = "0123456789ABCDEF";
    for (uint32_t v = 0; v < 16; v++) EXPECT_EQ(pattern_hex_char(v), digits[v]);
    // Only the low four bits count: 0x1A leaves 10, which is A.
    EXPECT_EQ(pattern_hex_char(0x1A), 'A');
}

TEST(PatternView, RowTextFromTheSong) {
    std::vector<uint8_t> m = small_module();
    // The load must succeed before the next lines use song_handle, so a failure ends the test
    // here.
    ASSERT_TRUE(player_load(m.data(), uint32_t(m.size())));
    player.song_handle->published_order_position.store(0);
    player.song_handle->published_row.store(6);  // row 5 sounding
    char text[64];
    std::memset(text, 'x', sizeof text);
    ASSERT_TRUE(pattern_row_text(0, text));
    // Four cells of 8 characters and three single spaces between them make 35.
    EXPECT_EQ(std::strlen(text), 35u);
    EXPECT_STREQ(text, "C-201C40 ---  000 ---  000 B-31FE81");
    ASSERT_TRUE(pattern_row_text(1, text));
    EXPECT_STREQ(text, "---  000 C-102000 ---  000 ---  000");
    // Counted from row 5, these offsets reach rows -65, 4, 7, 68 and 205. Those outside the
    // pattern's 64 rows must still give a full-width line; only its length is checked.
    for (int off : {-70, -1, 2, 63, 200}) {
        ASSERT_TRUE(pattern_row_text(off, text));
        EXPECT_EQ(std::strlen(text), 35u) << off;
    }
    EXPECT_FALSE(pattern_row_text(0, nullptr));
    player_unload();
    EXPECT_FALSE(pattern_row_text(0, text));
}

TEST(PatternView, History) {
    PatternViewState s = fresh();
    pattern_view_history_update(&s, 0, 0, 10, "ROW 10");
    EXPECT_TRUE(s.started);
    EXPECT_FALSE(s.history[0].valid) << "the first drawn frame only remembers";
    EXPECT_STREQ(s.current_text, "ROW 10");

    // The text is replaced even though the position stands still, which is why the line recorded
    // next reads ROW 10 AGAIN.
    pattern_view_history_update(&s, 0, 0, 10, "ROW 10 AGAIN");
    EXPECT_FALSE(s.history[0].valid) << "same position: no line";
    EXPECT_STREQ(s.current_text, "ROW 10 AGAIN");

    // several rows at once add one line: the row current at the previous frame
    pattern_view_history_update(&s, 0, 0, 14, "ROW 14");
    EXPECT_TRUE(s.history[0].valid);
    EXPECT_STREQ(s.history[0].text, "ROW 10 AGAIN");
    EXPECT_FALSE(s.history[1].valid);

    // the same row number at another order position (a jump) adds one
    pattern_view_history_update(&s, 3, 0, 14, "POS 3 ROW 14");
    EXPECT_STREQ(s.history[0].text, "ROW 14");
    EXPECT_STREQ(s.history[1].text, "ROW 10 AGAIN");
    // and so does the same row of another pattern
    pattern_view_history_update(&s, 3, 7, 14, "PAT 7");
    EXPECT_STREQ(s.history[0].text, "POS 3 ROW 14");
    // The remembered position is that of the latest call, ready to be compared with the next one.
    EXPECT_EQ(s.last_order_position, 3);
    EXPECT_EQ(s.last_pattern, 7);
    EXPECT_EQ(s.last_row, 14);

    // the oldest of 64 lines falls off the end; texts stay within 63 characters
    for (int i = 0; i < 70; i++) {
        std::string t = "LINE " + std::to_string(i) + std::string(80, 'Z');
        pattern_view_history_update(&s, 0, 0, uint8_t(i % 64), t.c_str());
    }
    EXPECT_TRUE(s.history[63].valid);
    for (const PatternHistoryLine& l : s.history) EXPECT_EQ(std::strlen(l.text), 63u);
    EXPECT_EQ(std::strlen(s.current_text), 63u);

    // an empty current text is not recorded
    PatternViewState e = fresh();
    // With started set by hand and the row changing from 0 to 1, only the empty current text can
    // keep the line out.
    e.started = true;
    pattern_view_history_update(&e, 0, 0, 1, "ROW 1");
    EXPECT_FALSE(e.history[0].valid);

    pattern_view_reset();
    EXPECT_FALSE(pattern_view.started);
    EXPECT_FALSE(pattern_view.history[0].valid);
    EXPECT_EQ(pattern_view.current_text[0], 0);
}

TEST(PatternView, LinePlacementAndFades) {
    EXPECT_FLOAT_EQ(pattern_line_x(35), -0.5f * 0.086f * 35.0f);
    EXPECT_FLOAT_EQ(pattern_line_y(0.0f, 0), 3.58f);
    // The first argument is the part of a row already scrolled: row 1 at 0.5 sits half a row step
    // of 0.135 past the current row's place.
    EXPECT_FLOAT_EQ(pattern_line_y(0.5f, 1), 3.58f + 0.135f * 0.5f);
    EXPECT_FLOAT_EQ(pattern_line_y(0.0f, -19), 3.58f - 0.135f * 19.0f);
    // The expected values fit 0.25 * (1 - 0.8 * d / 3) times the last argument, where d is the row
    // offset less the scrolled part. At d = 3 that is 0.05, and at d = 0 the full 0.25.
    EXPECT_NEAR(pattern_upcoming_alpha(1, 0.0f, 1.0f), 0.25 * (1 - 0.8 / 3), 1e-6);
    EXPECT_NEAR(pattern_upcoming_alpha(3, 0.0f, 1.0f), 0.05, 1e-6);
    EXPECT_NEAR(pattern_upcoming_alpha(3, 0.0f, 0.5f), 0.025, 1e-6);
    EXPECT_FLOAT_EQ(pattern_upcoming_alpha(1, 1.0f, 1.0f), 0.25f);
    // The expected values fit 0.25 * (1 - (index + 1 + scrolled part) / 20): index 0 gives 0.2375
    // and index 18 gives 0.0125. Index 18 fully scrolled reaches the same zero as index 19, so a
    // line does not jump in brightness when it moves down the list.
    EXPECT_NEAR(pattern_history_fade(18, 0.0f), 0.0125, 1e-7);
    EXPECT_EQ(pattern_history_fade(19, 0.0f), 0.0f) << "at most 19 history lines";
    EXPECT_EQ(pattern_history_fade(18, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(pattern_history_fade(0, 0.0f), 0.2375f);
}

// Where a line of the tilted plane lands on the canvas: translate (0, 0.9, -5),
// rotate 120 degrees about x, 62 degree frustum at aspect 1.25.
TEST(PatternView, TiltedPlaneOnTheCanvas) {
    auto project = [](double mx, double my, double* cx, double* cy) {
        const double a = 120.0 * M_PI / 180.0;
        // The rotation comes before the translation. As cos 120 is -0.5, a larger my lands lower
        // on the canvas and nearer to the eye, so the current row is the widest.
        double y = my * std::cos(a), z = my * std::sin(a);
        y += 0.9;
        z -= 5.0;
        // Half of the 62 degree field of view. For the current row y is -0.89 and z about -1.90,
        // so ndc_y is about -0.78 and the canvas y about 228.
        double t = std::tan(31.0 * M_PI / 180.0);
        double ndc_x = mx / (-z * t * 1.25), ndc_y = y / (-z * t);
        *cx = (ndc_x + 1) * 160.0;
        *cy = 256.0 - (ndc_y + 1) * 128.0;
    };
    double x0, y0, x1, y1;
    project(pattern_line_x(35), pattern_line_y(0.0f, 0), &x0, &y0);
    project(-pattern_line_x(35), pattern_line_y(0.0f, 0), &x1, &y1);
    EXPECT_NEAR(y0, 228.0, 1.0);
    EXPECT_LT(x0, 0.0) << "the current row spans slightly more than the canvas";
    EXPECT_GT(x1, 320.0);
    project(0.0, pattern_line_y(0.0f, 1), &x0, &y0);
    EXPECT_NEAR(y0, 242.0, 1.0);
    project(pattern_line_x(35), pattern_line_y(0.0f, -19), &x0, &y0);
    project(-pattern_line_x(35), pattern_line_y(0.0f, -19), &x1, &y1);
    EXPECT_NEAR(y0, 108.0, 1.0);
    EXPECT_NEAR(x0, 82.0, 1.5);
    EXPECT_NEAR(x1, 238.0, 1.5);
}
