// placeholder until the effect lands
#include "fx/splash.h"

void splash_draw() {}
