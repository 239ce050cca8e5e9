// Running effects, seen through the registers: what each command family writes to
// AUDxPER and AUDxVOL tick by tick, and what the funk and the loop smoothing do to
// the sample bytes.
#include "register_log.h"

#include <ostream>
#include <string>

using namespace modfix;

namespace {

struct CellSpec {
    int row, channel, sample, period, command, parameter;
};

struct TickCase {
    const char* name;
    std::vector<CellSpec> cells;
    uint8_t finetune;         // of sample 1
    uint8_t volume;           // of sample 1
    int from_tick;            // first tick compared
    uint32_t address;         // register watched
    std::vector<int> expect;  // last value written on each tick, -1 for none
};

// Speed is set on channel 3 of row 0 so that channel 0 carries the effect alone.
const TickCase tick_cases[] = {
    // arpeggio: tick 0 is the note start, then the period, +x, +y semitones
    {"arpeggio_037",
     {{0, 0, 1, 428, 0x0, 0x37}, {0, 3, 0, 0, 0xF, 6}},
     0,
     64,
     0,
     paula_aud_per(0),
     {428, 360, 285, 428, 360, 285}},
    {"arpeggio_010_row_end", {{0, 0, 1, 113, 0x0, 0x10}, {0, 3, 0, 0, 0xF, 2}}, 0, 64, 0, paula_aud_per(0), {113, 0}},
    {"arpeggio_0F0_next_row",
     {{0, 0, 1, 113, 0x0, 0xF0}, {0, 3, 0, 0, 0xF, 2}},
     0,
     64,
     0,
     paula_aud_per(0),
     {113, 401}},
    // finetune -1 (row 15): B-3 is 114; index 35 + 15 runs past the table and gives its final 0
    {"arpeggio_row15_past_table",
     {{0, 0, 1, 113, 0x0, 0xF0}, {0, 3, 0, 0, 0xF, 2}},
     15,
     64,
     0,
     paula_aud_per(0),
     {114, 0}},
    // portamentos and their clamps
    {"porta_up_clamp_113", {{0, 0, 1, 120, 0x1, 0x0A}, {0, 3, 0, 0, 0xF, 2}}, 0, 64, 0, paula_aud_per(0), {120, 113}},
    {"porta_down_clamp_856", {{0, 0, 1, 856, 0x2, 0x0A}, {0, 3, 0, 0, 0xF, 2}}, 1, 64, 0, paula_aud_per(0), {850, 856}},
    {"porta_up_wraps_16_bits",
     {{0, 0, 1, 100, 0x1, 0x05}, {0, 3, 0, 0, 0xF, 2}},
     0,
     64,
     0,
     paula_aud_per(0),
     {0, 4091}},
    // E11 slides by 1 once; 1FF on the next row slides by 255 (the mask is back to 0xFF)
    {"fine_slide_mask",
     {{0, 0, 1, 428, 0xE, 0x11}, {1, 0, 0, 0, 0x1, 0xFF}, {0, 3, 0, 0, 0xF, 2}},
     0,
     64,
     0,
     paula_aud_per(0),
     {427, -1, 427, 172}},
    // tone portamento: after the target no more period writes
    {"tone_porta_428_to_214",
     {{0, 0, 1, 428, 0, 0}, {1, 0, 0, 214, 0x3, 0x20}, {0, 3, 0, 0, 0xF, 9}},
     0,
     64,
     9,
     paula_aud_per(0),
     {428, 396, 364, 332, 300, 268, 236, 214, -1}},
    {"tone_porta_glissando",
     {{0, 0, 1, 428, 0xE, 0x31}, {1, 0, 0, 214, 0x3, 0x1C}, {0, 3, 0, 0, 0xF, 2}},
     0,
     64,
     2,
     paula_aud_per(0),
     {428, 381}},
    // finetune -1: the target is entry 12 (431), one before the first entry not above 428
    {"tone_porta_aim_finetune_15",
     {{0, 0, 1, 856, 0, 0}, {1, 0, 0, 428, 0x3, 0xFF}, {0, 3, 0, 0, 0xF, 3}},
     15,
     64,
     3,
     paula_aud_per(0),
     {862, 607, 431}},
    {"tone_porta_to_own_period",
     {{0, 0, 1, 428, 0, 0}, {1, 0, 0, 428, 0x3, 0x10}, {0, 3, 0, 0, 0xF, 3}},
     0,
     64,
     3,
     paula_aud_per(0),
     {428, -1, -1}},
    // 5xy and 6xy go on with the remembered speed / vibrato command and slide the volume
    {"tone_porta_volume_slide_5",
     {{0, 0, 1, 428, 0, 0}, {1, 0, 0, 214, 0x3, 0x10}, {2, 0, 0, 0, 0x5, 0x01}, {0, 3, 0, 0, 0xF, 3}},
     0,
     64,
     6,
     paula_aud_per(0),
     {396, 380, 364}},
    {"tone_porta_volume_slide_5_volume",
     {{0, 0, 1, 428, 0, 0}, {1, 0, 0, 214, 0x3, 0x10}, {2, 0, 0, 0, 0x5, 0x01}, {0, 3, 0, 0, 0xF, 3}},
     0,
     64,
     6,
     paula_aud_vol(0),
     {64, 63, 62}},
    {"vibrato_volume_slide_6",
     {{0, 0, 1, 428, 0x4, 0x48}, {1, 0, 0, 0, 0x6, 0x01}, {0, 3, 0, 0, 0xF, 3}},
     0,
     64,
     0,
     paula_aud_per(0),
     {428, 428, 434, 428, 439, 442}},
    // vibrato and tremolo from position 0 (speed 4, depth 8, sine)
    {"vibrato_48",
     {{0, 0, 1, 428, 0x4, 0x48}, {0, 3, 0, 0, 0xF, 12}},
     0,
     64,
     0,
     paula_aud_per(0),
     {428, 428, 434, 439, 442, 443, 442, 439, 434, 428, 422, 417}},
    {"tremolo_48",
     {{0, 0, 1, 428, 0x7, 0x48}, {0, 3, 0, 0, 0xF, 12}},
     0,
     32,
     0,
     paula_aud_vol(0),
     {32, 32, 44, 54, 61, 63, 61, 54, 44, 32, 20, 10}},
    // ramp tremolo judges its half by the vibrato position, which stays 0 here
    {"tremolo_ramp_uses_vibrato_position",
     {{0, 0, 1, 428, 0xE, 0x71}, {1, 0, 0, 0, 0x7, 0x88}, {0, 3, 0, 0, 0xF, 7}},
     0,
     32,
     7,
     paula_aud_vol(0),
     {32, 32, 40, 48, 56, 32, 24}},
    // volume slides
    {"volume_slide_A0F", {{0, 0, 1, 428, 0xA, 0x0F}, {0, 3, 0, 0, 0xF, 2}}, 0, 10, 0, paula_aud_vol(0), {10, 0}},
    {"volume_slide_AF0", {{0, 0, 1, 428, 0xA, 0xF0}, {0, 3, 0, 0, 0xF, 2}}, 0, 60, 0, paula_aud_vol(0), {60, 64}},
    {"volume_slide_A55", {{0, 0, 1, 428, 0xA, 0x55}, {0, 3, 0, 0, 0xF, 3}}, 0, 10, 0, paula_aud_vol(0), {10, 15, 20}},
    // note cut
    {"note_cut_EC0", {{0, 0, 1, 428, 0xE, 0xC0}, {0, 3, 0, 0, 0xF, 2}}, 0, 64, 0, paula_aud_vol(0), {0, 0}},
    {"note_cut_EC2", {{0, 0, 1, 428, 0xE, 0xC2}, {0, 3, 0, 0, 0xF, 4}}, 0, 64, 0, paula_aud_vol(0), {64, 64, 0, 0}},
};

void PrintTo(const TickCase& c, std::ostream* os) { *os << c.name; }

class TickEffects : public Fixture, public ::testing::WithParamInterface<TickCase> {};

TEST_P(TickEffects, WritesPerTick) {
    const TickCase& c = GetParam();
    Module m;
    m.samples[0].data = ramp(2000);
    m.samples[0].finetune = c.finetune;
    m.samples[0].volume = c.volume;
    for (const CellSpec& s : c.cells) m.cell(0, s.row, s.channel, s.sample, s.period, s.command, s.parameter);
    ASSERT_TRUE(load(m));
    const auto t = ticks(c.from_tick + (int)c.expect.size());
    const std::vector<int> all = lasts(t, c.address);
    EXPECT_EQ(std::vector<int>(all.begin() + c.from_tick, all.end()), c.expect);
}

INSTANTIATE_TEST_SUITE_P(Families, TickEffects, ::testing::ValuesIn(tick_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct EffectsTest : Fixture {};

TEST_F(EffectsTest, SlidesChangeChannelModulationsOnlyTheVoice) {
    // glissando rounds what the voice hears; tremolo leaves the channel's volume alone
    Module m;
    m.samples[0].data = ramp(2000);
    m.samples[0].volume = 32;
    m.cell(0, 0, 0, 1, 428, 0xE, 0x31).cell(0, 1, 0, 0, 214, 0x3, 0x1C).cell(0, 0, 3, 0, 0, 0xF, 2);
    m.cell(0, 0, 1, 1, 428, 0x7, 0x48);
    ASSERT_TRUE(load(m));
    ticks(2);
    EXPECT_EQ(player.song_handle->channels[1].volume, 32);
    const auto t = ticks(2);
    EXPECT_EQ(last(t[1], paula_aud_per(0)), 381);
    EXPECT_EQ(player.song_handle->channels[0].period, 400);
}

// Which loop byte each tick inverted (-1 when none).
std::vector<int> funk_inversions(uint8_t parameter, int n) {
    Module m;
    m.samples[0].data = std::vector<int8_t>(8, 0);
    m.samples[0].loop_start_words = 0;
    m.samples[0].loop_length_words = 4;
    m.cell(0, 0, 0, 1, 428, 0xE, parameter).cell(0, 0, 3, 0, 0, 0xF, 31);
    EXPECT_TRUE(load(m));
    std::vector<int8_t> before(player.sample_area, player.sample_area + 8);
    std::vector<int> out;
    for (int i = 0; i < n; ++i) {
        tick();
        int changed = -1;
        for (int b = 0; b < 8; ++b)
            if (player.sample_area[b] != before[b]) changed = changed == -1 ? b : 100;
        out.push_back(changed);
        before.assign(player.sample_area, player.sample_area + 8);
    }
    return out;
}

TEST_F(EffectsTest, FunkInvertsLoopBytesAtItsSpeed) {
    // EFF: every call inverts the next byte, starting after the loop start and wrapping to it
    EXPECT_EQ(funk_inversions(0xFF, 11), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3}));
    EXPECT_EQ((uint8_t)player.sample_area[1], 0x00);  // inverted twice
    EXPECT_EQ((uint8_t)player.sample_area[4], 0xFF);
    // EF1: step 5, so the 26th call is the first to reach 128
    std::vector<int> expect(31, -1);
    expect[25] = 1;
    EXPECT_EQ(funk_inversions(0xF1, 31), expect);
}

TEST_F(EffectsTest, FunkAndSmoothingLeaveTheSilentBlockSilent) {
    // an empty sample plays the shared silent block: neither EFx nor E8x may write to it
    // (its declared loop of 100 words would also run past the two bytes)
    Module m;
    m.samples[0].loop_length_words = 100;
    m.cell(0, 0, 0, 1, 428, 0xE, 0xFF).cell(0, 1, 0, 1, 428, 0xE, 0x81);
    ASSERT_TRUE(load(m));
    ticks(12);
    EXPECT_EQ(player.song_handle->channels[0].loop_start, paula.silent_block);
    EXPECT_EQ(paula.silent_block[0], 0);
    EXPECT_EQ(paula.silent_block[1], 0);
    EXPECT_LE(player.song_handle->channels[0].loop_length, 1);
}

}  // namespace
