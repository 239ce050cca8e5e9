// Decoder throughput on the built-in song stream, the cost of the song (its synthesis)
// and of the built-in assets at start-up, and the packer's time and ratio on each asset.
#include <benchmark/benchmark.h>

#include <vector>

#include "assets/assets.h"
#include "tools/zx0pack/zx0pack.h"

// A row of the built-in content by name; the benchmark fails without it.
static AssetEntry content_row(const char* name) {
    AssetEntry row = {name, 0, nullptr, 0, 0};
    bundle_find(content_bundle(), name, &row);
    return row;
}

static void BM_StreamUnpackSong(benchmark::State& state) {
    const AssetEntry song = content_row("song.mod");
    for (auto _ : state) {
        uint8_t* block = nullptr;
        if (!stream_unpack(song.packed_data, song.packed_size, &block, song.unpacked_size))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(block);
        mem_free(block);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * song.unpacked_size);
    state.counters["packed"] = song.packed_size;
    state.counters["unpacked"] = song.unpacked_size;
}
BENCHMARK(BM_StreamUnpackSong);

// The song as start-up gets it: unpacked and, stored as recipes, its samples synthesised.
static void BM_UnpackSong(benchmark::State& state) {
    uint32_t size = 0;
    for (auto _ : state) {
        uint8_t* song = nullptr;
        if (!asset_unpack("song.mod", &song, &size)) state.SkipWithError("song failed");
        benchmark::DoNotOptimize(song);
        mem_free(song);
    }
    state.counters["module"] = size;
}
BENCHMARK(BM_UnpackSong)->Unit(benchmark::kMicrosecond);

// What start-up does: unpack the song and decode the three pictures to RGBA.
static void BM_UnpackAllAssets(benchmark::State& state) {
    for (auto _ : state) {
        uint8_t* song = nullptr;
        uint32_t size = 0;
        if (!asset_unpack("song.mod", &song, &size)) state.SkipWithError("song failed");
        mem_free(song);
        for (const char* name : {"font.png", "splash.png", "kdx.png"}) {
            uint8_t* pixels = nullptr;
            int32_t w = 0, h = 0;
            if (!image_decode(name, &pixels, &w, &h)) state.SkipWithError("picture failed");
            benchmark::DoNotOptimize(pixels);
            mem_free(pixels);
        }
    }
}
BENCHMARK(BM_UnpackAllAssets)->Unit(benchmark::kMicrosecond);

static void BM_Zx0PackAsset(benchmark::State& state) {
    static const char* const names[] = {"font.png", "song.mod", "splash.png", "kdx.png", "texts"};
    const AssetEntry row = content_row(names[state.range(0)]);
    uint8_t* data = nullptr;
    if (!stream_unpack(row.packed_data, row.packed_size, &data, row.unpacked_size)) {
        state.SkipWithError("decode failed");
        return;
    }
    size_t packed = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> out = zx0pack_compress(data, row.unpacked_size);
        packed = out.size();
    }
    const std::vector<uint8_t> greedy = zx0pack_compress_greedy(data, row.unpacked_size);
    mem_free(data);
    state.SetLabel(row.name);
    state.counters["unpacked"] = row.unpacked_size;
    state.counters["packed"] = double(packed);
    state.counters["ratio_pct"] = 100.0 * double(packed) / row.unpacked_size;
    state.counters["greedy"] = double(greedy.size());
}
BENCHMARK(BM_Zx0PackAsset)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
