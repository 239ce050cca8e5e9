// The show's start-up and shutdown in their fixed order. Main thread only.
#include "show/show.h"

#include "assets/assets.h"
#include "fx/backdrop.h"
#include "fx/particles.h"
#include "fx/pattern_view.h"
#include "fx/splash.h"
#include "fx/starfield.h"
#include "fx/text_pages.h"
#include "fx/texts.h"
#include "gfx/gl.h"
#include "gfx/gl_base.h"
#include "show/timeline.h"

bool show_setup(PlatformWindow* window) {
    if (!gl_context_open(window)) return false;
    starfield_setup();  // the first user of the random generator
    if (!gl_textures_create(window)) return false;
    if (!texts_load() || !textpage_build_all()) return false;
    show_reset();
    return true;
}

void show_reset() {
    timeline_reset();
    backdrop_reset();
    particles_cycle_reset();
    pattern_view_reset();
}

void show_shutdown(PlatformWindow* window) {
    if (gl_context_exists()) textpage_free_all();
    texts_free();
    gl_shutdown(window);
}

// The line is rasterised into one band of a text page and drawn as its points, centred
// on the canvas, its top this far below the title's last row.
static constexpr int still_line_gap = 16;
static constexpr int still_band = 8;  // rows: the glyphs and their shadow

static void still_line_draw(const char* line, float top) {
    uint8_t* font = nullptr;
    int32_t font_width = 0, font_height = 0;
    if (!image_decode("font.png", &font, &font_width, &font_height)) return;
    const int pixels = textpage_width * still_band;
    auto* raster = static_cast<uint8_t*>(mem_alloc_zeroed(size_t(pixels), 4));
    auto* positions = static_cast<float*>(mem_alloc(size_t(pixels) * 2 * sizeof(float)));
    auto* colours = static_cast<uint8_t*>(mem_alloc(size_t(pixels) * 4));
    if (raster && positions && colours && textpage_line_width(font, font_width, line) <= textpage_width) {
        textpage_draw_line(raster, font, font_width, line, 0);
        int count = 0;
        for (int p = 0; p < pixels; p++) {
            if (raster[p * 4 + 3] <= 15) continue;
            // the centre of the pixel, as the text pages' particles are drawn
            positions[count * 2] = float(textpage_origin_x + p % textpage_width) + 0.5f;
            positions[count * 2 + 1] = top + float(p / textpage_width) + 0.5f;
            mem_copy(colours + count * 4, raster + p * 4, 4);
            count++;
        }
        points_draw(positions, colours, count);
    }
    mem_free(colours);
    mem_free(positions);
    mem_free(raster);
    mem_free(font);
}

bool show_still(PlatformWindow* window, const char* line) {
    bool made = gl_context_open(window) && gl_textures_create(window);
    if (made) {
        canvas_begin();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        splash_draw_rest();
        const Texture* splash = gl_splash_texture();
        float x = 0.0f, y = 0.0f;
        splash_rest(splash->width, splash->height, &x, &y);
        if (line) still_line_draw(line, y + float(splash->height + still_line_gap));
        canvas_present();
        gl_swap();
    }
    gl_shutdown(window);
    return made;
}
