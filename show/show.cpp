// The show's start-up and shutdown in their fixed order. Main thread only.
#include "show/show.h"

#include "fx/backdrop.h"
#include "fx/particles.h"
#include "fx/pattern_view.h"
#include "fx/starfield.h"
#include "fx/text_pages.h"
#include "fx/texts.h"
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
