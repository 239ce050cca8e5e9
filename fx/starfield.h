// 1000 point stars flying toward the viewer. Called by show_setup (starfield_setup)
// and the timeline; main thread only.
#pragma once

// Depths in double: at 14.6 units/s a float camera stops after hours, and float star
// depths lose their place against it long before.
struct Star {
    float x, y;
    double z;
    float brightness;
};
constexpr int star_count = 1000;

// show_setup, once, right after the GL context: every star spawned at depth 0 in array
// order (the first draws of the random generator), then the pre-roll.
void starfield_setup();
void starfield_spawn(Star* star, double camera_depth);  // starfield_setup and starfield_advance
void starfield_advance(float dt);                       // timeline, every frame before the clear; the pre-roll
void starfield_preroll();                               // starfield_setup, after the seeding
void starfield_draw();                                  // timeline, every frame right after backdrop_draw

// One projected star: canvas position and its grey value (also its alpha).
struct StarVertex {
    float x, y, value;
};
// Pure projection of one star seen from a camera depth; false when the star is
// too near or outside the drawn margin.
bool starfield_project(const Star* star, double camera_depth, StarVertex* out);
