// The process: start-up in its fixed order, the message and frame loop, shutdown.
// Called once by the platform's entry point (main, WinMain) on the main thread.
#pragma once
#include <cstdint>

#include "platform/platform.h"

// Start-up, the loop and shutdown; 0 after a normal end, 1 after any failure.
int32_t app_main(PlatformInstance* instance, int32_t show_command);
