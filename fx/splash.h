// The splash title sliding in band by band during the first five seconds.
// Called by the timeline; main thread only.
#pragma once
#include <cstdint>

struct SplashBand {
    int top;     // first image row
    int height;  // rows
};
extern const SplashBand splash_bands[4];

// Where one band is drawn and which part of the texture it shows.
struct SplashQuad {
    float x, y, w, h;
    float s0, t0, s1, t1;
};

void splash_draw(float splash_time);  // timeline, every frame while splash_time < 5.32
// The whole title where its bands come to rest (the web page's stills, show_still).
void splash_draw_rest();
// Where the title rests: its top left corner on the canvas, for a width x height image.
void splash_rest(int32_t width, int32_t height, float* x, float* y);

// Pure geometry of band i at splash time T for a width x height image; false
// while the band is not drawn (not started yet, or gone).
bool splash_band_quad(int band, float splash_time, int32_t width, int32_t height, SplashQuad* out);
