// Text pages, pattern view and scroller per frame: the pure per-particle and
// per-row work alone, and the full draw into the headless backend's OSMesa
// context, finished with glFinish so the rasterisation is part of the figure.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "../headless_gl.h"
#include "assets/assets.h"
#include "fx/pattern_view_internal.h"
#include "fx/scroller.h"
#include "fx/text_pages_internal.h"
#include "gfx/gl.h"
#include "gfx/gl_base.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "player/player_internal.h"

namespace {

// GL context with the four pages built, and the built-in song loaded.
bool context_ready() {
    static int state = 0;  // 0 untried, 1 ready, 2 failed
    if (state == 0) {
        state = 2;
        if (!bench_gl_window("bench_fx2")) return false;
        uint8_t* song = nullptr;
        uint32_t size = 0;
        if (!asset_unpack("song.mod", &song, &size) || !player_load(song, size)) {
            std::fprintf(stderr, "bench_fx2: the built-in song does not load\n");
            return false;
        }
        mem_free(song);
        player_restart();
        state = 1;
        std::fprintf(stderr, "bench_fx2: GL renderer %s, page particles %d %d %d %d\n", bench_gl_renderer(),
                     text_pages.page_sets[0].count, text_pages.page_sets[1].count, text_pages.page_sets[2].count,
                     text_pages.page_sets[3].count);
    }
    return state == 1;
}

// Fly-out of page 0 two seconds before its end, page 1 already arriving: the
// busiest moment of the page cycle. The frames sweep 1.5 s of that overlap.
void two_pages_at(int64_t n) {
    float d = particles_page_duration(&text_pages.page_sets[0]);
    text_pages.page_cycle.state = 2;
    text_pages.page_cycle.current_page = 0;
    text_pages.page_cycle.next_page = 1;
    text_pages.page_cycle.page_time = d - 3.0f + float(n % 90) / 60.0f;
}

void BM_TwoPagesPoints(benchmark::State& state) {
    if (!context_ready()) return state.SkipWithError("no GL context");
    int64_t n = 0, drawn = 0;
    for (auto _ : state) {
        two_pages_at(n++);
        float d = particles_page_duration(&text_pages.page_sets[0]);
        const float page_time = float(text_pages.page_cycle.page_time);
        const struct {
            const ParticleSet* set;
            bool arriving;
            float p;
        } pages[2] = {
            {&text_pages.page_sets[0], false, page_time / d},
            {&text_pages.page_sets[1], true,
             (page_time - (d - 4.0f)) / particles_page_duration(&text_pages.page_sets[1])},
        };
        for (const auto& pg : pages) {
            PageSwirl sw = particles_swirl(pg.p);
            float t = particles_clock(pg.set, pg.p);
            for (int i = 0; i < pg.set->count; i++) {
                float x, y;
                int a;
                drawn += particles_point(&pg.set->particles[i], pg.arriving, t, &sw, &x, &y, &a);
                benchmark::DoNotOptimize(x);
            }
        }
    }
    state.counters["points/frame"] = double(drawn) / double(n);
}
BENCHMARK(BM_TwoPagesPoints);

void BM_TwoPagesDraw(benchmark::State& state) {
    if (!context_ready()) return state.SkipWithError("no GL context");
    int64_t n = 0;
    for (auto _ : state) {
        two_pages_at(n++);
        canvas_begin();
        particles_draw();
        glFinish();
    }
}
BENCHMARK(BM_TwoPagesDraw);

void BM_HeldPageDraw(benchmark::State& state) {
    if (!context_ready()) return state.SkipWithError("no GL context");
    text_pages.page_cycle.state = 1;
    text_pages.page_cycle.current_page = 2;
    for (auto _ : state) {
        canvas_begin();
        particles_draw();
        glFinish();
    }
}
BENCHMARK(BM_HeldPageDraw);

// Moves the song on by one tick per frame, so rows change and the history fills.
void pattern_step() {
    player_tick();
    player.tick_clock.frames_until_tick.store(int32_t(player.tempo.current_whole.load()) / 2);
}

void BM_PatternRowTexts(benchmark::State& state) {
    if (!context_ready()) return state.SkipWithError("no GL context");
    char text[64];
    for (auto _ : state) {
        pattern_step();
        for (int i = 0; i <= 3; i++) benchmark::DoNotOptimize(pattern_row_text(i, text));
    }
}
BENCHMARK(BM_PatternRowTexts);

void BM_PatternViewDraw(benchmark::State& state) {
    if (!context_ready()) return state.SkipWithError("no GL context");
    pattern_view_reset();
    for (int i = 0; i < 6 * 25; i++) {  // 25 rows played: the 19-line trail is full
        pattern_step();
        canvas_begin();
        pattern_view_draw(1.0f);
    }
    for (auto _ : state) {
        pattern_step();
        pattern_view_draw(1.0f);
        glFinish();
    }
}
BENCHMARK(BM_PatternViewDraw);

void BM_ScrollerDraw(benchmark::State& state) {
    if (!context_ready()) return state.SkipWithError("no GL context");
    int64_t n = 0;
    for (auto _ : state) {
        float effect_time = 20.0f + float(n) / 60.0f;
        float scroll_x = 320.0f - float(n % 6000) * (100.0f / 60.0f);
        n++;
        canvas_begin();
        scroller_draw(scroll_x, 0.5f, effect_time);
        glFinish();
    }
}
BENCHMARK(BM_ScrollerDraw);

}  // namespace

BENCHMARK_MAIN();
