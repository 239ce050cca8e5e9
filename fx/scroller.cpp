// The sine scroller. It keeps no state: the timeline owns scroll_x and the pulse.
#include "fx/scroller.h"

#include "assets/assets.h"
#include "fx/schedule.h"
#include "fx/texts.h"
#include "gfx/gl_base.h"
#include "gfx/numeric.h"

// Draws the scroll text as narrow textured slices, each placed by its own x and the time.
// scroller_draw works out one alpha for the frame, drops characters outside the canvas and asks
// scroller_slice for the quads of the others. The visible slices share one batch, and nothing is
// opened when none is visible.
float scroller_alpha(float scroll_pulse) {
    if (scroll_pulse > 0.0f) return clamp01(scroll_pulse / schedule_scroll_pulse) * 0.75f + 0.25f;
    return 0.25f;
}

int scroller_char_x(float scroll_x, int index) { return int(math_floor(scroll_x + float(scroller_advance * index))); }

// A character at cx = -15 still shows one pixel column, at -16 none.
bool scroller_char_visible(int cx) { return cx + scroller_advance > 0 && cx < canvas_width; }

bool scroller_slice(int cx, int j, int code, float t, int32_t font_w, int32_t font_h, ScrollSlice* out) {
    int x = cx + 2 * j;
    if (!(x + 2 > 0 && x < canvas_width)) return false;
    if (code > 126) code = 32;
    float fx = float(x);
    // each argument is worked out in double and rounded to single precision for the sine
    double t2 = t, x2 = fx;
    float w1 = float(30.0 * math_sin(float(0.2 * t2 + 0.019 * x2)));
    float w2 = float(40.0 * math_sin(float(1.15 * t2 + 0.01 * x2 + 1.0471976)));
    float k = float(0.5 * math_sin(float(0.75 * t2 + 0.015 * x2 + 1.5235988)) + 0.5);
    // The height runs from 12 to 52 pixels. Half of the growth is taken off y, so a slice
    // stretches about its middle and not just downwards.
    float h = 40.0f * k + 12.0f;
    float y = math_floor(w1 + 122.0f + w2 - (h - 12.0f) * 0.5f);
    // Glyphs are 8 texels apart and a slice shows one texel column across its 2 pixels: code 65,
    // slice 3 covers texels 523 to 524.
    float u = float(code * 8) / float(font_w);
    out->x = fx;
    out->y = y;
    out->w = 2.0f;
    out->h = h;
    out->s0 = u + float(j) / float(font_w);
    out->t0 = 0.0f;
    out->s1 = u + float(j + 1) / float(font_w);
    out->t1 = 6.0f / float(font_h);
    return true;
}

void scroller_draw(float scroll_x, float scroll_pulse, float effect_time) {
    size_t n = str_length(texts.scroll);
    float alpha = scroller_alpha(scroll_pulse);
    const Texture* font = gl_font_texture();
    if (font->name == 0 || n == 0) return;
    float t = effect_time;
    bool open = false;  // one batch for every slice, opened by the first one drawn
    for (size_t i = 0; i < n; i++) {
        int code = uint8_t(texts.scroll[i]);
        int cx = scroller_char_x(scroll_x, int(i));
        if (!scroller_char_visible(cx)) continue;
        for (int j = 0; j < scroller_slices; j++) {
            ScrollSlice s;
            if (!scroller_slice(cx, j, code, t, font->width, font->height, &s)) continue;
            if (!open) open = quads_begin_textured(font, 1.0f, 1.0f, 1.0f, alpha);
            quad_textured(s.x, s.y, s.w, s.h, s.s0, s.t0, s.s1, s.t1);
        }
    }
    if (open) quads_end();
}
