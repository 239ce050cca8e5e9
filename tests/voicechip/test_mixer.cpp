// The mixer and the render loop: sample arithmetic, block ends, tick scheduling.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "common/module_builder.h"
#include "player/player_internal.h"
#include "sound/render.h"
#include "voicechip/mixer.h"
#include "voicechip/paula_internal.h"

namespace {

int8_t block_a[4096];
int8_t block_b[4096];

// Starts voice v on block (bytes long, a multiple of 2) at the given volume and period.
void start_voice(int v, const int8_t* block, uint32_t bytes, uint16_t volume, uint16_t period = 428) {
    paula_set_pointer(paula_aud_lc(v), block);
    paula_write(paula_aud_len(v), (uint16_t)(bytes / 2));
    paula_write(paula_aud_per(v), period);
    paula_write(paula_aud_vol(v), volume);
    paula_write(paula_dmacon, (uint16_t)(0x8000 | (1 << v)));
}

// The frames of the last mix(), left then right.
int16_t mixed[2 * mixer_chunk_frames];
void mix(int32_t frames) { mixer_render(mixed, frames); }
int left(int frame) { return mixed[2 * frame]; }
int right(int frame) { return mixed[2 * frame + 1]; }

struct MixerFixture : ::testing::Test {
    void SetUp() override {
        player_unload();
        paula_reset();
    }
};

TEST_F(MixerFixture, SampleArithmeticAndPanning) {
    struct Case {
        int8_t value[4];
        uint16_t volume[4];
        int left, right;
    };
    const Case cases[] = {
        {{127, 0, 0, 0}, {64, 0, 0, 0}, 16256, 0},
        {{-128, 0, 0, -128}, {64, 0, 0, 64}, -32768, 0},
        {{0, 100, -100, 0}, {0, 10, 20, 0}, 0, 2 * (1000 - 2000)},
        {{1, 1, 1, 1}, {1, 2, 3, 4}, 2 * 5, 2 * 5},
    };
    static int8_t blocks[4][64];
    for (const Case& c : cases) {
        paula_reset();
        for (int v = 0; v < 4; ++v) {
            std::memset(blocks[v], c.value[v], sizeof blocks[v]);
            start_voice(v, blocks[v], 64, c.volume[v]);
        }
        mix(10);
        for (int j = 0; j < 10; ++j) {
            EXPECT_EQ(left(j), c.left);
            EXPECT_EQ(right(j), c.right);
        }
    }
}

TEST_F(MixerFixture, SilentVoiceDoesNotAdvance) {
    for (int i = 0; i < 4096; ++i) block_a[i] = (int8_t)(i & 0x7F);
    start_voice(1, block_a, 4096, 0);
    paula.voices[1].position = 7u << 16;
    mix(100);
    EXPECT_EQ(paula.voices[1].position, 7u << 16);
    EXPECT_EQ(right(0), 0);
    paula_write(paula_aud_vol(1), 1);
    mix(1);
    EXPECT_EQ(right(0), 2 * 7);  // continues where it stopped
    EXPECT_EQ(paula.voices[1].position, (7u << 16) + 12315);
    // A stopped voice does not advance either.
    paula_write(paula_dmacon, 0x0002);
    mix(50);
    EXPECT_EQ(paula.voices[1].position, (7u << 16) + 12315);
}

TEST_F(MixerFixture, BlockEndKeepsTheOvershoot) {
    std::memset(block_a, 10, 4);
    std::memset(block_b, 20, 8);
    start_voice(0, block_a, 4, 64, 113);  // step 46645
    paula_set_pointer(paula_aud_lc(0), block_b);
    paula_write(paula_aud_len(0), 4);
    const uint32_t overshoot = 19661;  // 0.3 of a sample
    paula.voices[0].position = (4u << 16) + overshoot - 46645;
    mix(2);
    EXPECT_EQ(left(0), 2 * 10 * 64);
    EXPECT_EQ(left(1), 2 * 20 * 64);
    EXPECT_EQ(paula.voices[0].current_pointer, block_b);
    EXPECT_EQ(paula.voices[0].current_length, 8u);
    EXPECT_EQ(paula.voices[0].position, overshoot + 46645);
}

TEST_F(MixerFixture, LatchedLengthZeroReplaysTheCurrentBlock) {
    for (int i = 0; i < 4; ++i) block_a[i] = (int8_t)(i + 1);
    start_voice(3, block_a, 4, 64, 113);
    paula_set_pointer(paula_aud_lc(3), block_b);
    paula_write(paula_aud_len(3), 0);
    paula.voices[3].position = (4u << 16) - 100;
    mix(2);
    EXPECT_EQ(left(0), 2 * 4 * 64);
    EXPECT_EQ(left(1), 2 * 1 * 64);  // from position 0, overshoot dropped
    EXPECT_EQ(paula.voices[3].current_pointer, block_a);
    EXPECT_EQ(paula.voices[3].position, 46645u);
}

TEST_F(MixerFixture, SilentBlockAdvancesAndReloads) {
    paula_write(paula_aud_vol(2), 64);
    paula_write(paula_dmacon, 0x8004);  // latched: the silent block
    std::memset(block_a, 50, 64);
    paula_set_pointer(paula_aud_lc(2), block_a);
    paula_write(paula_aud_len(2), 32);
    mix(20);
    EXPECT_EQ(paula.voices[2].current_pointer, block_a);
    EXPECT_EQ(right(0), 0);
    EXPECT_EQ(right(19), 2 * 50 * 64);
    // Latched with a long length (an empty sample with a loop), the silent block still
    // ends after its two bytes.
    paula_set_pointer(paula_aud_lc(2), nullptr);
    paula_write(paula_aud_len(2), 40);
    paula_write(paula_dmacon, 0x8004);
    paula_set_pointer(paula_aud_lc(2), block_a);
    mix(20);
    EXPECT_EQ(paula.voices[2].current_pointer, block_a);
    EXPECT_EQ(paula.voices[2].current_length, 80u);
}

TEST_F(MixerFixture, LongBlockWrapsItsPosition) {
    // A loop of 65,536 bytes or more: the 16-bit position wraps to the block start.
    static int8_t big[131072];
    big[0] = 9;
    paula_set_pointer(paula_aud_lc(0), big);
    paula_write(paula_aud_len(0), 0xFFFF);
    paula_write(paula_aud_vol(0), 64);
    paula_write(paula_dmacon, 0x8001);
    paula.voices[0].position = 0xFFFFFFFFu - 100;
    mix(1);
    EXPECT_EQ(paula.voices[0].position >> 16, 0u);
    EXPECT_EQ(paula.voices[0].current_pointer, big);
    mix(1);
    EXPECT_EQ(left(0), 2 * 9 * 64);
}

std::vector<uint8_t> mixer_song_image() { return modfix::Module().image(); }

TEST_F(MixerFixture, RequestSplitAtTickBoundary) {
    const std::vector<uint8_t> m = mixer_song_image();
    ASSERT_TRUE(player_load(m.data(), (uint32_t)m.size()));
    player_restart();
    player.song_handle->speed.store(1);  // every tick reads a row and writes the volumes
    int16_t out[2 * 1024];
    audio_render(out, 1);  // the first frame is preceded by a tick
    EXPECT_EQ(player.song_handle->published_row.load(), 1);
    std::memset(block_a, 127, sizeof block_a);
    start_voice(0, block_a, 4096, 64);
    player.song_handle->channels[0].volume = 16;
    player.tick_clock.frames_until_tick.store(100);
    audio_render(out, 1024);
    EXPECT_EQ(out[0], 16256);
    EXPECT_EQ(out[2 * 99], 16256);
    EXPECT_EQ(out[2 * 100], 127 * 16 * 2);  // the tick between frames 99 and 100
    EXPECT_EQ(out[2 * 1023], 127 * 16 * 2);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(player.song_handle->published_row.load(), 3);  // tick at 100, next at 982
    EXPECT_EQ(player.tick_clock.frames_until_tick.load(), 882 - (1024 - 100 - 882));
}

TEST_F(MixerFixture, LoudestSumsReachTheOutputUnchanged) {
    const std::vector<uint8_t> m = mixer_song_image();
    ASSERT_TRUE(player_load(m.data(), (uint32_t)m.size()));
    player_restart();
    int16_t out[2 * 8];
    audio_render(out, 1);
    std::memset(block_a, -128, 64);
    std::memset(block_b, 127, 64);
    start_voice(0, block_a, 64, 64);
    start_voice(3, block_a, 64, 64);
    start_voice(1, block_b, 64, 64);
    start_voice(2, block_b, 64, 64);
    audio_render(out, 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(out[2 * i], -32768);
        EXPECT_EQ(out[2 * i + 1], 32512);
    }
}

// Without a song there is no tempo and no tick ever ends: the request still returns,
// mixing the voices as they stand, across more frames than one mixing chunk.
TEST_F(MixerFixture, RenderWithoutSongMixesTheVoicesAsTheyStand) {
    std::vector<int16_t> out(2 * 5000, 0x5555);
    audio_render(out.data(), 5000);
    for (int16_t s : out) ASSERT_EQ(s, 0);
    std::memset(block_a, 127, sizeof block_a);
    start_voice(0, block_a, 4096, 64);
    audio_render(out.data(), 5000);
    for (int i = 0; i < 5000; ++i) {
        ASSERT_EQ(out[2 * i], 127 * 64 * 2) << i;  // voice 0 sounds on the left only
        ASSERT_EQ(out[2 * i + 1], 0) << i;
    }
    // empty and negative requests write nothing
    std::fill(out.begin(), out.end(), int16_t(0x5555));
    audio_render(out.data(), 0);
    audio_render(out.data(), -5);
    for (int16_t s : out) ASSERT_EQ(s, 0x5555);
}

// The snapshot never pairs a pointer with the length of another block while the audio
// thread keeps switching between a short and a long block.
TEST_F(MixerFixture, ScopeSnapshotPairsPointerAndLength) {
    std::memset(block_a, 1, 4);
    std::memset(block_b, 2, 4096);
    paula_set_pointer(paula_aud_lc(0), block_a);
    paula_write(paula_aud_len(0), 2);
    paula_write(paula_aud_vol(0), 64);
    paula_write(paula_aud_per(0), 113);
    paula_write(paula_dmacon, 0x8001);
    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int i = 0; i < 20000; ++i) {
            paula_set_pointer(paula_aud_lc(0), (i & 1) ? block_a : block_b);
            paula_write(paula_aud_len(0), (i & 1) ? 2 : 2048);
            mix(64);
        }
        done = true;
    });
    int bad = 0;
    while (!done) {
        VoiceScope s;
        paula_voice_scope(0, &s);
        if (!((s.samples == block_a && s.length == 4) || (s.samples == block_b && s.length == 4096))) ++bad;
    }
    audio.join();
    EXPECT_EQ(bad, 0);
}

}  // namespace

