// placeholder: compiles and links until the real piece lands
#include "gfx/timeline.h"

TimelineState timeline;
bool music_started = false;
PlatformWindow* app_window = nullptr;
void timeline_frame(float) {}
void timeline_reset() {}
float timeline_ease(float, float) { return 0; }
void timeline_sync_update(float) {}
void timeline_request_exit() {}
