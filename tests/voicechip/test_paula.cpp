// The voice register file: register map, DMACON, double buffering, steps, snapshot.
#include <gtest/gtest.h>

#include "voicechip/paula_internal.h"

namespace {

// Checks the four voices' registers by the state that writes leave behind, without mixing a frame.
// Register writes and paula_set_pointer change a voice's latched values; a DMACON write with bit
// 15 set copies them into the current block and restarts it, and paula_voice_scope reports the
// result. The tests share the one global paula, so the fixture resets it before each test. Some
// tests set position by hand to stand for a voice that has already played.
struct PaulaFixture : ::testing::Test {
    void SetUp() override { paula_reset(); }
};

TEST_F(PaulaFixture, ResetState) {
    for (const PaulaVoice& v : paula.voices) {
        EXPECT_EQ(v.dma_on, 0);
        EXPECT_EQ(v.latched_pointer, paula.silent_block);
        EXPECT_EQ(v.latched_length, 1);
        EXPECT_EQ(v.period, 428);
        EXPECT_EQ(v.volume, 0);
        EXPECT_EQ(v.current_pointer, nullptr);
        EXPECT_EQ(v.current_length, 0u);
        EXPECT_EQ(v.position, 0u);
        EXPECT_EQ(v.step, 12315u);
    }
    // Starts all four voices with their volumes still 0: a snapshot calls a voice active only when
    // it is both switched on and audible.
    paula_write(paula_dmacon, 0x800F);
    for (uint32_t i = 0; i < 4; ++i) {
        VoiceScope s;
        ASSERT_TRUE(paula_voice_scope(i, &s));
        EXPECT_FALSE(s.active);  // volume 0
        EXPECT_EQ(s.samples, paula.silent_block);
        EXPECT_EQ(s.length, 2u);
        EXPECT_EQ(paula.voices[i].dma_on, 1);
    }
}

TEST_F(PaulaFixture, RegisterMap) {
    struct Case {
        uint32_t address;
        uint16_t value;
        int voice;
        uint16_t latched_length, period, volume;
    };
    // Expected fields of the written voice after the write (others keep the reset values).
    const Case cases[] = {
        {0xDFF0A4, 300, 0, 300, 428, 0}, {0xDFF0B6, 214, 1, 1, 214, 0},
        {0xDFF0C8, 40, 2, 1, 428, 40},   {0xDFF0D8, 64, 3, 1, 428, 64},
        {0xDFF0D8, 65, 3, 1, 428, 64},   {0xDFF0A8, 0xFFFF, 0, 1, 428, 64},
        {0xDFF0D4, 0, 3, 0, 428, 0},     {0xDFF0A0, 77, 0, 1, 428, 0},  // pointers only through paula_set_pointer
        {0xDFF0A2, 77, 0, 1, 428, 0},    {0xDFF0AA, 77, 0, 1, 428, 0},
        {0xDFF0E8, 77, 0, 1, 428, 0},  // a fifth voice does not exist
        {0xDFF098, 77, 0, 1, 428, 0},
    };
    // Voices are 16 bytes apart, with length at offset 4, period at 6 and volume at 8: 0xDFF0B6 is
    // 0xDFF0A0 + 16 + 6, the period of voice 1. Volumes stop at 64, so 65 stores 64. An ignored
    // address is listed as voice 0 with its reset values, so the same checks prove that nothing
    // changed.
    for (const Case& c : cases) {
        paula_reset();
        paula_write(c.address, c.value);
        for (int i = 0; i < 4; ++i) {
            const PaulaVoice& v = paula.voices[i];
            const bool mine = i == c.voice;
            EXPECT_EQ(v.latched_length, mine ? c.latched_length : 1) << std::hex << c.address;
            EXPECT_EQ(v.period, mine ? c.period : 428) << std::hex << c.address;
            EXPECT_EQ(v.volume, mine ? c.volume : 0) << std::hex << c.address;
            EXPECT_EQ(v.dma_on, 0);
        }
    }
    static int8_t block[4];
    paula_set_pointer(0xDFF0C0, block);
    EXPECT_EQ(paula.voices[2].latched_pointer, block);
    paula_set_pointer(0xDFF0C0, nullptr);
    EXPECT_EQ(paula.voices[2].latched_pointer, paula.silent_block);
    // A length register, an address past the last voice, one below the first and an odd one: none
    // may pass for a pointer register.
    for (uint32_t address : {0xDFF0C4u, 0xDFF0E0u, 0xDFF090u, 0xDFF0A1u}) {
        paula_set_pointer(address, block);
        for (const PaulaVoice& v : paula.voices)
            EXPECT_EQ(v.latched_pointer, paula.silent_block) << std::hex << address;
    }
}

TEST_F(PaulaFixture, DmaconSetAndClear) {
    struct Case {
        uint16_t value;
        uint8_t want_on[4];
    };
    const Case cases[] = {
        {0x8000, {0, 0, 0, 0}}, {0x0200, {0, 0, 0, 0}}, {0x8209, {1, 0, 0, 1}},
        {0x800F, {1, 1, 1, 1}}, {0x8010, {0, 0, 0, 0}},
    };
    // Bit 15 chooses between switching on and off, and bits 0 to 3 pick the voices: 0x8209 starts
    // voices 0 and 3, and its bit 9 touches no voice. A voice that was not started keeps a null
    // current_pointer.
    for (const Case& c : cases) {
        paula_reset();
        paula_write(paula_dmacon, c.value);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(paula.voices[i].dma_on, c.want_on[i]) << std::hex << c.value << " voice " << i;
            EXPECT_EQ(paula.voices[i].current_pointer, c.want_on[i] ? paula.silent_block : nullptr);
        }
    }
    // A clear keeps block, position, period and volume; the snapshot reports them.
    static int8_t block[64];
    paula_reset();
    paula_set_pointer(paula_aud_lc(1), block);
    paula_write(paula_aud_len(1), 32);
    paula_write(paula_aud_vol(1), 30);
    paula_write(paula_dmacon, 0x8002);
    // Positions are 16.16 fixed point, so this is byte 5; the snapshot reports whole bytes.
    paula.voices[1].position = 5u << 16;
    paula_write(paula_dmacon, 0x0002);
    VoiceScope s;
    ASSERT_TRUE(paula_voice_scope(1, &s));
    EXPECT_FALSE(s.active);
    EXPECT_EQ(s.samples, block);
    EXPECT_EQ(s.length, 64u);
    EXPECT_EQ(s.position, 5u);
    EXPECT_EQ(s.period, 428);
    EXPECT_EQ(s.volume, 30);
    paula_write(paula_dmacon, 0x8002);
    ASSERT_TRUE(paula_voice_scope(1, &s));
    EXPECT_TRUE(s.active);
    EXPECT_EQ(s.position, 0u);  // a set restarts from the latched block's start
    EXPECT_FALSE(paula_voice_scope(4, &s));
    EXPECT_FALSE(paula_voice_scope(0, nullptr));
}

