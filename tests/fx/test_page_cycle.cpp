// Page cycle and particle flight: durations, the cycle's times, and where a
// particle is drawn at the start, the end and the arrival snap.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fx/text_pages_internal.h"
#include "gfx/numeric.h"

namespace {

Particle make_particle(float tx, float ty, float delay, float fraction, uint8_t grey = 255) {
    Particle p{};
    p.scatter_x = 160.0f + 230.0f;
    p.scatter_y = 128.0f;
    p.target_x = tx;
    p.target_y = ty;
    p.delay = delay;
    p.band_fraction = fraction;
    p.colour[0] = p.colour[1] = p.colour[2] = grey;
    p.colour[3] = 255;
    return p;
}

// Twelve-row sets without particles: enough for the cycle's clock.
struct CycleFixture : ::testing::Test {
    ParticleSet saved[4];
    void SetUp() override {
        for (int i = 0; i < 4; i++) {
            saved[i] = text_pages.page_sets[i];
            text_pages.page_sets[i] = ParticleSet{0, 12, nullptr};
        }
        particles_cycle_reset();
    }
    void TearDown() override {
        for (int i = 0; i < 4; i++) text_pages.page_sets[i] = saved[i];
        particles_cycle_reset();
    }
};

}  // namespace

TEST(PageCycle, Duration) {
    ParticleSet twelve{0, 12, nullptr}, empty{0, 0, nullptr}, one{0, 1, nullptr};
    EXPECT_EQ(particles_page_duration(&twelve), 9.04f);
    EXPECT_EQ(particles_page_duration(&empty), 1.6f);
    EXPECT_EQ(particles_page_duration(nullptr), 1.6f);
    EXPECT_FLOAT_EQ(particles_page_duration(&one), 1.8f * 1.6f);
    EXPECT_FLOAT_EQ(particles_clock(&twelve, 1.0f), 5.65f);
    EXPECT_FLOAT_EQ(particles_clock(&empty, 0.5f), 0.5f);
}

TEST_F(CycleFixture, CycleTimes) {
    const float dt = 1.0f / 100.0f;
    struct Change {
        float time;
        int state, current, next;
    };
    std::vector<Change> changes;
    int state = text_pages.page_cycle.state, current = text_pages.page_cycle.current_page;
    float scene_time = 0.0f;
    while (scene_time < 6.1f + 2 * 68.32f + 1.0f) {
        scene_time += dt;
        particles_update(dt, scene_time);
        if (scene_time < 6.1f) {
            EXPECT_EQ(text_pages.page_cycle.page_time, 0.0f) << "nothing moves before the gate";
        }
        if (text_pages.page_cycle.state != state || text_pages.page_cycle.current_page != current) {
            changes.push_back({scene_time, text_pages.page_cycle.state, text_pages.page_cycle.current_page,
                               text_pages.page_cycle.next_page});
            state = text_pages.page_cycle.state;
            current = text_pages.page_cycle.current_page;
        }
    }
    ASSERT_GE(changes.size(), 12u);
    // each state change can lose up to a frame
    EXPECT_NEAR(changes[0].time, 15.14f, 2 * dt);
    EXPECT_EQ(changes[0].state, 1);
    EXPECT_NEAR(changes[1].time, 18.14f, 3 * dt);
    EXPECT_EQ(changes[1].state, 2);
    EXPECT_EQ(changes[1].next, 1);
    EXPECT_NEAR(changes[2].time, 27.18f, 4 * dt);
    EXPECT_EQ(changes[2].state, 0);
    EXPECT_EQ(changes[2].current, 1);
    EXPECT_EQ(changes[2].next, 2);
    // page 1 took over with 4 s of its fly-in behind it
    // then 17.08 s per page, 68.32 s for the four
    for (size_t k = 2; k + 3 < changes.size(); k += 3) {
        EXPECT_EQ(changes[k].state, 0);
        EXPECT_EQ(changes[k + 3].current, (changes[k].current + 1) % 4);
        EXPECT_NEAR(changes[k + 3].time - changes[k].time, 17.08f, 3 * dt);
    }
    ASSERT_GE(changes.size(), 15u);
    EXPECT_EQ(changes[14].current, 1);
    EXPECT_NEAR(changes[14].time - changes[2].time, 68.32f, 12 * dt);
}

TEST_F(CycleFixture, NextPageStartsFourSecondsBeforeTheEnd) {
    text_pages.page_cycle.state = 2;
    text_pages.page_cycle.page_time = 9.04f - 4.0f - 0.001f;
    const float scene_time = 30.0f;
    particles_update(0.002f, scene_time);
    EXPECT_EQ(text_pages.page_cycle.state, 2);
    EXPECT_GE(text_pages.page_cycle.page_time, 9.04f - 4.0f);
    text_pages.page_cycle.page_time = 9.03f;
    particles_update(0.05f, scene_time);  // overshoot is kept as fly-in time of the next page
    EXPECT_EQ(text_pages.page_cycle.state, 0);
    EXPECT_EQ(text_pages.page_cycle.current_page, 1);
    EXPECT_NEAR(text_pages.page_cycle.page_time, 4.04f, 1e-5);
}

