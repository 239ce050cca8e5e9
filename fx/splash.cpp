// The splash: four bands of the title image slide in alternately from the left
// and the right from 1 s, rest, sway, and drop away from about 4.3 s, the bottom
// band first. Everything is computed from splash_time; no state.
#include "fx/splash.h"

#include "gfx/gl_base.h"
#include "gfx/numeric.h"

const SplashBand splash_bands[4] = {{0, 9}, {9, 9}, {18, 21}, {39, 9}};

static constexpr float start_delay = 1.0f;
static constexpr float band_stagger = 0.08f;
static constexpr float slide_time = 0.45f;
static constexpr float sway_start = 0.55f;
static constexpr float sway_rate = 5.5f;
static constexpr float sway_phase = 0.85f;
static constexpr float sway_amplitude = 3.0f;
static constexpr float drop_gate = 3.3f;
static constexpr float drop_stagger = 0.06f;
static constexpr float drop_time = 0.45f;
static constexpr float drop_distance = 96.0f;

void splash_rest(int32_t width, int32_t height, float* x, float* y) {
    *x = math_floor(float((double(canvas_width) - double(width)) * 0.5));
    *y = math_floor(float((double(canvas_height) - double(height)) * 0.5));
}

bool splash_band_quad(int band, float splash_time, int32_t width, int32_t height, SplashQuad* out) {
    if (band < 0 || band > 3 || width <= 0 || height <= 0 || !out) return false;
    const double W = width, H = height;
    float x0, y0;
    splash_rest(width, height, &x0, &y0);
    const int top = splash_bands[band].top, rows = splash_bands[band].height;
    float life = splash_time - start_delay;
    float o = float(double(life) - double(band_stagger) * band);
    if (life < 0.0f || o < 0.0f) return false;

    float y = float(double(y0) + top);
    float x;
    if (o < slide_time) {
        float start = (band & 1) ? 328.0f : float(-W - 8.0);
        float e = ease_out_cubic(float(double(o) / double(slide_time)));
        x = float(double(start) + (double(x0) - double(start)) * double(e));
    } else {
        x = x0;
        if (o >= sway_start) {
            // the offset is 0 when the sway begins, so rest joins sway without a jump
            double phase = double(sway_phase) * band;
            double wave =
                math_sin(float(double(sway_rate) * (double(o) - double(sway_start)) + phase)) - math_sin(float(phase));
            x = float(double(x0) + double(sway_amplitude) * wave);
        }
        if (o >= drop_gate) {
            // the gate follows the slide-in order, the drop phase the reverse one
            double drop = double(life) - (double(drop_gate) + double(drop_stagger) * (3 - band));
            if (drop >= double(drop_time)) return false;
            double d = clamp01(float(double(drop) / double(drop_time)));
            y = float(double(y) + double(drop_distance) * d * d * d);
        }
    }
    out->x = x;
    out->y = y;
    out->w = float(W);
    out->h = float(rows);
    out->s0 = 0.0f;
    out->s1 = 1.0f;
    // the image's top row lies at t = 1
    out->t1 = float((H - top) / H);
    out->t0 = float((H - top - rows) / H);
    return true;
}

void splash_draw(float splash_time) {
    const Texture* splash = gl_splash_texture();
    if (splash->name == 0 || splash->width <= 0 || splash->height <= 0) return;
    for (int i = 0; i < 4; i++) {
        SplashQuad q;
        if (!splash_band_quad(i, splash_time, splash->width, splash->height, &q)) continue;
        draw_sprite_region(splash, q.x, q.y, q.w, q.h, q.s0, q.t0, q.s1, q.t1, 1.0f, 1.0f, 1.0f, 1.0f);
    }
}

void splash_draw_rest() {
    const Texture* splash = gl_splash_texture();
    if (splash->name == 0 || splash->width <= 0 || splash->height <= 0) return;
    float x, y;
    splash_rest(splash->width, splash->height, &x, &y);
    draw_sprite_region(splash, x, y, float(splash->width), float(splash->height), 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                       1.0f, 1.0f);
}
