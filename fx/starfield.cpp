// placeholder until the effect lands
#include "fx/starfield.h"

Star stars[star_count];
float camera_z = 0.0f;

void starfield_spawn(Star*, float) {}
void starfield_advance(float) {}
void starfield_preroll() {}
void starfield_draw() {}
