// The four text pages made of particles: built once in gl_init, animated from 6.1 s.
#pragma once
#include <cstdint>

struct Particle {
    float scatter_x, scatter_y;
    float target_x, target_y;
    float delay;
    float band_fraction;
    uint8_t colour[4];
};

struct ParticleSet {
    int count;
    int rows;
    Particle* particles;
};
extern ParticleSet page_sets[4];

// Builds the four pages, then resets the timeline and the effects' running state.
bool particles_build_all();
void particles_free(ParticleSet* set);
void particles_update(float dt);
void particles_draw();
void page_cycle_reset();
