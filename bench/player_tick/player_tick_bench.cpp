// Cost of one player tick with every channel running an effect, of the display's
// queries, and the real-time factor of rendering the shared test modules.
//
//   bench_player_tick [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/module_builder.h"
#include "player/player.h"
#include "sound/render.h"
#include "tools/common/tool_io.h"
#include "voicechip/paula.h"

namespace {

// One pattern at the given speed: every row starts notes and every channel runs an
// effect on every tick (arpeggio, vibrato + volume slide, tone portamento + volume
// slide, tremolo); funk on channel 0 inverts loop bytes as it goes.
std::vector<uint8_t> effects_module(int speed) {
    modfix::Module m;
    modfix::Sample& s = m.samples[0];
    s.volume = 48;
    s.loop_start_words = 1000;
    s.loop_length_words = 3000;
    for (int i = 0; i < 8000; ++i) s.data.push_back(static_cast<int8_t>(i * 13));
    static const int notes[4] = {428, 214, 320, 570};
    for (int row = 0; row < 64; ++row) {
        const bool even = row % 2 == 0;
        m.cell(0, row, 0, 1, notes[row % 4], 0x0, 0x37);
        m.cell(0, row, 1, 1, notes[(row + 1) % 4], 0x6, 0x21);
        m.cell(0, row, 2, even ? 1 : 0, even ? notes[(row + 2) % 4] : notes[(row + 3) % 4], even ? 0x0 : 0x5,
               even ? 0x00 : 0x12);
        m.cell(0, row, 3, 1, notes[(row + 3) % 4], 0x7, 0x48);
    }
    m.cell(0, 0, 0, 1, 428, 0xE, 0xF8);  // funk speed 8 stays on for the channel
    m.cell(0, 0, 1, 1, 214, 0xF, speed);
    return m.image();
}

void load_and_start(const std::vector<uint8_t>& m) {
    if (!player_load(m.data(), (uint32_t)m.size())) std::abort();
    player_restart();
}

void BM_PlayerTickAllEffects(benchmark::State& state) {
    load_and_start(effects_module((int)state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(player_tick());
    state.SetItemsProcessed(state.iterations());
    player_unload();
}
BENCHMARK(BM_PlayerTickAllEffects)->Arg(6)->Arg(31)->ArgName("speed");

// Worst case: E8x smoothing a 65,534-byte loop on every tick.
void BM_PlayerTickSmoothLongLoop(benchmark::State& state) {
    modfix::Module b;
    modfix::Sample& s = b.samples[0];  // 32767 words, looped whole
    s.loop_length_words = 0x7FFF;
    for (int i = 0; i < 65534; ++i) s.data.push_back(static_cast<int8_t>(i * 13));
    for (int row = 0; row < 64; ++row) b.cell(0, row, 0, row == 0 ? 1 : 0, row == 0 ? 428 : 0, 0xE, 0x81);
    const std::vector<uint8_t> m = b.image();
    load_and_start(m);
    uint8_t v;
    for (auto _ : state) {
        benchmark::DoNotOptimize(player_tick());
        while (sync_queue_take(&v, sync_played_all)) {}
    }
    player_unload();
}
BENCHMARK(BM_PlayerTickSmoothLongLoop);

void BM_PlayerRowCell(benchmark::State& state) {
    load_and_start(effects_module(6));
    for (int i = 0; i < 100; ++i) player_tick();
    RowCell cell;
    int32_t offset = -20;
    uint32_t channel = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(player_row_cell(offset, channel, &cell));
        benchmark::DoNotOptimize(cell);
        channel = (channel + 1) & 3;
        if (channel == 0) offset = offset == 20 ? -20 : offset + 1;
    }
    state.SetItemsProcessed(state.iterations());
    player_unload();
}
BENCHMARK(BM_PlayerRowCell);

void BM_PlayerCursor(benchmark::State& state) {
    load_and_start(effects_module(6));
    for (int i = 0; i < 100; ++i) player_tick();
    PlayCursor cursor;
    for (auto _ : state) {
        benchmark::DoNotOptimize(player_cursor(&cursor));
        benchmark::DoNotOptimize(cursor);
    }
    player_unload();
}
BENCHMARK(BM_PlayerCursor);

std::vector<uint8_t> read_all(const std::filesystem::path& path) {
    std::vector<uint8_t> data;
    std::string error;
    read_file(path.string(), size_t(16) << 20, &data, &error);
    return data;
}

// What modrender does per device buffer: audio_render of 1024 frames (ticks and mix).
// x_realtime is seconds of audio rendered per second of wall time.
void BM_RenderModule(benchmark::State& state, std::vector<uint8_t> image) {
    load_and_start(image);
    int16_t out[2 * 1024];
    for (auto _ : state) {
        audio_render(out, 1024);
        benchmark::DoNotOptimize(out);
    }
    state.counters["x_realtime"] =
        benchmark::Counter((double)state.iterations() * 1024.0 / paula_output_rate, benchmark::Counter::kIsRate);
    player_unload();
}

void register_modules() {
    const std::filesystem::path dir = KDX_TESTMODS;
    if (!std::filesystem::is_directory(dir)) return;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".mod") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
        std::vector<uint8_t> image = read_all(path);
        if (!player_load(image.data(), (uint32_t)image.size())) continue;  // refused modules
        player_unload();
        benchmark::RegisterBenchmark(("BM_RenderModule/" + path.stem().string()).c_str(), BM_RenderModule, image);
    }
}

}  // namespace

int main(int argc, char** argv) {
    register_modules();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
