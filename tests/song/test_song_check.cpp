// song_check, the verdict on a tracker's module as the show's song, from bytes: the
// loader's refusals in its words, and the warnings about what plays badly in the show,
// each naming where (positions and rows from 0, channels 1 to 4).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/module_builder.h"
#include "common/testmods.h"
#include "song_check.h"
#include "tools/common/tool_io.h"

namespace {

// What the show needs of a song, so that only the warning a case is about remains.
modfix::Module with_syncs() {
    modfix::Module m;
    m.samples[0].data.assign(64, 0);
    m.cell(0, 0, 0, 1, 428, 0xE, 0x81);
    m.cell(0, 1, 0, 0, 0, 0xE, 0x82);
    return m;
}

std::vector<std::string> warnings_of(const modfix::Module& m) {
    const std::vector<uint8_t> image = m.image();
    SongCheck check;
    EXPECT_TRUE(song_check(image.data(), image.size(), &check)) << check.refusal;
    return check.warnings;
}

const char* const held = ": this player holds a note at volume 0 where it stopped while trackers let it run on, so "
                         "it comes back from another place in its sample";

TEST(SongCheck, RefusesWhatTheLoaderRefusesInItsWords) {
    modfix::Module zero_length = with_syncs(), order_100 = with_syncs(), foreign = with_syncs();
    zero_length.song_length = 0;
    order_100.orders.assign(128, 0);
    order_100.orders[127] = 100;
    foreign.tag[0] = 'X';
    const std::vector<uint8_t> whole = with_syncs().image();
    const struct {
        const char* what;
        std::vector<uint8_t> image;
        const char* refusal;
    } cases[] = {
        {"nothing", {}, "0 bytes, shorter than a module's 2108"},
        {"a cut header", std::vector<uint8_t>(whole.begin(), whole.begin() + 2107), "2107 bytes, shorter"},
        {"a foreign signature", foreign.image(), "no four-channel signature"},
        {"song length 0", zero_length.image(), "song length 0, not 1 to 129"},
        {"an order entry above 99", order_100.image(), "order entry 127 names pattern 100, above 99"},
    };
    for (const auto& c : cases) {
        SongCheck check;
        EXPECT_FALSE(song_check(c.image.data(), c.image.size(), &check)) << c.what;
        EXPECT_NE(check.refusal.find(c.refusal), std::string::npos) << c.what << ": " << check.refusal;
        EXPECT_EQ(check.refusal.find('\n'), std::string::npos) << c.what;
        EXPECT_TRUE(check.warnings.empty()) << c.what;
    }
}

// A note silenced while it sounds and raised again without a new note: the player holds
// it at volume 0 (trackers do not), which the show's own song is written for.
TEST(SongCheck, WarnsWhereTheShowPlaysAModuleOtherwise) {
    modfix::Module no_syncs;
    no_syncs.samples[0].data.assign(64, 5);
    no_syncs.cell(0, 0, 0, 1, 428);

    modfix::Module raised = with_syncs();  // C00 with the note, C40 four rows on, channel 3
    raised.samples[1].data.assign(8000, 9);
    raised.cell(0, 0, 2, 2, 428, 0xC, 0x00);
    raised.cell(0, 4, 2, 0, 0, 0xC, 0x40);

    modfix::Module slid = with_syncs();  // a looping sample slid down to 0 (A0F), raised by C20
    slid.samples[2].data.assign(400, 9);
    slid.samples[2].loop_start_words = 0;
    slid.samples[2].loop_length_words = 200;
    slid.cell(0, 2, 1, 3, 428);
    slid.cell(0, 3, 1, 0, 0, 0xA, 0x0F);
    slid.cell(0, 6, 1, 0, 0, 0xA, 0x0F);
    slid.cell(1, 10, 1, 0, 0, 0xC, 0x20);
    slid.in_order(2);

    modfix::Module quiet = with_syncs();  // the sample's own volume is 0; each C30 brings a note back
    quiet.samples[1].data.assign(8000, 9);
    quiet.samples[1].volume = 0;
    for (int row : {8, 24}) quiet.cell(0, row, 3, 2, 428).cell(0, row + 2, 3, 0, 0, 0xC, 0x30);

    modfix::Module renewed = with_syncs();  // a new note comes before the volume: the same everywhere
    renewed.samples[1].data.assign(8000, 9);
    renewed.cell(0, 0, 2, 2, 428, 0xC, 0x00);
    renewed.cell(0, 4, 2, 2, 428, 0xC, 0x40);

    modfix::Module ended = with_syncs();  // a one-shot long over before it is silenced
    ended.samples[1].data.assign(200, 9);
    ended.cell(0, 0, 2, 2, 428);
    ended.cell(0, 20, 2, 0, 0, 0xC, 0x00);
    ended.cell(0, 24, 2, 0, 0, 0xC, 0x40);

    const struct {
        const char* what;
        modfix::Module module;
        std::vector<std::string> warnings;
    } cases[] = {
        {"no sync commands",
         no_syncs,
         {"no E81 plays: the logo never pulses", "no E82 plays: the scroller never flashes"}},
        {"C00 on the note, C40 later",
         raised,
         {std::string("position 0 row 4 channel 3 raises a note silenced at position 0 row 0") + held}},
        {"a slide to 0 on a loop, C20 in the next pattern",
         slid,
         {std::string("position 1 row 10 channel 2 raises a note silenced at position 0 row 3") + held}},
        {"a sample of volume 0, twice",
         quiet,
         {std::string("position 0 row 10 channel 4 raises a note silenced at position 0 row 8") + held +
          " (2 times on this channel)"}},
        {"a new note before the volume", renewed, {}},
        {"a one-shot that has ended", ended, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(warnings_of(c.module), c.warnings) << c.what;
}

TEST(SongCheck, ARealModuleThatFadesANoteIn) {
    if (!testmods::have("tecnoballz.mod")) GTEST_SKIP() << "no test modules";
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(read_file((testmods::dir() / "tecnoballz.mod").string(), size_t(4) << 20, &image, &error)) << error;
    SongCheck check;
    ASSERT_TRUE(song_check(image.data(), image.size(), &check)) << check.refusal;
    // A-1 with C00 at row 0, then C10, C18, C20 ... on channel 4
    const std::vector<std::string> want = {"no E81 plays: the logo never pulses",
                                           "no E82 plays: the scroller never flashes",
                                           std::string("position 2 row 3 channel 4 raises a note silenced at position "
                                                       "2 row 0") +
                                               held};
    EXPECT_EQ(check.warnings, want);
}

}  // namespace
