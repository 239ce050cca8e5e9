// placeholder until the effect lands
#include "fx/text_pages.h"
#include "fx/backdrop.h"
#include "fx/pattern_view.h"
#include "gfx/timeline.h"

ParticleSet page_sets[4];

bool particles_build_all() {
    timeline_reset();
    backdrop_reset();
    page_cycle_reset();
    pattern_view_reset();
    return true;
}
void particles_free(ParticleSet* set) { set->count = 0; set->rows = 0; set->particles = nullptr; }
void particles_update(float) {}
void particles_draw() {}
void page_cycle_reset() {}
