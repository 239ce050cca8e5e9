// audio_render on a real module: seconds of song per second of CPU ("x_realtime").
//   bench_render [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "player/player.h"
#include "sound/render.h"
#include "tools/common/tool_io.h"
#include "voicechip/paula.h"

namespace {

bool load_module(const char* name) {
    const std::string path = std::string(KDX_TESTMODS) + "/" + name;
    std::vector<uint8_t> data;
    std::string error;
    // Files are read up to a limit of 16 << 20 = 16,777,216 bytes. The && keeps the player from
    // being handed the data of a failed read.
    return read_file(path, size_t(16) << 20, &data, &error) && player_load(data.data(), (uint32_t)data.size());
}

void render_module(benchmark::State& state, const char* name) {
    if (!load_module(name)) {
        state.SkipWithError("test module missing or refused");
        return;
    }
    player_restart();
    static int16_t out[2 * 1024];
    int64_t frames = 0;
    for (auto _ : state) {
        // The song plays on from one iteration to the next, so the figure averages over the
        // passages reached.
        audio_render(out, 1024);  // one device buffer
        benchmark::DoNotOptimize(out[0]);
        frames += 1024;
    }
    // Frames over the output rate are seconds of song, and kIsRate divides those by the CPU time:
    // 30 seconds of song in 0.1 s gives 300.
    state.counters["x_realtime"] = benchmark::Counter((double)frames / paula_output_rate, benchmark::Counter::kIsRate);
    player_unload();
}

}  // namespace

BENCHMARK_CAPTURE(render_module, tecnoballz, "tecnoballz.mod");
BENCHMARK_CAPTURE(render_module, The_Last_V8, "The_Last_V8.mod");
BENCHMARK_MAIN();
