// placeholder: compiles and links until the real piece lands
#include "player/player.h"

SequencerState sequencer;
bool player_tick() { return false; }
void player_restart() {}
void sequencer_next_position() {}
