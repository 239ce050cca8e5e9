// placeholder until the effect lands
#include "fx/backdrop.h"

void backdrop_draw() {}
void backdrop_reset() {}
