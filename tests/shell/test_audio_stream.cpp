// The sound stream over the headless device: 1024-frame renders from the song's
// first tick, nothing rendered after close.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "assets/assets.h"
#include "platform/headless/headless.h"
#include "player/player.h"
#include "sound/render.h"
#include "sound/stream.h"
#include "voicechip/paula.h"

namespace {

class AudioStreamFixture : public ::testing::Test {
protected:
    void SetUp() override {
        headless_reset();
        uint8_t* song = nullptr;
        uint32_t size = 0;
        ASSERT_TRUE(asset_unpack("song.mod", &song, &size));
        bool loaded = player_load(song, size);
        mem_free(song);
        ASSERT_TRUE(loaded);
    }
    void TearDown() override {
        audio_close();
        player_unload();
        headless_reset();
    }
};

TEST_F(AudioStreamFixture, BuffersHoldTheSongFromItsFirstTick) {
    audio_close();  // harmless before any open
    player_restart();
    ASSERT_TRUE(audio_open());
    EXPECT_EQ(headless_audio_rate(), platform_audio_rate);
    constexpr int blocks = 64;  // 1.5 s
    std::vector<int16_t> streamed(blocks * 2048);
    for (int i = 0; i < blocks; i++) ASSERT_TRUE(headless_audio_pump(&streamed[size_t(i) * 2048]));
    audio_close();
    int16_t block[2048];
    EXPECT_FALSE(headless_audio_pump(block)) << "nothing is rendered after close";

    player_restart();
    std::vector<int16_t> direct(blocks * 2048);
    for (int i = 0; i < blocks; i++) audio_render(&direct[size_t(i) * 2048], 1024);
    EXPECT_EQ(streamed, direct);
    bool sound = false;
    for (int16_t s : direct) sound = sound || s != 0;
    EXPECT_TRUE(sound) << "the comparison saw sound";
}

TEST_F(AudioStreamFixture, OpenFailsWithoutADevice) {
    HeadlessFailures f{};
    f.audio = true;
    headless_failures_set(&f);
    player_restart();
    EXPECT_FALSE(audio_open());
    EXPECT_FALSE(headless_audio_is_open());
}

}  // namespace
