// Text pages, animation side: a page swirls in band by band, holds for 3 s and
// blows apart again, while the next page starts assembling during the last 4 s
// of the fly-out. Each particle is one GL point.
#include "fx/text_pages_internal.h"

#include "fx/schedule.h"
#include "gfx/gl.h"
#include "gfx/gl_base.h"
#include "gfx/numeric.h"

// The points of the page being drawn (scratch storage, no state), for one glDrawArrays: a page has at most one
// particle per pixel of its raster.
static constexpr int particle_points_capacity = textpage_width * textpage_height;
static struct {
    float positions[2 * particle_points_capacity];
    uint8_t colours[4 * particle_points_capacity];
} particle_points;

static constexpr float hold_time = 3.0f;
static constexpr float overlap_time = 4.0f;
static constexpr float band_delay = 0.35f;
static constexpr float base_time = 1.8f;
static constexpr float time_scale = 1.6f;
static constexpr float flight_time = 0.9f;
static constexpr float arrival_snap = 0.82f;
static constexpr float swirl_radius = 210.0f;
static constexpr float swirl_turns = 12.566371f;
static constexpr float scatter_scale = 0.18f;
static constexpr float centre_x = canvas_width / 2.0f;
static constexpr float centre_y = canvas_height / 2.0f;

void particles_cycle_reset() {
    text_pages.page_cycle.state = 0;
    text_pages.page_cycle.page_time = 0.0f;
    text_pages.page_cycle.current_page = 0;
    text_pages.page_cycle.next_page = 1;
}

float particles_page_duration(const ParticleSet* set) {
    if (!set || set->rows <= 0) return time_scale;
    return float((double(set->rows - 1) * band_delay + base_time) * time_scale);
}

float particles_clock(const ParticleSet* set, float progress) {
    float span = 1.0f;
    if (set && set->rows > 0) span = float(double(set->rows - 1) * band_delay + base_time);
    return progress * span;
}

PageSwirl particles_swirl(float progress) {
    float a = progress * swirl_turns;
    double s = math_sin(a), c = math_cos(a);
    PageSwirl w;
    w.arrive_x = float(centre_x + swirl_radius * c);
    w.leave_x = float(centre_x - swirl_radius * c);
    w.y = float(centre_y + swirl_radius * s);
    return w;
}

bool particles_point(const Particle* particle, bool arriving, float t, const PageSwirl* swirl, float* x, float* y,
                     int* alpha) {
    const Particle& p = *particle;
    float px = p.target_x, py = p.target_y;
    int a = p.colour[3];
    float s0 = p.band_fraction * flight_time + p.delay;
    if (s0 >= t) {
        if (arriving) return false;  // still waiting to leave: at rest on its target
    } else {
        float q = clamp01((t - s0) / flight_time);
        float ox = scatter_scale * (p.scatter_x - centre_x);
        float oy = scatter_scale * (p.scatter_y - centre_y);
        if (arriving) {
            float e = ease_out_cubic(q);
            if (q < arrival_snap) {
                float sx = swirl->arrive_x + ox, sy = swirl->y + oy;
                px = sx + (p.target_x - sx) * e;
                py = sy + (p.target_y - sy) * e;
                a = int(float(p.colour[3]) * e);
            }
        } else {
            float e = q * q * q;
            float dx = swirl->leave_x + ox, dy = swirl->y + oy;
            px = p.target_x + (dx - p.target_x) * e;
            py = p.target_y + (dy - p.target_y) * e;
            a = int(float(p.colour[3]) * (1.0f - e));
        }
    }
    if (a == 0) return false;
    *x = math_floor(px);
    *y = math_floor(py);
    *alpha = a;
    return true;
}

void particles_draw_page(const ParticleSet* set, bool arriving, float progress) {
    if (!set || !set->particles || set->count <= 0) return;
    PageSwirl swirl = particles_swirl(progress);
    float t = particles_clock(set, progress);
    int n = 0;
    for (int i = 0; i < set->count && n < particle_points_capacity; i++) {
        const Particle* p = &set->particles[i];
        float x, y;
        int alpha;
        if (!particles_point(p, arriving, t, &swirl, &x, &y, &alpha)) continue;
        particle_points.positions[2 * n] = x + 0.5f;  // the centre of pixel (x, y), whatever the driver rounds
        particle_points.positions[2 * n + 1] = y + 0.5f;
        uint8_t* c = &particle_points.colours[4 * n];
        c[0] = p->colour[0];
        c[1] = p->colour[1];
        c[2] = p->colour[2];
        c[3] = uint8_t(alpha);
        n++;
    }
    points_draw(particle_points.positions, particle_points.colours, n);
}

// Called by timeline_frame at the end of every frame, after the clocks advanced.
void particles_update(float dt, float scene_time) {
    if (scene_time < schedule_pages_start) return;
    PageCycle& pc = text_pages.page_cycle;
    float d = particles_page_duration(&text_pages.page_sets[pc.current_page]);
    pc.page_time += double(dt);
    switch (pc.state) {
    case 0:
        if (pc.page_time >= d) {
            pc.page_time = 0.0f;
            pc.state = 1;
        }
        break;
    case 1:
        if (pc.page_time >= hold_time) {
            pc.state = 2;
            pc.page_time = 0.0f;
            pc.next_page = (pc.current_page + 1) % 4;
        }
        break;
    case 2:
        if (pc.page_time >= d) {
            // the next page keeps the part of its fly-in already drawn
            pc.page_time = pc.page_time - double(d - overlap_time);
            if (pc.page_time < 0.0) pc.page_time = 0.0;
            pc.current_page = pc.next_page;
            pc.next_page = (pc.next_page + 1) % 4;
            pc.state = 0;
        }
        break;
    default: break;
    }
}

int particles_current_page() { return text_pages.page_cycle.current_page; }

// Called by timeline_frame in every frame whose scene time started at 6.1 s or later.
void particles_draw() {
    const PageCycle& pc = text_pages.page_cycle;
    const ParticleSet* current = &text_pages.page_sets[pc.current_page];
    float d = particles_page_duration(current);
    float page_time = float(pc.page_time);
    if (pc.state == 0) {
        particles_draw_page(current, true, page_time / d);
    } else if (pc.state == 2) {
        particles_draw_page(current, false, page_time / d);
        if (page_time >= d - overlap_time) {
            const ParticleSet* next = &text_pages.page_sets[pc.next_page];
            particles_draw_page(next, true, clamp01((page_time - (d - overlap_time)) / particles_page_duration(next)));
        }
    } else {
        particles_draw_page(current, true, 1.0f);
    }
}
