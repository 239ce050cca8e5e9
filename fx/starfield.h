// 1000 point stars flying toward the viewer. Called by show_setup (seeding, pre-roll)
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
extern Star stars[star_count];
extern double camera_z;  // 0 at start, only ever increased

void starfield_spawn(Star* star, double camera_depth);  // show_setup seeding and starfield_advance
void starfield_advance(float dt);                       // timeline, every frame before the clear; the pre-roll
void starfield_preroll();                               // show_setup, once, after seeding every star at depth 0
void starfield_draw();                                  // timeline, every frame right after backdrop_draw

// One projected star: canvas position and its grey value (also its alpha).
struct StarVertex {
    float x, y, value;
};
// Pure projection of one star seen from a camera depth; false when the star is
// too near or outside the drawn margin.
bool starfield_project(const Star* star, double camera_depth, StarVertex* out);
