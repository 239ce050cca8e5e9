// placeholder until the effect lands
#include "fx/scroller.h"

void scroller_draw() {}
