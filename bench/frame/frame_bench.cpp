// bench_frame: main-thread CPU time (the CPU column) of one timeline_frame at 640 x 512 and 1920 x 1080
// (every effect on, from 10 s of show time; GL is OSMesa's software renderer, so the
// figure includes rasterising, which a GPU would take off the main thread) and of the bare
// present pass it is judged against; the wall time from process start to the first
// presented frame (the program through headless_run in a fresh child process: loading,
// asset unpacking, song, GL set-up, pages); and the main thread's CPU time of the show's
// own start-up work in a fresh process, without the platform's window and GL context.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "assets/assets.h"
#include "fx/starfield.h"
#include "fx/text_pages.h"
#include "gfx/gl.h"
#include "gfx/gl_base.h"
#include "platform/headless/headless.h"
#include "player/player.h"
#include "shell/shell.h"
#include "show/show.h"
#include "show/timeline.h"
#include "sound/stream.h"
#include "voicechip/paula.h"

extern char** environ;

namespace {

double monotonic_now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The child: prints the clock at its first presented frame and leaves at once.
void first_frame_on_swap(PlatformWindow*) {
    std::printf("%.9f\n", monotonic_now());
    std::fflush(stdout);
    _exit(0);
}

int first_frame_child() {
    headless_reset();
    HeadlessHooks hooks{first_frame_on_swap, nullptr};
    headless_hooks_set(&hooks);
    return headless_run();
}

double thread_cpu_now() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The other child: prints the main thread's CPU time of the show's own start-up work in a
// fresh process (unpacking and loading the song, the stars, the pictures and the text
// pages), without the platform's window and GL context, which it times apart.
int startup_work_child() {
    headless_reset();
    PlatformWindow* window = platform_window_create("bench", "b", 640, 512);
    double t0 = thread_cpu_now();
    uint8_t* song = nullptr;
    uint32_t size = 0;
    if (!window || !asset_unpack("song.mod", &song, &size) || !player_load(song, size)) return 1;
    mem_free(song);
    double t1 = thread_cpu_now();
    if (!gl_context_open(window)) return 1;
    double t2 = thread_cpu_now();
    starfield_setup();
    if (!gl_textures_create(window) || !textpage_build_all()) return 1;
    show_reset();
    double t3 = thread_cpu_now();
    std::printf("%.9f\n", (t1 - t0) + (t3 - t2));
    return 0;
}

char self_path[4096];

// Runs this program as a child in the given mode and returns the number it prints (NaN
// when it prints nothing); *spawned is the clock just before the spawn.
double run_child(const char* mode, double* spawned) {
    int fds[2];
    if (pipe(fds) != 0) return std::nan("");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char arg0[] = "bench_frame";
    char* argv[] = {arg0, const_cast<char*>(mode), nullptr};
    *spawned = monotonic_now();
    pid_t pid = 0;
    int rc = posix_spawn(&pid, self_path, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return std::nan("");
    }
    char text[64] = {};
    ssize_t n = read(fds[0], text, sizeof text - 1);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return n > 0 ? std::strtod(text, nullptr) : std::nan("");
}

void BM_ShowStartupWork(benchmark::State& state) {
    for (auto _ : state) {
        double spawned = 0;
        double cpu = run_child("--startup-work-child", &spawned);
        if (std::isnan(cpu)) {
            state.SkipWithError("the child failed");
            return;
        }
        state.SetIterationTime(cpu);
    }
}
BENCHMARK(BM_ShowStartupWork)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_StartToFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        char arg0[] = "bench_frame", arg1[] = "--first-frame-child";
        char* argv[] = {arg0, arg1, nullptr};
        double start = monotonic_now();
        pid_t pid = 0;
        int rc = posix_spawn(&pid, self_path, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            state.SkipWithError("spawn");
            return;
        }
        char text[64] = {};
        ssize_t n = read(fds[0], text, sizeof text - 1);
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        if (n <= 0) {
            state.SkipWithError("the child presented no frame");
            return;
        }
        state.SetIterationTime(std::strtod(text, nullptr) - start);
    }
}
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The show set up on a headless window of the benchmark's size, the song loaded; null
// (and the benchmark skipped) when any step fails.
PlatformWindow* bench_show_open(benchmark::State& state) {
    int32_t width = int32_t(state.range(0)), height = int32_t(state.range(1));
    headless_reset();
    PlatformWindow* window = platform_window_create("bench", "b", width, height);
    uint8_t* song = nullptr;
    uint32_t size = 0;
    if (!window || !asset_unpack("song.mod", &song, &size) || !player_load(song, size) || !show_setup(window)) {
        state.SkipWithError("set-up failed");
        return nullptr;
    }
    mem_free(song);
    return window;
}

void BM_TimelineFrame(benchmark::State& state) {
    PlatformWindow* window = bench_show_open(state);
    if (!window) return;
    player_restart();
    audio_open();  // the headless device: pumped below like a sound card at 60 frames per second
    int16_t block[platform_audio_frames * 2];
    double audio_due = 0;
    // run up to 10 s, where every effect is on
    for (int i = 0; i < 600; i++) timeline_frame(1.0f / 60.0f);
    for (auto _ : state) {
        timeline_frame(1.0f / 60.0f);
        glFinish();
        state.PauseTiming();
        for (audio_due += paula_output_rate / 60.0; audio_due >= platform_audio_frames;
             audio_due -= platform_audio_frames)
            headless_audio_pump(block);
        state.ResumeTiming();
    }
    audio_close();
    show_shutdown(window);
    player_unload();
}
BENCHMARK(BM_TimelineFrame)->Args({640, 512})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

// The floor under every frame: the present pass alone (clear, canvas copy, scaled quad,
// swap), which BM_TimelineFrame is judged against.
void BM_PresentPass(benchmark::State& state) {
    PlatformWindow* window = bench_show_open(state);
    if (!window) return;
    for (auto _ : state) {
        canvas_present();
        gl_swap();
        glFinish();
    }
    show_shutdown(window);
    player_unload();
}
BENCHMARK(BM_PresentPass)->Args({640, 512})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--first-frame-child") == 0) return first_frame_child();
    if (argc == 2 && std::strcmp(argv[1], "--startup-work-child") == 0) return startup_work_child();
    ssize_t n = readlink("/proc/self/exe", self_path, sizeof self_path - 1);
    if (n <= 0) return 1;
    self_path[n] = 0;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
