// placeholder: compiles and links until the real piece lands
#include "player/player.h"

TempoState tempo;
void tempo_tables_build(double) {}
void player_set_tempo(uint32_t) {}
