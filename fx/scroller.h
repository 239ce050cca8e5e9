// The sine scroller across the middle of the canvas: each character is cut into
// eight 2-pixel slices that three sine waves move and stretch. Called by the
// timeline; main thread only.
#pragma once
#include <cstdint>

constexpr int scroller_advance = 16;  // pixels per character
constexpr int scroller_slices = 8;    // slices of 2 pixels per character

// Called by timeline_frame in every frame whose scene time started at 7.1 s or later.
// The timeline owns the scroll offset, the pulse and the effect time.
void scroller_draw(float scroll_x, float scroll_pulse, float effect_time);

// 0.25, flashing up to 1.0 over a 0.9 s pulse.
float scroller_alpha(float scroll_pulse);
// Left edge of character i at a scroll offset (whole pixels).
int scroller_char_x(float scroll_x, int index);
// False when character x cx leaves no pixel on the canvas.
bool scroller_char_visible(int cx);

// One slice: its quad on the canvas and the texture window it shows.
struct ScrollSlice {
    float x, y, w, h;
    float s0, t0, s1, t1;
};
// Slice j of the character with code c at cx, at effect time t, for a font
// texture of font_w x font_h; false when the slice is off the canvas.
bool scroller_slice(int cx, int j, int code, float t, int32_t font_w, int32_t font_h, ScrollSlice* out);
