// The shared translation of input events into the show's messages (used by the SDL and
// the web backends): the window procedure reads these bits.
#include <gtest/gtest.h>

#include "platform/input.h"

// Feeds key, pointer and wheel events to the input functions and compares the packed messages bit
// by bit. For keys, lparam holds a count of 1, the scan code from bit 16, bit 30 for a repeat, and
// bits 30 and 31 for a release; Alt selects the system variants of the messages.
TEST(Input, KeyLayouts) {
    struct {
        uint32_t code, scan;
        bool down, alt, repeat;
        uint32_t message;
        intptr_t lparam;
    } cases[] = {
        {key_escape, 0x29, true, false, false, msg_key_down, 1 | (0x29 << 16)},
        {key_escape, 0x29, true, false, true, msg_key_down, 1 | (0x29 << 16) | (intptr_t(1) << 30)},
        {key_escape, 0x29, false, false, false, msg_key_up, 1 | (0x29 << 16) | (intptr_t(3) << 30)},
        {key_return, 0x28, true, true, false, msg_sys_key_down, 1 | (0x28 << 16) | key_alt_flag},
        {0x12, 0xE2, true, false, false, msg_sys_key_down, 1 | (0xE2 << 16) | key_alt_flag},  // Alt itself
        {key_f4, 0x3D, false, true, false, msg_sys_key_up, 1 | (0x3D << 16) | key_alt_flag | (intptr_t(3) << 30)},
    };
    for (auto c : cases) {
        PlatformMessage m = input_key(nullptr, c.code, c.scan, c.down, c.alt, c.repeat);
        EXPECT_EQ(m.message, c.message) << c.code;
        EXPECT_EQ(m.wparam, c.code);
        EXPECT_EQ(m.lparam, c.lparam) << c.code;
    }
}

TEST(Input, PointerLayouts) {
    // The y goes in the high word and x in the low one, cut to 16 bits so that a negative x cannot
    // spill into y.
    EXPECT_EQ(input_point(640, 512), intptr_t((512 << 16) | 640));
    EXPECT_EQ(input_point(-1, 3), intptr_t((3 << 16) | 0xFFFF));  // as the low word of a negative x
    EXPECT_EQ(input_button(nullptr, input_right, true, 5, 7).message, msg_right_button_down);
    EXPECT_EQ(input_button(nullptr, input_middle, false, 5, 7).message, msg_middle_button_up);
    EXPECT_EQ(input_button(nullptr, input_left, true, 5, 7).lparam, input_point(5, 7));
    PlatformMessage up = input_wheel(nullptr, 0, 1), left = input_wheel(nullptr, -2, 0);
    EXPECT_EQ(up.message, msg_mouse_wheel);
    EXPECT_EQ(up.wparam, uintptr_t(120) << 16);
    EXPECT_EQ(left.message, msg_mouse_hwheel);
    // One wheel notch is 120 in the high word. Two notches left are -240, and the 32-bit shift
    // drops the extra sign bits, leaving 0xFF100000.
    EXPECT_EQ(left.wparam, uintptr_t(uint32_t(-240) << 16));
}