TEST_F(PaulaFixture, DoubleBufferedPointerAndLength) {
    static int8_t first[16], second[8];
    paula_set_pointer(paula_aud_lc(0), first);
    paula_write(paula_aud_len(0), 8);
    paula_write(paula_dmacon, 0x8001);
    paula.voices[0].position = 3u << 16;
    paula_set_pointer(paula_aud_lc(0), second);
    paula_write(paula_aud_len(0), 4);
    // Writes to a running voice wait in the latched values, so first stays current at byte 3 with
    // its 8 words, 16 bytes.
    EXPECT_EQ(paula.voices[0].current_pointer, first);
    EXPECT_EQ(paula.voices[0].current_length, 16u);
    EXPECT_EQ(paula.voices[0].position, 3u << 16);
    // A latched length of 0 makes a restart take a 2-byte block.
    paula_write(paula_aud_len(0), 0);
    paula_write(paula_dmacon, 0x8001);
    EXPECT_EQ(paula.voices[0].current_pointer, second);
    EXPECT_EQ(paula.voices[0].current_length, 2u);
    // The silent block stays two bytes whatever length comes with it.
    paula_set_pointer(paula_aud_lc(0), nullptr);
    paula_write(paula_aud_len(0), 50);
    paula_write(paula_dmacon, 0x8001);
    EXPECT_EQ(paula.voices[0].current_pointer, paula.silent_block);
    EXPECT_EQ(paula.voices[0].current_length, 2u);
}

TEST_F(PaulaFixture, StepFromPeriod) {
    struct Case {
        uint16_t period;
        uint32_t step;
    };
    // The step is 3546895 * 65536 / (period * 44100), in 16.16 bytes per output frame, cut down
    // rather than rounded: 856 gives 6157.7, stored as 6157. Periods below 113 share its step,
    // while the period field keeps the value as written.
    const Case cases[] = {
        {0, 80}, {1, 46645}, {50, 46645}, {112, 46645}, {113, 46645}, {428, 12315}, {856, 6157}, {65535, 80},
    };
    for (const Case& c : cases) {
        paula_write(paula_aud_per(3), c.period);
        EXPECT_EQ(paula.voices[3].step, c.step) << c.period;
        EXPECT_EQ(paula.voices[3].period, c.period);
        // Period 0 is left out because the clamp below would turn it into 113 and give 46645
        // instead of 80.
        if (c.period != 0) {
            const uint32_t p = c.period < 113 ? 113 : c.period;
            EXPECT_EQ(c.step, (uint32_t)(3546895ull * 65536 / (p * 44100ull)));
        }
    }
}

TEST_F(PaulaFixture, SilenceKeepsLatchedValues) {
    static int8_t block[8];
    paula_set_pointer(paula_aud_lc(2), block);
    paula_write(paula_aud_len(2), 4);
    paula_write(paula_aud_per(2), 300);
    paula_write(paula_aud_vol(2), 50);
    paula_write(paula_dmacon, 0x800F);
    // Stops and mutes the voices but is no reset: block, length and period stay latched for a
    // later start.
    paula_silence();
    EXPECT_EQ(paula.voices[2].dma_on, 0);
    EXPECT_EQ(paula.voices[2].volume, 0);
    EXPECT_EQ(paula.voices[2].latched_pointer, block);
    EXPECT_EQ(paula.voices[2].latched_length, 4);
    EXPECT_EQ(paula.voices[2].period, 300);
}

// Outside the test because the hook's lambda captures nothing and can reach only static data.
std::vector<uint32_t> hooked;
TEST_F(PaulaFixture, WriteHookSeesEveryWrite) {
    hooked.clear();
    // Folds address and value into one number: 0xDFF0A6 ^ 1 is 0xDFF0A7. A null pointer write
    // arrives with value 0, and even an address without a register is reported.
    paula_hooks.write = [](uint32_t address, uint16_t value, const int8_t*) { hooked.push_back(address ^ value); };
    paula_write(0xDFF0A6, 1);
    paula_set_pointer(0xDFF0A0, nullptr);
    paula_write(0x123, 2);
    paula_hooks.write = nullptr;
    EXPECT_EQ(hooked, (std::vector<uint32_t>{0xDFF0A7u, 0xDFF0A0u, 0x121u}));
}

}  // namespace
