// placeholder: compiles and links until the real piece lands
#include "player/player.h"

const uint16_t period_table[16 * 37] = {};
const uint8_t vibrato_table[32] = {};
const uint8_t funk_table[16] = {};