TEST(ParticleFlight, SwirlCentres) {
    PageSwirl s = particles_swirl(0.0f);
    EXPECT_FLOAT_EQ(s.arrive_x, 370.0f);
    EXPECT_FLOAT_EQ(s.leave_x, -50.0f);
    EXPECT_FLOAT_EQ(s.y, 128.0f);
    s = particles_swirl(0.125f);  // a quarter turn
    EXPECT_NEAR(s.arrive_x, 160.0f, 1e-4);
    EXPECT_NEAR(s.y, 338.0f, 1e-4);
}

TEST(ParticleFlight, StartAndEnd) {
    Particle p = make_particle(100.0f, 150.0f, 0.0f, 0.0f);
    PageSwirl s0 = particles_swirl(0.0f);
    float x = -1, y = -1;
    int a = -1;
    EXPECT_FALSE(particles_point(&p, true, 0.0f, &s0, &x, &y, &a)) << "arriving at progress 0 draws nothing";
    ASSERT_TRUE(particles_point(&p, false, 0.0f, &s0, &x, &y, &a)) << "leaving at progress 0: at rest";
    EXPECT_EQ(x, 100.0f);
    EXPECT_EQ(y, 150.0f);
    EXPECT_EQ(a, 255);

    // a late band still waits at its target while leaving, and is unseen while arriving
    Particle late = make_particle(40.5f, 200.0f, 11 * 0.35f, 1.0f, 0);
    PageSwirl s1 = particles_swirl(0.5f);
    EXPECT_FALSE(particles_point(&late, true, 2.0f, &s1, &x, &y, &a));
    ASSERT_TRUE(particles_point(&late, false, 2.0f, &s1, &x, &y, &a));
    EXPECT_EQ(x, 40.0f);

    // progress 1: every particle of a 12-row page is home, even the latest one
    ParticleSet twelve{0, 12, nullptr};
    PageSwirl s_end = particles_swirl(1.0f);
    float t_end = particles_clock(&twelve, 1.0f);
    ASSERT_TRUE(particles_point(&late, true, t_end, &s_end, &x, &y, &a));
    EXPECT_EQ(x, 40.0f);
    EXPECT_EQ(y, 200.0f);
    EXPECT_EQ(a, 255);
    // and leaving, q = 1 leaves alpha 0: gone
    EXPECT_FALSE(particles_point(&p, false, 0.9f, &s0, &x, &y, &a));
}

TEST(ParticleFlight, InFlightAndTheSnap) {
    Particle p = make_particle(100.0f, 150.0f, 0.0f, 0.0f);
    PageSwirl s = particles_swirl(0.2f);
    float x, y;
    int a;
    // q = 0.5: E = 0.875 of the way from the swirl point (plus scatter offset) to the target
    float t = 0.45f;
    ASSERT_TRUE(particles_point(&p, true, t, &s, &x, &y, &a));
    float ox = 0.18f * 230.0f;
    double px = s.arrive_x + ox, py = s.y;
    EXPECT_NEAR(x, px + (100.0 - px) * 0.875, 1.0);
    EXPECT_NEAR(y, py + (150.0 - py) * 0.875, 1.0);
    EXPECT_NEAR(a, 255 * 0.875, 1.0);
    // leaving at q = 0.5: E = 0.125 toward the departure point
    ASSERT_TRUE(particles_point(&p, false, t, &s, &x, &y, &a));
    double qx = s.leave_x + ox;
    EXPECT_NEAR(x, 100.0 + (qx - 100.0) * 0.125, 1.0);
    EXPECT_NEAR(a, 255 * 0.875, 1.0);

    // at q = 0.81 the particle is still short of its target; from 0.82 on it is home
    ASSERT_TRUE(particles_point(&p, true, 0.81f * 0.9f, &s, &x, &y, &a));
    EXPECT_EQ(a, 253);
    EXPECT_NE(x, 100.0f);
    ASSERT_TRUE(particles_point(&p, true, 0.821f * 0.9f, &s, &x, &y, &a));
    EXPECT_EQ(x, 100.0f);
    EXPECT_EQ(y, 150.0f);
    EXPECT_EQ(a, 255);
    EXPECT_NEAR(ease_out_cubic(0.82f), 0.994168f, 1e-6);

    // a truncated alpha of 0 is not drawn
    EXPECT_FALSE(particles_point(&p, true, 0.001f, &s, &x, &y, &a));
}
