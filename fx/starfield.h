// 1000 point stars flying toward the viewer.
#pragma once

struct Star {
    float x, y, z, brightness;
};
constexpr int star_count = 1000;
extern Star stars[star_count];
extern float camera_z;

void starfield_spawn(Star* star, float camera_depth);
void starfield_advance(float dt);
void starfield_preroll();
void starfield_draw();
