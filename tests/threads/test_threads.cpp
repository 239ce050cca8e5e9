// The audio thread renders while the display thread reads the queries, the voice
// snapshots and the sync queue as fast as it can, the way the show runs them.
// Built into the ThreadSanitizer run as well as the normal one.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "common/module_builder.h"
#include "common/testmods.h"
#include "player/player_internal.h"
#include "sound/render.h"
#include "tools/common/tool_io.h"
#include "voicechip/paula_internal.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<uint8_t> read_module(const std::filesystem::path& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    read_file(path.string(), size_t(16) << 20, &bytes, &error);
    return bytes;
}

// True when [p, p + n) lies inside the sample area or inside the silent block.
bool inside_sample_memory(const int8_t* p, uint32_t n) {
    const auto in = [&](const int8_t* base, size_t size) {
        return p >= base && p <= base + size && n <= size_t(base + size - p);
    };
    return in(player.sample_area, sample_area_bytes) || in(paula.silent_block, sizeof paula.silent_block);
}

struct DisplayCounts {
    long snapshots = 0;
    long bad_snapshots = 0;
    long cursors = 0;
};

// Reads everything the display reads, once.
void display_pass(DisplayCounts* counts) {
    PlayCursor cursor;
    if (player_cursor(&cursor)) {
        ++counts->cursors;
        EXPECT_LT(cursor.row, 64);
        EXPECT_GE(cursor.row_progress, 0.0f);
        EXPECT_LE(cursor.row_progress, 1.0f);
    }
    for (int offset = -19; offset <= 3; ++offset) {
        for (uint32_t ch = 0; ch < 4; ++ch) {
            RowCell cell;
            if (player_row_cell(offset, ch, &cell)) {
                EXPECT_LT(cell.row, 64);
            }
        }
    }
    for (uint32_t v = 0; v < 4; ++v) {
        VoiceScope scope;
        if (!paula_voice_scope(v, &scope) || scope.samples == nullptr || scope.length == 0) continue;
        ++counts->snapshots;
        if (!inside_sample_memory(scope.samples, scope.length)) {
            ++counts->bad_snapshots;
            continue;
        }
        // The scope's window: 152 bytes from the position, wrapping inside the block.
        // Sample bytes may be rewritten by E8x/EFx meanwhile; read them as the relaxed
        // loads they effectively are.
        int sum = 0;
        for (uint32_t j = 0; j < 152; ++j)
            sum += __atomic_load_n(scope.samples + (scope.position + j) % scope.length, __ATOMIC_RELAXED);
        (void)sum;
    }
}

std::vector<std::filesystem::path> accepted_modules() {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(testmods::dir(), ec)) {
        if (entry.path().extension() != ".mod") continue;
        const std::vector<uint8_t> image = read_module(entry.path());
        if (player_load(image.data(), uint32_t(image.size()))) found.push_back(entry.path());
    }
    return found;
}

TEST(Threads, RealModulesRenderWhileTheDisplayReads) {
    KDX_NEED_TESTMODS();
    const std::vector<std::filesystem::path> modules = accepted_modules();
    ASSERT_FALSE(modules.empty()) << "the loader accepts none of the modules at " << testmods::dir();
    for (const auto& path : modules) {
        SCOPED_TRACE(path.filename().string());
        const std::vector<uint8_t> image = read_module(path);
        ASSERT_TRUE(player_load(image.data(), uint32_t(image.size())));
        player_restart();

        std::atomic<bool> stop{false};
        std::thread audio([&] {
            static int16_t out[1024 * 2];
            while (!stop.load(std::memory_order_relaxed)) audio_render(out, 1024);
        });
        DisplayCounts counts;
        const auto until = Clock::now() + std::chrono::milliseconds(700);
        while (Clock::now() < until) {
            display_pass(&counts);
            uint8_t value;
            while (sync_queue_take(&value, sync_played_all)) EXPECT_LT(value, 16);
        }
        stop.store(true);
        audio.join();
        player_unload();
        EXPECT_GT(counts.cursors, 0);
        EXPECT_GT(counts.snapshots, 0);
        EXPECT_EQ(counts.bad_snapshots, 0);
    }
}

// One pattern whose every row pushes its row number's low nibble through E8x.
std::vector<uint8_t> sync_counting_module() {
    modfix::Module m;
    m.title = "sync counter";
    for (int row = 0; row < 64; ++row) m.cell(0, row, row & 3, 0, 0, 0xE, 0x80 | (row & 15));
    return m.image();
}

std::atomic<long> rows_read{0};
std::atomic<long> values_taken{0};
void count_rows(uint32_t address, uint16_t value, const int8_t*) {
    // Without notes, the set write of DMACON after the four channels marks a row read.
    if (address == paula_dmacon && (value & 0x8000)) rows_read.fetch_add(1, std::memory_order_relaxed);
}

TEST(Threads, SyncQueueDeliversEveryValueOnceInOrder) {
    const std::vector<uint8_t> image = sync_counting_module();
    ASSERT_TRUE(player_load(image.data(), uint32_t(image.size())));
    player_restart();
    rows_read = 0;
    values_taken = 0;
    paula_hooks.write = count_rows;

    std::atomic<bool> stop{false};
    std::thread audio([&] {
        static int16_t out[1024 * 2];
        while (!stop.load(std::memory_order_relaxed)) {
            // A 1024-frame block holds at most one row. The test keeps the values
            // in flight well below the ring's 63 slots so that nothing is dropped
            // (the show drops when the display stalls).
            if (rows_read.load() - values_taken.load() >= 32) {
                std::this_thread::yield();
                continue;
            }
            audio_render(out, 1024);
        }
    });

    long taken = 0;
    long out_of_order = 0;
    DisplayCounts counts;
    const auto until = Clock::now() + std::chrono::milliseconds(1500);
    while (Clock::now() < until) {
        uint8_t value;
        while (sync_queue_take(&value, sync_played_all)) {
            out_of_order += value != (taken & 15);
            values_taken.store(++taken);
        }
        display_pass(&counts);
    }
    stop.store(true);
    audio.join();
    paula_hooks.write = nullptr;
    uint8_t value;
    while (sync_queue_take(&value, sync_played_all)) {
        out_of_order += value != (taken & 15);
        ++taken;
    }
    player_unload();

    EXPECT_GT(taken, 1000);
    EXPECT_EQ(out_of_order, 0);
    EXPECT_EQ(taken, rows_read.load());
}

}  // namespace
