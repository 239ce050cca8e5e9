// The pattern view: a tracker screen laid on a tilted plane. Each row is a line
// of bitmap text (note, sample, effect for the four channels), drawn as textured
// quads in a perspective projection.
#include "fx/pattern_view_internal.h"

#include "assets/assets.h"
#include "gfx/gl.h"
#include "gfx/gl_base.h"
#include "gfx/numeric.h"
#include "player/player.h"

// Lays text rows out around the playing row and keeps the ones already shown. pattern_view_draw
// sets up depth and perspective; pattern_view_rows turns the player's cursor into text, passes it
// to pattern_view_history_update, then draws the current row, up to three coming rows and the
// trail. Coming rows are read from the player in each drawn frame, while the trail comes from the
// copies held in pattern_view.
PatternViewState pattern_view;

static const char note_names[12][3] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
static constexpr int reference_periods = 36;  // C-1 (856) to B-3 (113) of the finetune-0 row

static constexpr float row_spacing = 0.135f;
static constexpr float current_row_y = 3.58f;

static void copy_text(char* dst, const char* src) {
    size_t n = str_length(src);
    if (n > pattern_text_bytes - 1) n = pattern_text_bytes - 1;
    mem_copy(dst, src, n);
    dst[n] = 0;
}

static void draw_line(const char* text, float p, int i, float alpha) {
    draw_text(text, pattern_line_x(int(str_length(text))), pattern_line_y(p, i), 0.0f, 1.0f, 1.0f, 1.0f, alpha);
}

char pattern_hex_char(uint32_t value) {
    uint32_t v = value & 15u;
    return char(v < 10 ? '0' + v : 'A' + (v - 10));
}

// Three characters for the note, two for the sample, one for the command and two for the
// parameter. The note is the nearest reference period: entry 35 gives B-3, as 35 % 12 is 11 and 35
// / 12 is 2.
void pattern_cell_text(const RowCell* cell, char* out) {
    if (!cell || !out) return;
    if (cell->note_period == 0) {
        out[0] = out[1] = out[2] = '-';
    } else {
        int best = 0;
        int best_diff = -1;
        for (int i = 0; i < reference_periods; i++) {
            int d = int(period_table[i]) - int(cell->note_period);
            if (d < 0) d = -d;
            if (best_diff < 0 || d < best_diff) {  // a tie keeps the lower note
                best = i;
                best_diff = d;
            }
        }
        out[0] = note_names[best % 12][0];
        out[1] = note_names[best % 12][1];
        out[2] = char('1' + best / 12);
    }
    if (cell->sample_number == 0) {
        out[3] = out[4] = ' ';
    } else {
        out[3] = pattern_hex_char(cell->sample_number >> 4);
        out[4] = pattern_hex_char(cell->sample_number);
    }
    out[5] = pattern_hex_char(cell->command);
    out[6] = pattern_hex_char(cell->parameter >> 4);
    out[7] = pattern_hex_char(cell->parameter);
    out[8] = 0;
}

// Four cells of 8 and three spaces make 35 characters plus the zero. On false, out may hold part
// of a row without a terminator, so it must not be used.
bool pattern_row_text(int32_t row_offset, char* out) {
    if (!out) return false;
    char* p = out;
    for (uint32_t ch = 0; ch < 4; ch++) {
        RowCell cell;
        if (!player_row_cell(row_offset, ch, &cell)) return false;
        pattern_cell_text(&cell, p);
        p += 8;
        if (ch < 3) *p++ = ' ';
    }
    *p = 0;
    return true;
}

void pattern_view_reset() { mem_fill(&pattern_view, 0, sizeof(pattern_view)); }

void pattern_view_history_update(PatternViewState* state, uint16_t order_position, uint16_t pattern, uint8_t row,
                                 const char* text) {
    if (!state->started) {
        state->started = true;
    } else if (order_position != state->last_order_position || pattern != state->last_pattern ||
               row != state->last_row) {
        if (state->current_text[0]) {
            // Runs from the oldest end so that no line is overwritten before it is copied; the
            // last one drops out. current_text still holds the row that is leaving, so this must
            // come before the new text is copied in.
            for (int k = pattern_history_lines - 1; k > 0; k--) state->history[k] = state->history[k - 1];
            state->history[0].valid = true;
            copy_text(state->history[0].text, state->current_text);
        }
    }
    state->last_order_position = order_position;
    state->last_pattern = pattern;
    state->last_row = row;
    copy_text(state->current_text, text);
}

float pattern_line_x(int length) { return -0.5f * (text_char_advance * float(length)); }

// Row i at p = 1 lies where row i - 1 lies at p = 0, so lines do not jump when the row changes:
// row 1 glides from 3.715 to 3.58.
float pattern_line_y(float p, int i) { return current_row_y - row_spacing * (p - float(i)); }

// Row 1 rises from about 0.18 to 0.25 of alpha as p goes from 0 to 1, and so meets the brightness
// of the current row.
float pattern_upcoming_alpha(int i, float p, float alpha) {
    // 0.8 as the double nearest to its single-precision value
    double fade = 1.0 - 0.7999999970197678 * double(clamp01((float(i) - p) / 3.0f));
    return clamp01(float(0.25 * fade * double(alpha)));
}

float pattern_history_fade(int k, float p) { return 0.25f * (1.0f - clamp01((float(k + 1) + p) / 20.0f)); }

void pattern_view_rows(float alpha) {
    if (alpha <= 0.0f || gl_font_texture()->name == 0) return;
    PlayCursor cursor;
    if (!player_cursor(&cursor)) return;
    char text[pattern_text_bytes];
    if (!pattern_row_text(0, text)) return;
    pattern_view_history_update(&pattern_view, cursor.order_position, cursor.pattern, cursor.row, text);

    float p = cursor.row_progress;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslatef(0.0f, 0.9f, -5.0f);
    // Vertices are rotated first and then moved, so a larger y comes out lower and nearer: 3.58
    // ends near y = -0.89, z = -1.90, and the trail recedes from there.
    glRotatef(120.0f, 1.0f, 0.0f, 0.0f);
    draw_line(pattern_view.current_text, p, 0, 0.25f * alpha);
    for (int i = 1; i <= 3; i++) {
        char upcoming[pattern_text_bytes];
        if (!pattern_row_text(i, upcoming)) continue;
        draw_line(upcoming, p, i, pattern_upcoming_alpha(i, p, alpha));
    }
    for (int k = 0; k < pattern_history_lines; k++) {
        float fade = pattern_history_fade(k, p);
        // The fade falls as k grows, so the first zero ends the trail. At p = 0 that is k = 19,
        // after 19 lines.
        if (fade <= 0.0f) break;
        const PatternHistoryLine& line = pattern_view.history[k];
        if (!line.valid) continue;
        draw_line(line.text, p, -(k + 1), clamp01(fade * alpha));
    }
    glPopMatrix();
}

// Called by timeline_frame every frame, between the starfield and the scroller.
void pattern_view_draw(float alpha) {
    if (alpha <= 0.0f) return;
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glClear(GL_DEPTH_BUFFER_BIT);
    perspective_begin(62.0f, 1.25f, 0.05f, 32.0f);
    pattern_view_rows(alpha);
    glDisable(GL_DEPTH_TEST);
    canvas_begin();
}
