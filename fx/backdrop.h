// The seven-colour backdrop cycle with its tile wipes.
// Called by the timeline (and show_reset); main thread only, inside the frame.
#pragma once

extern const float backdrop_colours[7][3];

struct BackdropSample {
    float current[3];
    float next[3];
    float progress;  // eased wipe progress, 0 when no wipe runs
    bool in_transition;
};

// One rectangle of the wipe, integer canvas pixels.
struct BackdropRect {
    int x, y, w, h;
};
constexpr int backdrop_max_tiles = 23 * 19;  // the grid of the smallest tile size

// The grid that covers 320 x 256 with square tiles of one size.
struct BackdropGrid {
    int columns, rows;
    int last_column_width, last_row_height;
};

// timeline, every frame, first drawing step after the clear, with the timeline's effect time
void backdrop_draw(float effect_time);
void backdrop_reset();                    // show_reset, after the page build: direction counter to 0
BackdropSample backdrop_sample(float t);  // chooses a wipe when a slot's transition first shows
// The colour slot the last wipe was chosen for (-1 before the first), for watchers of
// the cycle's period (kdx_capture's soak).
int backdrop_slot();
void backdrop_choose_wipe(int slot);
void backdrop_draw_wipe(int tile_size, int column_direction, const float current[3], const float next[3],
                        float progress, int row_direction);

// Pure geometry of the wipe (no GL): the grid, and the rectangles drawn in the
// current colour over the next colour at one progress value, row by row, left to
// right. Returns how many were written (at most capacity).
BackdropGrid backdrop_grid(int tile_size);
int backdrop_wipe_rects(int tile_size, int column_direction, int row_direction, float progress, BackdropRect* out,
                        int capacity);
