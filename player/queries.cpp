// placeholder: compiles and links until the real piece lands
#include "player/player.h"

uint16_t order_wrap(int32_t) { return 0; }
uint16_t order_pattern(int32_t) { return 0; }
void sounding_position(uint16_t*, uint16_t*, int32_t*) {}
bool player_cursor(PlayCursor*) { return false; }
bool player_row_cell(int32_t, uint32_t, RowCell*) { return false; }
