// placeholder until the effect lands
#include "fx/scopes.h"

void scopes_draw(float, float) {}
