// What the SDL backend gives its entry point (sdl_main.cpp). Main thread only.
#pragma once
#include "platform/platform.h"

// Delivers every waiting event to app_event without blocking.
void sdl_events_pump();
// What SDL changed goes back (the screen saver, the display); called once the program ended.
void sdl_shutdown();
