// placeholder until the effect lands
#include "fx/pattern_view.h"

void pattern_view_draw(float) {}
void pattern_view_reset() {}
