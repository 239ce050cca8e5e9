// The sine scroller across the middle of the canvas.
#pragma once

void scroller_draw();
