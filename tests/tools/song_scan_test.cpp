// song_scan: the real player's pass through a module. Lengths follow the row-flow
// commands as the player plays them, and each E8x is reported where its cell is.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/module_builder.h"
#include "tools/common/song_scan.h"

namespace {

// Output frames of one tick at bpm: the CIA timer counts 709,379 per second and is
// loaded with 1,773,447 / bpm.
double tick_frames(int bpm) { return 44100.0 * (1773447 / bpm + 1) / 709379.0; }

SongScan scan_of(const modfix::Module& m, int passes = 1) {
    const std::vector<uint8_t> image = m.image();
    SongScan scan;
    std::string error;
    EXPECT_TRUE(song_scan(image.data(), static_cast<uint32_t>(image.size()), passes, 600, &scan, &error)) << error;
    return scan;
}

TEST(SongScan, LengthFollowsTheRowFlowCommands) {
    const struct {
        const char* what;
        void (*shape)(modfix::Module&);
        double ticks;  // at 125 BPM
    } cases[] = {
        {"one plain pattern at speed 6", [](modfix::Module&) {}, 64 * 6},
        {"speed 3 from row 0", [](modfix::Module& m) { m.cell(0, 0, 1, 0, 0, 0xF, 3); }, 64 * 3},
        {"a break at row 15", [](modfix::Module& m) { m.cell(0, 15, 2, 0, 0, 0xD, 0); }, 16 * 6},
        {"rows 0-3 looped twice more",
         [](modfix::Module& m) { m.cell(0, 0, 0, 0, 0, 0xE, 0x60).cell(0, 3, 0, 0, 0, 0xE, 0x62); }, (64 + 8) * 6},
        {"row 5 delayed by 3 rows", [](modfix::Module& m) { m.cell(0, 5, 3, 0, 0, 0xE, 0xE3); }, (64 + 3) * 6},
        {"a jump back from row 9 of the second position",
         [](modfix::Module& m) {
             m.song_length = 3;
             m.orders = {0, 1, 0};
             m.cell(1, 9, 0, 0, 0, 0xB, 0);
         },
         (64 + 10) * 6},
    };
    for (const auto& c : cases) {
        modfix::Module m;
        c.shape(m);
        const SongScan scan = scan_of(m);
        EXPECT_TRUE(scan.ended) << c.what;
        EXPECT_NEAR(double(scan.frames), c.ticks * tick_frames(125), 1.0) << c.what;
    }
    // a tempo change takes effect from the tick after its row's first
    modfix::Module m;
    m.cell(0, 32, 0, 0, 0, 0xF, 200);
    EXPECT_NEAR(double(scan_of(m).frames), (32 * 6 + 1) * tick_frames(125) + (32 * 6 - 1) * tick_frames(200), 1.0);
}

TEST(SongScan, SyncsAreReportedWhereTheyAreWithTheSampleTheyMeet) {
    modfix::Module m;
    m.samples[0].data = modfix::ramp(64);  // a one-shot
    m.samples[1].data = modfix::ramp(64);  // a loop over all of it
    m.samples[1].loop_length_words = 32;
    m.song_length = 2;
    m.orders = {0, 1};
    m.cell(0, 10, 2, 1, 428, 0xE, 0x85).cell(0, 10, 3, 2, 428, 0xE, 0x85);
    m.cell(1, 0, 1, 0, 0, 0xE, 0x81);   // channel 1 has no sample yet
    m.cell(1, 20, 3, 0, 0, 0xE, 0x8F);  // channel 3 still plays the loop
    const SongScan scan = scan_of(m);
    const struct {
        uint8_t value;
        uint16_t position;
        uint8_t row, channel, sample;
        bool loops;
    } expected[] = {{5, 0, 10, 2, 1, false}, {5, 0, 10, 3, 2, true}, {1, 1, 0, 1, 0, false}, {15, 1, 20, 3, 2, true}};
    ASSERT_EQ(scan.syncs.size(), std::size(expected));
    for (size_t i = 0; i < scan.syncs.size(); ++i) {
        const SongSync& s = scan.syncs[i];
        const auto& e = expected[i];
        EXPECT_EQ(s.value, e.value) << i;
        EXPECT_EQ(s.order_position, e.position) << i;
        EXPECT_EQ(s.row, e.row) << i;
        EXPECT_EQ(s.channel, e.channel) << i;
        EXPECT_EQ(s.sample, e.sample) << i;
        EXPECT_EQ(s.sample_loops, e.loops) << i;
        const int rows = e.position * 64 + e.row;
        EXPECT_NEAR(double(s.frame), rows * 6 * tick_frames(125), 1.0) << i;
    }
    // two passes meet every sync twice
    EXPECT_EQ(scan_of(m, 2).syncs.size(), 2 * std::size(expected));
}

TEST(SongScan, RefusesWhatThePlayerRefuses) {
    const std::vector<uint8_t> junk(3000, 'x');
    SongScan scan;
    std::string error;
    EXPECT_FALSE(song_scan(junk.data(), static_cast<uint32_t>(junk.size()), 1, 600, &scan, &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
