// The Win32 layouts of key, mouse and wheel messages, made from neutral events.
#include "platform/input.h"

// Each function here works from its arguments alone and returns a finished PlatformMessage or a
// packed integer, keeping nothing between calls.
constexpr uint32_t key_alt = 0x12;

PlatformMessage input_key(PlatformWindow* window, uint32_t key_code, uint32_t scan_code, bool down, bool alt,
                          bool repeat) {
    // A press of Alt itself counts as Alt held even when the caller passes alt as false, so it
    // takes the system message too.
    alt = alt || key_code == key_alt;
    // Releasing key 0x0D with scan code 0x1C and no Alt ends as 0xC01C0001: count 1, the scan code
    // from bit 16, then bits 30 and 31.
    intptr_t lparam = 1 | intptr_t((scan_code & 0xFF) << 16);
    if (alt) lparam |= key_alt_flag;
    if (!down || repeat) lparam |= intptr_t(1) << 30;  // the key was down before
    if (!down) lparam |= intptr_t(1) << 31;
    uint32_t message = alt ? (down ? msg_sys_key_down : msg_sys_key_up) : (down ? msg_key_down : msg_key_up);
    return PlatformMessage{window, message, key_code, lparam};
}

// The masks keep a negative coordinate from spilling into the other half: x -1, y 2 packs to
// 0x0002FFFF.
intptr_t input_point(int32_t x, int32_t y) { return intptr_t((uint32_t(y & 0xFFFF) << 16) | uint32_t(x & 0xFFFF)); }

PlatformMessage input_button(PlatformWindow* window, InputButton button, bool down, int32_t x, int32_t y) {
    // Both tables are indexed by InputButton, so their order must follow its values.
    static const uint32_t downs[3] = {msg_left_button_down, msg_right_button_down, msg_middle_button_down};
    static const uint32_t ups[3] = {msg_left_button_up, msg_right_button_up, msg_middle_button_up};
    return PlatformMessage{window, down ? downs[button] : ups[button], 0, input_point(x, y)};
}

PlatformMessage input_wheel(PlatformWindow* window, int32_t steps_x, int32_t steps_y) {
    // Vertical wins when both axes moved; the horizontal steps are then dropped.
    bool horizontal = steps_x != 0 && steps_y == 0;
    int32_t delta = (horizontal ? steps_x : steps_y) * 120;
    // The shift is done unsigned: one step back is -120 and gives 0xFF880000.
    return PlatformMessage{window, horizontal ? msg_mouse_hwheel : msg_mouse_wheel, uintptr_t(uint32_t(delta) << 16),
                           0};
}
