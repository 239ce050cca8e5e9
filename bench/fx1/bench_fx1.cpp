// Backdrop and starfield per frame: the pure geometry alone, and the full draw
// into the headless backend's OSMesa context, finished with glFinish so the
// rasterisation is part of the figure.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "../headless_gl.h"
#include "fx/backdrop.h"
#include "fx/starfield_internal.h"
#include "gfx/gl.h"
#include "gfx/gl_base.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"

namespace {

// The state turns to failed before the attempt, so a set-up that fails is not tried again. The
// drawing benchmarks all call this first: the library may run a benchmark function several times
// while it settles the iteration count, and the static keeps the window from being made anew on
// each run.
bool context_ready() {
    static int state = 0;  // 0 untried, 1 ready, 2 failed
    if (state == 0) {
        state = 2;
        if (!bench_gl_window("bench_fx1")) return false;
        state = 1;
        std::fprintf(stderr, "bench_fx1: GL renderer %s\n", bench_gl_renderer());
    }
    return state == 1;
}

// progress values over a whole wipe, so every tile shape is met
constexpr int progress_steps = 300;
// Dividing by one less than the step count lets the sweep reach both ends: n = 0 gives 0, n = 299
// gives exactly 1, and n = 300 starts again at 0.
float progress_at(int64_t n) { return float(n % progress_steps) / float(progress_steps - 1); }

// Geometry only, so no GL context is asked for. The rectangle count changes with progress, hence
// the counter reports the mean over the frames run, which covers whole wipes evenly only when
// their number is a multiple of 300.
void BM_BackdropWipeRects14(benchmark::State& state) {
    static BackdropRect rects[backdrop_max_tiles];
    int64_t n = 0, total = 0;
    for (auto _ : state) {
        int count = backdrop_wipe_rects(14, -1, 1, progress_at(n++), rects, backdrop_max_tiles);
        total += count;
        benchmark::DoNotOptimize(rects);
    }
    state.counters["rects/frame"] = double(total) / double(n);
}
BENCHMARK(BM_BackdropWipeRects14);

void BM_BackdropWipeDraw14(benchmark::State& state) {
    if (!context_ready()) return state.SkipWithError("no GL context");
    int64_t n = 0;
    for (auto _ : state) {
        canvas_begin();
        backdrop_draw_wipe(14, -1, backdrop_colours[1], backdrop_colours[2], progress_at(n++), 1);
        // Waits until the drawing is complete; without it, work still queued could fall outside
        // the iteration that issued it.
        glFinish();
    }
}
BENCHMARK(BM_BackdropWipeDraw14)->Unit(benchmark::kMicrosecond);

// the worst case: progress 0, all 437 tiles whole
void BM_BackdropWipeDraw14AllTiles(benchmark::State& state) {
    if (!context_ready()) return state.SkipWithError("no GL context");
    for (auto _ : state) {
        canvas_begin();
        backdrop_draw_wipe(14, -1, backdrop_colours[1], backdrop_colours[2], 0.0f, 1);
        glFinish();
    }
}
BENCHMARK(BM_BackdropWipeDraw14AllTiles)->Unit(benchmark::kMicrosecond);

// the fixed cost of a finished frame with nothing drawn, to subtract from the rest
void BM_EmptyFrame(benchmark::State& state) {
    if (!context_ready()) return state.SkipWithError("no GL context");
    for (auto _ : state) {
        canvas_begin();
        glFinish();
    }
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);

void BM_BackdropFlat(benchmark::State& state) {
    if (!context_ready()) return state.SkipWithError("no GL context");
    for (auto _ : state) {
        canvas_begin();
        // A single rectangle, as a yardstick for the many tiles of the wipe.
        fill_rect(0.0f, 0.0f, 320.0f, 256.0f, 0.0f, backdrop_colours[3][0], backdrop_colours[3][1],
                  backdrop_colours[3][2], 1.0f);
        glFinish();
    }
}
BENCHMARK(BM_BackdropFlat)->Unit(benchmark::kMicrosecond);

void BM_StarfieldAdvance(benchmark::State& state) {
    for (auto _ : state) {
        // A fixed step of a 60th of a second keeps the motion per iteration independent of how
        // fast the benchmark runs. The stars are shared state, so each iteration goes on from the
        // last.
        starfield_advance(1.0f / 60.0f);
        benchmark::DoNotOptimize(starfield.stars);
    }
}
BENCHMARK(BM_StarfieldAdvance);

// Nothing advances here, so every iteration projects the same stars from the same camera position.
// One iteration is the whole field of star_count stars, not a single star.
void BM_StarfieldProject(benchmark::State& state) {
    for (auto _ : state) {
        int drawn = 0;
        for (int i = 0; i < star_count; i++) {
            StarVertex v;
            drawn += starfield_project(&starfield.stars[i], starfield.camera_z, &v);
            // Keeps the vertex itself alive; the sum alone would let the compiler drop the work
            // behind unused fields.
            benchmark::DoNotOptimize(v);
        }
        benchmark::DoNotOptimize(drawn);
    }
}
BENCHMARK(BM_StarfieldProject);

void BM_StarfieldFrame(benchmark::State& state) {
    if (!context_ready()) return state.SkipWithError("no GL context");
    for (auto _ : state) {
        canvas_begin();
        starfield_advance(1.0f / 60.0f);
        starfield_draw();
        glFinish();
    }
}
BENCHMARK(BM_StarfieldFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
