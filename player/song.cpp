// placeholder: compiles and links until the real piece lands
#include "player/player.h"

Song* song_handle = nullptr;
int8_t song_sample_area[sample_area_bytes];
PatternCell song_pattern_area[pattern_capacity * pattern_cells];
void song_memory_init() {}
bool module_validate(const uint8_t*, uint32_t) { return false; }
Song* module_parse(const uint8_t*, uint32_t) { return nullptr; }
bool player_load(const uint8_t*, uint32_t) { return false; }
void player_unload() {}
uint16_t song_area_words(const int8_t*, uint16_t words) { return words; }
