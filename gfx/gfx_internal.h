// Inside the rendering base: the records of the GL base and of the random generator,
// seen by gfx/ and the tests. Main thread only.
#pragma once
#include "gfx/gl_base.h"

// The GL base's one record: the window's GL context, what the driver can take, the four
// textures and the view size.
struct GlBase {
    bool context;            // platform_gl_create made the context
    PlatformWindow* window;  // the window it was asked for, until gl_shutdown releases what it made
    // what the driver can take, asked once the context is current; 0: it did not say
    int32_t max_view_width, max_view_height, max_texture_size;
    Texture canvas_texture;
    Texture font_texture;
    Texture splash_texture;
    Texture logo_texture;
    bool gl_ready;       // set once the context is current
    int32_t view_width;  // the window's client size, at least 1
    int32_t view_height;
};
extern GlBase gl_base;

// The shared random generator's state (0x13579BDF at start).
struct NumericState {
    uint32_t rand_seed;
};
extern NumericState numeric;
