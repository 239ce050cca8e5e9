// The four text pages made of particles, animation side: assembled, held and blown
// apart in turn from 6.1 s of scene time. Called by the timeline and show_reset;
// main thread only.
#pragma once
#include "fx/text_pages.h"

struct PageCycle {
    int state;         // 0 fly-in, 1 hold, 2 fly-out
    double page_time;  // seconds in the current state (double: a float sum of steps drifts)
    int current_page;
    int next_page;
};

void particles_cycle_reset();  // show_reset, with the other effects
// timeline, end of every frame, with the scene time after the clocks advanced
void particles_update(float dt, float scene_time);
void particles_draw();  // timeline, each frame from 6.1 s, after the scroller
// The page the cycle shows (the one arriving or held), for watchers of its period
// (kdx_capture's soak).
int particles_current_page();
float particles_page_duration(const ParticleSet* set);
void particles_draw_page(const ParticleSet* set, bool arriving, float progress);

// The swirl centres for a page progress: arrival x, departure x, common y.
struct PageSwirl {
    float arrive_x, leave_x, y;
};
PageSwirl particles_swirl(float progress);
// The particle clock of a set at a page progress (progress x 5.65 for 12 rows).
float particles_clock(const ParticleSet* set, float progress);
// Where one particle is drawn at particle clock t: false when it is not drawn.
// The position is already floored to whole canvas pixels; alpha is 1..255.
bool particles_point(const Particle* particle, bool arriving, float t, const PageSwirl* swirl, float* x, float* y,
                     int* alpha);
