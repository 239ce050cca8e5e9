// The backdrop: a flat colour per 7 s slot, and a tile wipe to the next colour
// in the last 5 s of each slot. The colour schedule depends only on effect_time;
// the one piece of state is the wipe chosen for the current slot.
#include "fx/backdrop_internal.h"

#include "gfx/gl_base.h"
#include "gfx/numeric.h"

// Draws the canvas background as one flat colour, or as a grid of shrinking tiles over the next
// colour. backdrop_draw samples the time first, because the sample also picks the wipe and stores
// it in backdrop.wipe, which the draw then reads. Without a transition the canvas is filled once;
// otherwise the geometry code fills wipe_rects and the tiles go out as one batch.
const float backdrop_colours[7][3] = {
    {0.0f / 255.0f, 0.0f / 255.0f, 0.0f / 255.0f},   {60.0f / 255.0f, 0.0f / 255.0f, 40.0f / 255.0f},
    {0.0f / 255.0f, 38.0f / 255.0f, 76.0f / 255.0f}, {0.0f / 255.0f, 68.0f / 255.0f, 52.0f / 255.0f},
    {88.0f / 255.0f, 48.0f / 255.0f, 0.0f / 255.0f}, {84.0f / 255.0f, 12.0f / 255.0f, 0.0f / 255.0f},
    {48.0f / 255.0f, 0.0f / 255.0f, 72.0f / 255.0f},
};

// tile size and directions are always chosen before they are first read
BackdropState backdrop = {{-1, 14, -1, 1, 0}};

// The rectangles of the frame being drawn: scratch storage, not state (kept out of the
// record, whose initial values would carry it into the program file).
static BackdropRect wipe_rects[backdrop_max_tiles];

static void copy_colour(float* out, const float* in) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
}

static void fill_canvas(const float* colour) {
    fill_rect(0.0f, 0.0f, float(canvas_width), float(canvas_height), 0.0f, colour[0], colour[1], colour[2], 1.0f);
}

int backdrop_slot() { return backdrop.wipe.last_slot; }

// The next wipe chosen after this starts at the top right corner. last_slot and the tile size keep
// their values.
void backdrop_reset() { backdrop.wipe.direction_counter = 0; }

// The cycle starts at 5 s and repeats after seven slots; before that the result is colour 0 with
// no wipe. At t = 17, u is 12, slot is 1 and slot_time is 5, so colour 1 gives way to colour 2 at
// an eased 0.6.
BackdropSample backdrop_sample(float t) {
    BackdropSample sample;
    copy_colour(sample.current, backdrop_colours[0]);
    copy_colour(sample.next, backdrop_colours[0]);
    sample.progress = 0.0f;
    sample.in_transition = false;
    if (t < 5.0f) return sample;

    float u = math_mod(t - 5.0f, 49.0f);
    if (u < 0.0f) u += 49.0f;
    int slot = int(u / 7.0f);
    copy_colour(sample.current, backdrop_colours[slot]);
    copy_colour(sample.next, backdrop_colours[(slot + 1) % 7]);
    float slot_time = u - 7.0f * float(slot);
    if (slot_time <= 2.0f) return sample;

    sample.in_transition = true;
    sample.progress = ease_in_out_sine((slot_time - 2.0f) / 5.0f);
    // chosen before this frame draws, so no frame uses the previous slot's tiles
    if (slot != backdrop.wipe.last_slot) backdrop_choose_wipe(slot);
    return sample;
}

// Corners come in the order top right, bottom left, bottom right, top left, one per call. A call
// also uses up a random number, so backdrop_sample makes it only when the slot has changed.
void backdrop_choose_wipe(int slot) {
    static const int corner_columns[4] = {-1, +1, -1, +1};
    static const int corner_rows[4] = {+1, -1, -1, +1};
    backdrop.wipe.last_slot = slot;
    int c = backdrop.wipe.direction_counter & 3;
    backdrop.wipe.column_direction = corner_columns[c];
    backdrop.wipe.row_direction = corner_rows[c];
    backdrop.wipe.direction_counter = (c + 1) & 3;
    backdrop.wipe.tile_size = int(rand_next() % 11u) + 14;
}