namespace {

// The mixer frame by frame, as plainly as it can be written, on a copy of the voices
// (with the silent block always two bytes long).
struct ReferenceVoice {
    uint8_t dma_on;
    const int8_t* latched_pointer;
    uint16_t latched_length;
    uint16_t volume;
    const int8_t* current_pointer;
    uint32_t current_length;
    uint32_t position;
    uint32_t step;
};

void reference_mix(ReferenceVoice* voices, double* left, double* right, int32_t n) {
    static const int pan[4] = {0, 1, 1, 0};
    for (int32_t j = 0; j < n; ++j) left[j] = right[j] = 0.0;
    for (int i = 0; i < 4; ++i) {
        ReferenceVoice& v = voices[i];
        if (!v.dma_on || !v.current_pointer || v.current_length == 0 || v.volume == 0) continue;
        double* target = pan[i] ? right : left;
        for (int32_t j = 0; j < n; ++j) {
            uint32_t k = v.position >> 16;
            if (k >= v.current_length) {
                v.current_pointer = v.latched_pointer ? v.latched_pointer : paula.silent_block;
                v.current_length = v.latched_length ? v.latched_length * 2u : 2u;
                if (v.current_pointer == paula.silent_block) v.current_length = 2;
                v.position = 0;
                k = 0;
            }
            target[j] += (double)v.current_pointer[k] * v.volume * (1.0 / 8192.0);
            v.position += v.step;
            while ((v.position >> 16) >= v.current_length) {
                if (v.latched_length == 0) {
                    v.position = 0;
                    break;
                }
                v.position -= v.current_length << 16;
                v.current_pointer = v.latched_pointer ? v.latched_pointer : paula.silent_block;
                v.current_length = v.current_pointer == paula.silent_block ? 2u : v.latched_length * 2u;
            }
        }
    }
}

TEST(MixerReference, AgreesWithTheFrameByFrameMixer) {
    static int8_t pool[8192];
    uint32_t seed = 12345;
    auto next = [&](uint32_t below) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % below;
    };
    for (int8_t& b : pool) b = (int8_t)next(256);
    // Blocks of one value (a one-shot sample's silent loop, a held level) at 6000, 6064, 6128.
    const int8_t levels[3] = {0, 9, -128};
    for (int r = 0; r < 3; ++r) std::memset(pool + 6000 + 64 * r, levels[r], 64);
    const uint16_t periods[] = {0, 1, 113, 150, 214, 428, 856, 1712, 4000};
    static double want_left[mixer_chunk_frames], want_right[mixer_chunk_frames];
    // A frame's output: its mix x 2 x 8192, truncated and clamped to 16 bits.
    auto sample = [](double m) {
        const int32_t v = static_cast<int32_t>(m * 2 * 8192);
        return v < -32768 ? -32768 : (v > 32767 ? 32767 : v);
    };
    for (int trial = 0; trial < 600; ++trial) {
        paula_reset();
        ReferenceVoice ref[4];
        for (int i = 0; i < 4; ++i) {
            const bool level = next(6) == 0;
            const uint16_t words = (uint16_t)(1 + next(level ? 12 : 200));
            const int8_t* block = next(8) == 0 ? nullptr : level ? pool + 6000 + 64 * next(3) : pool + 2 * next(2000);
            paula_set_pointer(paula_aud_lc(i), block);
            paula_write(paula_aud_len(i), words);
            paula_write(paula_aud_per(i), periods[next(9)]);
            paula_write(paula_aud_vol(i), (uint16_t)(next(4) == 0 ? 0 : next(65)));
            if (next(6) != 0) paula_write(paula_dmacon, (uint16_t)(0x8000 | (1 << i)));
            PaulaVoice& v = paula.voices[i];
            if (v.current_length)
                v.position = next(4) == 0 ? (v.current_length + next(3)) << 16 : next(v.current_length << 16);
            // The next block: another piece of the pool, sometimes a latched length of 0, or
            // a short block of one value, or the current block again (a voice that rests).
            const uint32_t kind = next(8);
            if (kind == 0) {
                paula_set_pointer(paula_aud_lc(i), nullptr);
            } else if (kind <= 2) {
                paula_set_pointer(paula_aud_lc(i), pool + 6000 + 64 * next(3));
            } else if (kind == 3 && v.current_pointer != paula.silent_block) {
                paula_set_pointer(paula_aud_lc(i), v.current_pointer);
            } else {
                paula_set_pointer(paula_aud_lc(i), pool + 2 * next(3000));
            }
            if (kind == 3) {
                paula_write(paula_aud_len(i), (uint16_t)(v.current_length / 2));
            } else {
                paula_write(paula_aud_len(i), (uint16_t)(next(5) == 0 ? 0 : 1 + next(kind <= 2 ? 12 : 40)));
            }
            ref[i] = {v.dma_on,          v.latched_pointer, v.latched_length, v.volume,
                      v.current_pointer, v.current_length,  v.position,       v.step};
        }
        const int32_t n = 1 + (int32_t)next(4096);
        reference_mix(ref, want_left, want_right, n);
        mix(n);
        for (int32_t j = 0; j < n; ++j) {
            // every term is a multiple of 2^-13: the double mix is exact, and so is the output
            ASSERT_EQ(want_left[j] * 8192, static_cast<int32_t>(want_left[j] * 8192)) << trial;
            ASSERT_EQ(left(j), sample(want_left[j])) << "trial " << trial << " frame " << j;
            ASSERT_EQ(right(j), sample(want_right[j])) << "trial " << trial << " frame " << j;
        }
        for (int i = 0; i < 4; ++i) {
            const PaulaVoice& v = paula.voices[i];
            EXPECT_EQ(v.current_pointer, ref[i].current_pointer) << trial;
            EXPECT_EQ(v.current_length, ref[i].current_length) << trial;
            EXPECT_EQ(v.position, ref[i].position) << trial;
        }
    }
}

}  // namespace
