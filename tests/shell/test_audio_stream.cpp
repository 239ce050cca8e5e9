// The sound stream over the headless device: 1024-frame renders from the song's
// first tick, nothing rendered after close, the exit's fade after the mixer, and sync
// values that reach the timeline only once the device has played their tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "assets/assets.h"
#include "common/module_builder.h"
#include "platform/headless/headless.h"
#include "player/player.h"
#include "show/timeline_internal.h"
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
    EXPECT_EQ(headless_audio_rate(), paula_output_rate);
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

// The fade after the mixer on a device that holds four buffers: what was mixed before the
// request plays as it was, the rest follows one straight line down to silence by the
// time the device has played the fade's length more than it had, and silence stays. The
// player is untouched: the stream is the unfaded render scaled. Only the first request
// counts, a closed device takes none, and the next open plays unfaded.
TEST_F(AudioStreamFixture, FadeOutScalesWhatIsMixedAfterTheRequest) {
    constexpr int held = 4, before = 20, blocks = 60;
    constexpr float seconds = 0.5f;
    audio_fade_out(seconds);  // closed: nothing
    player_restart();
    headless_audio_hold(held);
    ASSERT_TRUE(audio_open());
    std::vector<int16_t> streamed(blocks * 2048);
    for (int i = 0; i < blocks; i++) {
        if (i == before) {
            audio_fade_out(seconds);
            audio_fade_out(2.0f);  // a second request changes nothing
        }
        ASSERT_TRUE(headless_audio_pump(&streamed[size_t(i) * 2048]));
    }
    audio_close();
    player_restart();
    std::vector<int16_t> direct(blocks * 2048);
    for (int i = 0; i < blocks; i++) audio_render(&direct[size_t(i) * 2048], 1024);

    const size_t start = size_t(before) * 1024;                                    // the first frame mixed after it
    const size_t end = size_t(before - held) * 1024 + size_t(seconds * 44100.0f);  // played then, plus the fade
    ASSERT_LT(end, size_t(blocks) * 1024);
    EXPECT_TRUE(std::equal(streamed.begin(), streamed.begin() + ptrdiff_t(start * 2), direct.begin()));
    for (size_t i = end * 2; i < streamed.size(); i++) ASSERT_EQ(streamed[i], 0) << "sample " << i;
    double previous = 1.0;
    size_t measured = 0;
    for (size_t i = start * 2; i < end * 2; i++) {
        if (std::abs(direct[i]) < 1024) continue;
        const double gain = double(streamed[i]) / double(direct[i]), line = double(end - i / 2) / double(end - start);
        ASSERT_NEAR(gain, line, 1.0 / std::abs(direct[i])) << "sample " << i;
        ASSERT_LE(gain, previous + 2.0 / 1024) << "sample " << i;
        previous = gain;
        measured++;
    }
    EXPECT_GT(measured, 1000u);

    player_restart();
    ASSERT_TRUE(audio_open());
    int16_t block[2048];
    ASSERT_TRUE(headless_audio_pump(block));
    EXPECT_TRUE(std::equal(block, block + 2048, direct.begin())) << "a new open plays unfaded";
}

TEST_F(AudioStreamFixture, OpenFailsWithoutADevice) {
    HeadlessFailures f{};
    f.audio = true;
    headless_failures_set(&f);
    player_restart();
    EXPECT_FALSE(audio_open());
    EXPECT_FALSE(headless_audio_is_open());
}

// A device holding four buffers: a value whose tick begins at stream frame F reaches
// the timeline after the first pump that takes the played count past F, never before,
// and the values keep their order. Values still waiting when the device closes go.
TEST(AudioStreamSync, ValuesWaitUntilTheDeviceHasPlayedTheirTick) {
    headless_reset();
    modfix::Module m;
    m.samples[0].data = modfix::ramp(2000);
    m.cell(0, 0, 0, 1, 428, 0xE, 0x81).cell(0, 4, 1, 0, 0, 0xE, 0x82).cell(0, 9, 2, 0, 0, 0xE, 0x81);
    m.cell(0, 12, 3, 0, 0, 0xE, 0x82);
    const std::vector<uint8_t> image = m.image();
    ASSERT_TRUE(player_load(image.data(), uint32_t(image.size())));

    // each value's frame, found by rendering one frame at a time
    struct Due {
        int64_t frame;
        uint8_t value;
    };
    std::vector<Due> due;
    player_restart();
    int16_t frame[2];
    for (int64_t f = 0; f < 120000; f++) {
        audio_render(frame, 1);
        uint8_t v = 0;
        while (sync_queue_take(&v, sync_played_all)) due.push_back({f, v});
    }
    ASSERT_EQ(due.size(), 4u);

    const TimelineShell shell = {nullptr, nullptr, audio_frames_played};
    timeline_connect(&shell);
    timeline_reset();
    player_restart();
    headless_audio_hold(4);
    ASSERT_TRUE(audio_open());
    std::vector<std::pair<int64_t, uint8_t>> seen, expected;
    for (const Due& d : due) expected.push_back({(d.frame + 1 + 4 * 1024 + 1023) / 1024, d.value});
    int16_t block[2048];
    for (int64_t pumps = 1; pumps <= 130; pumps++) {
        ASSERT_TRUE(headless_audio_pump(block));
        timeline_sync_update(0.0f);
        if (timeline.logo_pulse > 0.0f) seen.push_back({pumps, 1});
        if (timeline.scroll_pulse > 0.0f) seen.push_back({pumps, 2});
        timeline.logo_pulse = timeline.scroll_pulse = 0.0f;
    }
    EXPECT_EQ(seen, expected);

    // a value rendered but not yet played when the device closes never shows
    player_restart();
    ASSERT_TRUE(audio_open());
    ASSERT_TRUE(headless_audio_pump(block));  // row 0's value, held by the device
    audio_close();
    timeline_sync_update(0.0f);
    uint8_t v = 0;
    EXPECT_FALSE(sync_queue_take(&v, sync_played_all));
    EXPECT_EQ(timeline.logo_pulse, 0.0f);

    timeline_connect(nullptr);
    player_unload();
    headless_reset();
}

}  // namespace