BackdropGrid backdrop_grid(int tile_size) {
    BackdropGrid grid;
    // Rounds up so that the canvas is covered: size 14 gives 23 columns and 19 rows, with 12
    // pixels left for the last column and 4 for the last row.
    grid.columns = (tile_size + 319) / tile_size;
    grid.rows = (tile_size + 255) / tile_size;
    grid.last_column_width = canvas_width - (grid.columns - 1) * tile_size;
    grid.last_row_height = canvas_height - (grid.rows - 1) * tile_size;
    return grid;
}

int backdrop_wipe_rects(int tile_size, int column_direction, int row_direction, float progress, BackdropRect* out,
                        int capacity) {
    if (tile_size <= 0 || !out) return 0;
    BackdropGrid grid = backdrop_grid(tile_size);
    int columns = grid.columns, rows = grid.rows;
    // The front runs from -3 to columns + rows + 2, while d is at most columns + rows - 2 and a
    // tile takes 3 units to shrink. So progress 0 leaves every tile whole and progress 1 leaves
    // none.
    float w = float(double(columns + rows + 5) * double(progress) - 3.0);
    int count = 0;
    for (int i = 0; i < rows; i++) {
        for (int j = 0; j < columns; j++) {
            int x = j * tile_size, y = i * tile_size;
            // Steps from the starting corner, so tiles on one diagonal shrink together. With size
            // 14 and progress 0.5, w is 20.5 and a tile at d = 19 gets q = 0.5.
            int d = (column_direction > 0 ? j : columns - 1 - j) + (row_direction > 0 ? i : rows - 1 - i);
            float q = clamp01(float((double(w) - double(d)) / 3.0));
            if (q >= 1.0f) continue;
            int cw = x + tile_size > canvas_width ? canvas_width - x : tile_size;
            int ch = y + tile_size > canvas_height ? canvas_height - y : tile_size;
            BackdropRect rect = {x, y, cw, ch};
            if (q > 0.0f) {
                double f = 1.0 - double(ease_in_out_sine(q));
                int nw = int(math_floor(float(double(cw) * f)));
                int nh = int(math_floor(float(double(ch) * f)));
                // Keeps a shrinking tile at least one pixel wide and high, so it disappears only
                // when q reaches 1.
                if (nw < 1) nw = 1;
                if (nh < 1) nh = 1;
                int nx = x + (cw - nw) / 2, ny = y + (ch - nh) / 2;
                if (nx + nw > canvas_width) nw = canvas_width - nx;
                if (ny + nh > canvas_height) nh = canvas_height - ny;
                if (nw <= 0 || nh <= 0) continue;
                rect = {nx, ny, nw, nh};
            }
            if (count == capacity) return count;
            out[count++] = rect;
        }
    }
    return count;
}

void backdrop_draw_wipe(int tile_size, int column_direction, const float current[3], const float next[3],
                        float progress, int row_direction) {
    int count =
        backdrop_wipe_rects(tile_size, column_direction, row_direction, progress, wipe_rects, backdrop_max_tiles);
    fill_canvas(next);
    // No tile is left, so the next colour alone is the picture.
    if (count == 0) return;
    quads_begin_flat(current[0], current[1], current[2], 1.0f);  // every tile in one batch
    for (int k = 0; k < count; k++) {
        const BackdropRect& r = wipe_rects[k];
        quad_flat(float(r.x), float(r.y), float(r.w), float(r.h));
    }
    quads_end();
}

void backdrop_draw(float effect_time) {
    BackdropSample sample = backdrop_sample(effect_time);
    if (!sample.in_transition) {
        fill_canvas(sample.current);
        return;
    }
    backdrop_draw_wipe(backdrop.wipe.tile_size, backdrop.wipe.column_direction, sample.current, sample.next,
                       sample.progress, backdrop.wipe.row_direction);
}
