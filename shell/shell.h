// The program the platform runs: the shell implements the app_ callbacks that
// platform/platform.h declares (start-up in its fixed order, one event, one pass of the
// loop, shutdown), and each backend's entry point calls them on the main thread.
#pragma once
#include "platform/platform.h"
