// The splash title sliding in band by band during the first five seconds.
#pragma once

void splash_draw();
