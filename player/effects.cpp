// placeholder: compiles and links until the real piece lands
#include "player/player.h"

uint8_t fine_slide_mask = 0xFF;
void channel_tick_effects(ChannelState*) {}
void effect_arpeggio(ChannelState*) {}
void effect_porta_up(ChannelState*) {}
void effect_porta_down(ChannelState*) {}
void effect_tone_porta(ChannelState*) {}
void effect_vibrato(ChannelState*) {}
void effect_tremolo(ChannelState*) {}
void effect_volume_slide(ChannelState*) {}
void effect_funk_update(ChannelState*) {}
