// The module's pattern rows on a plane tilted away from the viewer, scrolling with
// the playback position, with a fading trail of the rows already played.
// Called by the timeline (and show_reset); main thread only. Reads the player
// through its display queries.
#pragma once
#include <cstdint>

struct RowCell;

constexpr int pattern_history_lines = 64;
constexpr int pattern_text_bytes = 64;

struct PatternHistoryLine {
    bool valid;
    char text[pattern_text_bytes];  // zero-terminated, at most 63 characters
};

struct PatternViewState {
    bool started;
    uint16_t last_order_position;
    uint16_t last_pattern;
    uint8_t last_row;
    char current_text[pattern_text_bytes];
    PatternHistoryLine history[pattern_history_lines];  // newest first
};

// Called by timeline_frame every frame with the view's fade-in alpha.
void pattern_view_draw(float alpha);
void pattern_view_reset();  // show_reset, with the other effects
void pattern_view_rows(float alpha);
bool pattern_row_text(int32_t row_offset, char* out);    // out: at least 36 bytes
void pattern_cell_text(const RowCell* cell, char* out);  // out: 9 bytes
char pattern_hex_char(uint32_t value);

// One drawn frame's bookkeeping: the row that was current at the previous drawn
// frame joins the history when the position changed, then text becomes current.
void pattern_view_history_update(PatternViewState* state, uint16_t order_position, uint16_t pattern, uint8_t row,
                                 const char* text);

// Placement of a line in the view's model space, i rows from the current one
// (negative for the history) at row progress p.
float pattern_line_x(int length);
float pattern_line_y(float p, int i);
float pattern_upcoming_alpha(int i, float p, float alpha);  // i = 1, 2, 3
float pattern_history_fade(int k, float p);                 // history line k; 0 = not drawn
