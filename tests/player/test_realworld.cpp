// Modules nobody on the team wrote: each one the loader accepts plays a few seconds
// through the player and mixer, makes sound, moves through its song, and never has a
// voice play outside the sample area or the silent block.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "common/testmods.h"
#include "player/player_internal.h"
#include "sound/render.h"
#include "tools/common/tool_io.h"
#include "voicechip/paula_internal.h"

namespace {

std::vector<uint8_t> read_all(const std::filesystem::path& path) {
    std::vector<uint8_t> data;
    std::string error;
    read_file(path.string(), size_t(16) << 20, &data, &error);
    return data;
}

bool block_inside(const int8_t* p, uint32_t bytes) {
    if (!p) return true;  // never started since the reset: the mixer skips it
    if (p == paula.silent_block) return bytes <= 2;
    return p >= player.sample_area && p + bytes <= player.sample_area + sample_area_bytes;
}

TEST(RealWorldModules, AcceptedModulesPlay) {
    KDX_NEED_TESTMODS();
    const std::filesystem::path dir = testmods::dir();
    int played = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".mod") continue;
        const std::vector<uint8_t> image = read_all(entry.path());
        const std::string name = entry.path().filename().string();
        if (name == "area1-game2.mod") {  // no valid signature
            EXPECT_FALSE(player_load(image.data(), (uint32_t)image.size())) << name;
            continue;
        }
        ASSERT_TRUE(player_load(image.data(), (uint32_t)image.size())) << name;
        player_restart();
        std::vector<int16_t> out(2 * 1024);
        int64_t energy = 0;
        int rows_seen = 0;
        int last_row = -1;
        for (int call = 0; call < 44100 * 4 / 1024; ++call) {
            audio_render(out.data(), 1024);
            for (int16_t s : out) energy += s < 0 ? -s : s;
            PlayCursor c{};
            ASSERT_TRUE(player_cursor(&c));
            const int at = c.order_position * 64 + c.row;
            if (at != last_row) ++rows_seen, last_row = at;
            for (int v = 0; v < 4; ++v) {
                const PaulaVoice& voice = paula.voices[v];
                ASSERT_TRUE(block_inside(voice.current_pointer, voice.current_length)) << name << " voice " << v;
                ASSERT_TRUE(block_inside(voice.latched_pointer, 2u * voice.latched_length)) << name << " voice " << v;
            }
        }
        EXPECT_GT(energy, 0) << name;
        EXPECT_GT(rows_seen, 8) << name;
        player_unload();
        ++played;
    }
    EXPECT_GE(played, 1);
}

}  // namespace
