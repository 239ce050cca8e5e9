// placeholder: compiles and links until the real piece lands
#include "voicechip/mixer.h"

TickClock tick_clock;
double mix_left[4096];
double mix_right[4096];
void tick_clock_reset() {}
void audio_render(int16_t*, int32_t) {}
void mixer_render(int32_t) {}
