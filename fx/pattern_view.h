// The module's pattern rows on a tilted plane, scrolling with the playback position.
#pragma once

void pattern_view_draw(float alpha);
void pattern_view_reset();
