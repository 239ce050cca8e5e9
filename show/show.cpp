// The show's start-up and shutdown in their fixed order. Main thread only.
#include "show/show.h"

#include "fx/backdrop.h"
#include "fx/particles.h"
#include "fx/pattern_view.h"
#include "fx/starfield.h"
#include "fx/text_pages.h"
#include "gfx/gl_base.h"
#include "show/timeline.h"

bool show_setup(PlatformWindow* window) {
    if (!gl_context_open(window)) return false;
    // the stars are the first users of the random generator
    for (int i = 0; i < star_count; i++) starfield_spawn(&stars[i], 0.0f);
    starfield_preroll();
    if (!gl_textures_create(window)) return false;
    if (!textpage_build_all()) return false;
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
    if (gl_context_exists())
        for (int i = 0; i < 4; i++) textpage_free(&page_sets[i]);
    gl_shutdown(window);
}
