// The process: start-up in its fixed order, the message and frame loop, shutdown.
// Called once by the platform's entry point (main, WinMain) on the main thread.
#pragma once
#include <cstdint>

#include "platform/platform.h"

// Start-up, the loop and shutdown; 0 after a normal end, 1 after any failure.
int32_t app_main(PlatformInstance* instance, int32_t show_command);

// app_main in its three parts, for an entry point whose host owns the loop (the
// browser's animation frames): app_start gives app_started or the exit code of a failed
// start; then app_frame once per pass while it returns true; then app_finish gives the
// exit code. app_main is exactly these three.
constexpr int32_t app_started = -1;
int32_t app_start(PlatformInstance* instance, int32_t show_command);
bool app_frame();
int32_t app_finish();

// For the web entry point's test modes: the scene time the next frame draws at, and the
// sound stream alone (the song loaded and restarted, the device opened, no window).
double app_show_time();
bool app_sound_start();
