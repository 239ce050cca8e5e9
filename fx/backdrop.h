// The seven-colour backdrop cycle with its tile wipes.
#pragma once

void backdrop_draw();     // every frame, first drawing step after the clear
void backdrop_reset();    // direction counter back to 0, at the end of the page build
