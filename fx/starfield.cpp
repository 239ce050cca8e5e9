// The starfield: a camera moving at 14.6 units/s through 1000 stars spawned
// 28..112 units ahead; a star comes back far ahead once it is within 0.45 units.
#include "fx/starfield_internal.h"

#include "fx/schedule.h"
#include "gfx/gl.h"
#include "gfx/gl_base.h"
#include "gfx/numeric.h"

constinit StarfieldState starfield{};

static constexpr float flight_speed = 14.6f;
static constexpr float respawn_distance = 0.45f;
static constexpr float preroll_step = 1.0f / 60.0f;  // 0.016666668

void starfield_spawn(Star* star, double camera_depth) {
    // four draws from the shared generator, in this order
    star->x = rand_range(-5.0f, 5.0f);
    star->y = rand_range(-5.0f, 5.0f);
    star->z = double(rand_range(28.0f, 112.0f)) + camera_depth;
    star->brightness = rand_range(0.0f, 1.0f);
}

void starfield_setup() {
    for (Star& star : starfield.stars) starfield_spawn(&star, 0.0);
    starfield_preroll();
}

void starfield_advance(float dt) {
    starfield.camera_z += double(dt) * double(flight_speed);
    for (int i = 0; i < star_count; i++) {
        if (starfield.stars[i].z - starfield.camera_z <= double(respawn_distance))
            starfield_spawn(&starfield.stars[i], starfield.camera_z);
    }
}

void starfield_preroll() {
    float remaining = schedule_starfield_preroll;
    do {
        float step = remaining > preroll_step ? preroll_step : remaining;
        starfield_advance(step);
        remaining = remaining - step;
    } while (remaining > 0.0f);
}

bool starfield_project(const Star* star, double camera_depth, StarVertex* out) {
    float dz = float(star->z - camera_depth);
    if (dz <= respawn_distance) return false;
    double s = 170.0 / double(dz);
    float sx = float(double(star->x) * s + canvas_width / 2.0);
    if (!(sx >= -8.0f && sx <= 328.0f)) return false;
    float sy = float(double(star->y) * s + canvas_height / 2.0);
    if (!(sy >= -8.0f && sy <= 264.0f)) return false;
    float far_fade = clamp01(float((28.0 - double(dz)) / 10.0));
    float near_fade = clamp01(float((double(dz) - double(respawn_distance)) / double(4.05f)));
    float m = clamp01(float(double(near_fade) * (double(far_fade) * double(star->brightness))));
    out->x = sx;
    out->y = sy;
    out->value = m;
    return true;
}

void starfield_draw() {
    points_begin();
    for (int i = 0; i < star_count; i++) {
        StarVertex v;
        if (!starfield_project(&starfield.stars[i], starfield.camera_z, &v)) continue;
        // stars beyond 28 units go out with alpha 0, like the near ones
        glColor4f(v.value, v.value, v.value, v.value);
        glVertex2f(v.x + 0.5f, v.y + 0.5f);  // the pixel's centre: no driver rounding decides the pixel
    }
    glEnd();
}
