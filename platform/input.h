// Input events in the show's message set, with the Win32 parameter layouts the window
// procedure reads. Shared by the backends that have to make them up from their own
// events (sdl/, web/), so the bits are laid out in one place. Any thread; no state.
#pragma once
#include "platform/platform.h"

enum InputButton : int32_t { input_left = 0, input_right = 1, input_middle = 2 };

// A key with its virtual-key code: Alt held (or the Alt key itself) makes it a system
// key; lparam carries the repeat count 1, the scan code, the Alt flag, the previous
// state (down before: repeats and releases) and the transition (releases).
PlatformMessage input_key(PlatformWindow* window, uint32_t key_code, uint32_t scan_code, bool down, bool alt,
                          bool repeat);
// Client coordinates packed as the mouse messages carry them.
intptr_t input_point(int32_t x, int32_t y);
PlatformMessage input_button(PlatformWindow* window, InputButton button, bool down, int32_t x, int32_t y);
// Wheel steps (positive away from the user or to the right) in units of 120 per step.
PlatformMessage input_wheel(PlatformWindow* window, int32_t steps_x, int32_t steps_y);
