// Inside the backdrop: its one record, the running wipe choice, seen by its tests. Main
// thread only.
#pragma once
#include "fx/backdrop.h"

struct TileWipe {
    int last_slot;          // slot the current wipe was chosen for, -1 before the first
    int tile_size;          // 14..24 pixels
    int column_direction;   // +1: front starts at the left column, -1: at the right
    int row_direction;      // +1: front starts at the top row, -1: at the bottom
    int direction_counter;  // corner of the next wipe, 0..3
};

struct BackdropState {
    TileWipe wipe;
};
extern BackdropState backdrop;
