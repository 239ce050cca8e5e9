// songc on small sources: the bytes of the module it writes, and the line of every error.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "player/player.h"
#include "songc.h"

namespace {

// Module words are big-endian, so the high byte comes first: bytes 0x01 0xAC read as 0x01AC, 428.
// Nothing checks the bounds; the caller must know that the byte after at exists.
uint16_t word_at(const std::vector<uint8_t>& m, size_t at) { return (uint16_t)(m[at] << 8 | m[at + 1]); }

// The numbers on the right are source lines. Row 1 has no row number and so follows on from row 0.
// Sample 31 is defined after the pattern that uses it, so a sample reference must not be judged
// before the whole source is read. Moving or resizing a sample, pattern or order here changes the
// offsets and bytes expected in FixtureBytes.
const char* fixture = "title \"fixture\"\n"                                         // 1
                      "sample 01 \"click\" length=8\n"                              // 2
                      "  noise\n"                                                   // 3
                      "end\n"                                                       // 4
                      "sample 03 \"tone\" length=200 volume=40 finetune=-2 loop\n"  // 5
                      "  sine cycles=5\n"                                           // 6
                      "end\n"                                                       // 7
                      "sample 04 \"two part\" length=300 loop=100\n"                // 8
                      "  saw cycles=4 decay=0.01\n"                                 // 9
                      "  sine cycles=4\n"                                           // 10
                      "  lowpass 2000\n"                                            // 11
                      "end\n"                                                       // 12
                      "pattern 01\n"                                                // 13
                      "00  C-2 01 C40 | --- .. ... | --- .. ... | --- .. ...\n"     // 14
                      "    --- .. ... | C#1 01 E81 | --- .. ... | --- .. ...\n"     // 15: row 1
                      "05  --- .. ... | --- .. ... | B-3 31 3F0 | A-1 04 ...\n"     // 16
                      "end\n"                                                       // 17
                      "sample 31 \"late\" length=4\n"                               // 18
                      "  square freq=1000\n"                                        // 19
                      "end\n"                                                       // 20
                      "pattern 02 from 01\n"                                        // 21
                      "05  = | C-3 01 F06 | = | --- .. ...\n"                       // 22
                      "end\n"                                                       // 23
                      "order 01 02\n"                                               // 24
                      "order 01\n";                                                 // 25

TEST(Songc, FixtureBytes) {
    std::vector<uint8_t> m;
    std::string error;
    ASSERT_TRUE(songc_compile(fixture, "fixture.song", &m, &error)) << error;
    // Reading the title as a C string also requires a zero byte straight after its seven letters.
    EXPECT_EQ(std::string((const char*)&m[0]), "fixture");
    // headers: sample 1 one-shot, 2 empty, 3 looping whole, 4 looping after an attack
    const size_t h1 = 20, h2 = 50, h3 = 80, h4 = 110, h31 = 20 + 30 * 30;
    // Sample headers start at byte 20 and take 30 bytes each. Within one, the name is at 0, the
    // length at 22, the finetune at 24, the volume at 25, the loop start at 26 and the loop length
    // at 28. Sample 31 is therefore at 20 + 30 * 30 = 920.
    EXPECT_EQ(std::string((const char*)&m[h1]), "click");
    // Lengths and loop points are stored in words of two bytes, so the 8 bytes of the source
    // become 4.
    EXPECT_EQ(word_at(m, h1 + 22), 4);
    // The source gives this sample no volume, so it gets the full 64.
    EXPECT_EQ(m[h1 + 25], 64);
    EXPECT_EQ(word_at(m, h1 + 26), 0);
    // A loop length of one word at start 0 is how the format marks a sample that does not loop. An
    // undefined sample such as number 2 carries it as well, with a length of 0.
    EXPECT_EQ(word_at(m, h1 + 28), 1);
    EXPECT_EQ(word_at(m, h2 + 22), 0);
    EXPECT_EQ(word_at(m, h2 + 28), 1);
    EXPECT_EQ(word_at(m, h3 + 22), 100);
    // Finetune is a signed four-bit number: -2 is stored as 16 - 2 = 14, or 0x0E.
    EXPECT_EQ(m[h3 + 24], 0x0E);
    EXPECT_EQ(m[h3 + 25], 40);
    EXPECT_EQ(word_at(m, h3 + 26), 0);
    EXPECT_EQ(word_at(m, h3 + 28), 100);
    // In the source, loop=100 is the byte where the loop starts, and the loop runs on to the end.
    // Of 300 bytes, 100 are the attack (50 words) and 200 the loop (100 words).
    EXPECT_EQ(word_at(m, h4 + 22), 150);
    EXPECT_EQ(word_at(m, h4 + 26), 50);
    EXPECT_EQ(word_at(m, h4 + 28), 100);
    EXPECT_EQ(word_at(m, h31 + 22), 2);
    // song length, order list, signature
    EXPECT_EQ(m[950], 3);
    // The second order statement appends to the first, giving 1, 2, 1 and a length of 3. Entries
    // past that length are zero.
    EXPECT_EQ(m[952], 1);
    EXPECT_EQ(m[953], 2);
    EXPECT_EQ(m[954], 1);
    EXPECT_EQ(m[955], 0);
    EXPECT_EQ(std::string((const char*)&m[1080], 4), "M.K.");
    // patterns 0 (empty), 1 and 2 are written
    auto cell = [&](int p, int row, int ch) { return &m[1084 + p * 1024 + row * 16 + ch * 4]; };
    const uint8_t empty[4] = {0, 0, 0, 0};
    // The source never defines pattern 0, but patterns are found by their number, so it must still
    // take up its 1024 bytes ahead of 1 and 2.
    EXPECT_EQ(0, memcmp(cell(0, 0, 0), empty, 4));
    // A cell splits its sample number: the high four bits sit at the top of byte 0 and the low
    // four at the top of byte 2. The period takes the other 12 bits of bytes 0 and 1 (428 =
    // 0x1AC), and the command shares byte 2 with the low sample bits.
    const uint8_t c0[4] = {0x01, 0xAC, 0x1C, 0x40};  // C-2 = 428, sample 1, C40
    EXPECT_EQ(0, memcmp(cell(1, 0, 0), c0, 4));
    const uint8_t c1[4] = {0x03, 0x28, 0x1E, 0x81};  // C#1 = 808, sample 1, E81
    EXPECT_EQ(0, memcmp(cell(1, 1, 1), c1, 4));
    const uint8_t c2[4] = {0x10, 0x71, 0xF3, 0xF0};  // B-3 = 113, sample 31 (bit 4 in b0), 3F0
    EXPECT_EQ(0, memcmp(cell(1, 5, 2), c2, 4));
    // the copy keeps cells written '=', replaces the others
    EXPECT_EQ(0, memcmp(cell(2, 5, 2), c2, 4));
    const uint8_t c3[4] = {0x00, 0xD6, 0x1F, 0x06};  // C-3 = 214, sample 1, F06
    EXPECT_EQ(0, memcmp(cell(2, 5, 1), c3, 4));
    // Pattern 01 has A-1 with sample 4 here. An explicit empty cell in the copy erases it, where
    // '=' would have kept it.
    EXPECT_EQ(0, memcmp(cell(2, 5, 3), empty, 4));
    // Row 1 is not mentioned in pattern 02, so the whole row comes over from pattern 01.
    EXPECT_EQ(0, memcmp(cell(2, 1, 1), c1, 4));
    // sample data follows the three patterns, in sample order
    const size_t data = 1084 + 3 * 1024;
    // Only defined samples add data, and they need no padding between them: 8 + 200 + 300 + 4 =
    // 512 bytes.
    ASSERT_EQ(m.size(), data + 8 + 200 + 300 + 4);
    EXPECT_EQ(m[data], 0);  // a one-shot starts with a silent word
    EXPECT_EQ(m[data + 1], 0);
}

// A loop made of whole cycles joins without a step: the jump from the last byte to
// the loop start is no bigger than the steepest step inside the loop.
TEST(Songc, LoopsAreSeamless) {
    SongcSong* song = new SongcSong();
    std::string error;
    ASSERT_TRUE(songc_parse(fixture, "fixture.song", song, &error)) << error;
    // Indexes count from 0, so these are samples 3 and 4: one loops as a whole, the other after an
    // attack of 100 bytes.
    for (int i : {2, 3}) {
        const SongcSample& s = song->samples[i];
        ASSERT_GT(s.loop_length, 0u);
        // In the parsed song loop_start counts bytes, not the words of the module header, so it
        // indexes the data directly. The loop ends where the data ends.
        const size_t a = s.loop_start, e = s.data.size();
        int steepest = 0;
        for (size_t k = a + 1; k < e; ++k) steepest = std::max(steepest, std::abs(s.data[k] - s.data[k - 1]));
        // One unit of slack is allowed: with a steepest step of 20, a join of 21 passes and 22
        // fails.
        EXPECT_LE(std::abs(s.data[a] - s.data[e - 1]), steepest + 1) << "sample " << i + 1;
        // A flat loop would pass the join check trivially, so the loop must also contain some
        // movement.
        EXPECT_GT(steepest, 0);
    }
    delete song;
}

// An empty note gives 0 and text that is no note gives -1, so a caller can tell them apart. The
// refused cases cover octaves outside 1 to 3, a letter or sharp that does not exist, lower case
// and a missing octave.
TEST(Songc, NotesMapToFinetuneZeroPeriods) {
    const struct {
        const char* note;
        int period;
    } cases[] = {
        {"C-1", 856}, {"C#1", 808}, {"B-1", 453}, {"C-2", 428}, {"A-2", 254}, {"G#3", 135}, {"B-3", 113},
        {"---", 0},   {"C-4", -1},  {"C-0", -1},  {"H-2", -1},  {"E#2", -1},  {"c-2", -1},  {"C-", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(songc_note_period(c.note), c.period) << c.note;
}

TEST(Songc, ErrorsNameFileAndLine) {
    const std::string head = "sample 01 \"s\" length=4\n  sine freq=100\nend\n";  // lines 1-3
    const std::string row = "00  C-2 01 ... | --- .. ... | --- .. ... | --- .. ...\n";
    std::string rows65;
    for (int r = 0; r < 65; ++r) rows65 += "    --- .. ... | --- .. ... | --- .. ... | --- .. ...\n";
    std::string many_layers;
    for (int l = 0; l < 65; ++l) many_layers += "  saw freq=9\n";
    const struct {
        std::string body;
        int line;
        const char* says;
    } cases[] = {
        {"pattern 00\n00  H-2 01 ... | --- .. ... | --- .. ... | --- .. ...\nend\norder 00\n", 5, "unknown note 'H-2'"},
        {"pattern 00\n00  C-4 01 ... | --- .. ... | --- .. ... | --- .. ...\nend\norder 00\n", 5, "unknown note 'C-4'"},
        {"pattern 00\n00  C-2 32 ... | --- .. ... | --- .. ... | --- .. ...\nend\norder 00\n", 5, "out of range"},
        {"pattern 00\n00  C-2 01 G12 | --- .. ... | --- .. ... | --- .. ...\nend\norder 00\n", 5, "bad command 'G12'"},
        {"pattern 00\n00  C-2 01 C4 | --- .. ... | --- .. ... | --- .. ...\nend\norder 00\n", 5, "bad command"},
        {"pattern 00\n" + rows65 + "end\norder 00\n", 4 + 65, "pattern longer than 64 rows"},
        {"pattern 00\n64  C-2 01 ... | --- .. ... | --- .. ... | --- .. ...\nend\norder 00\n", 5,
         "pattern longer than 64 rows"},
        {"pattern 00\n" + row + "end\norder 00 100\n", 7, "order entry 100 above 99"},
        {"pattern 00\n" + row + "end\norder 00 01\n", 7, "undefined pattern 1"},
        {"pattern 00\n00  C-2 02 ... | --- .. ... | --- .. ... | --- .. ...\nend\norder 00\n", 5,
         "sample 2 is not defined"},
        {"pattern 00\n00  C-2 01 ... | --- .. ... | --- .. ...\nend\norder 00\n", 5, "four cells"},
        {"pattern 00\n05  " + row.substr(4) + "03  " + row.substr(4) + "end\norder 00\n", 6, "not after row"},
        {"pattern 00\n" + row, 4, "without 'end'"},
        {"pattern 100\nend\n", 4, "out of range 0 to 99"},
        {"tempo 125\n", 4, "unknown statement 'tempo'"},
        {"pattern 00\n" + row + "end\n", 6, "no order list"},
        {"sample 02 length=3\n  sine freq=10\nend\n", 4, "even byte count"},
        {"sample 02 length=100 loop\n  sine freq=10\nend\n", 5, "cycles="},
        {"sample 02 length=100 loop\n  sine cycles=2.5\nend\n", 5, "whole"},
        {"sample 02 length=100\n  sine freq=10 wobble=3\nend\n", 5, "unknown layer setting 'wobble'"},
        {"sample 02 length=100 volume=65\n  sine freq=10\nend\n", 4, "volume"},
        // channels are 1 to 4 in every message, as trackers and modrender --info count them
        {"sample 02 length=190 loop\n  sine cycles=3\nend\npattern 00\n"
         "00  C-2 02 E81 | --- .. ... | --- .. ... | --- .. ...\nend\norder 00\n",
         8, "E8x on channel 1 would smooth looping sample 2"},
        {"sample 02 length=190 loop\n  sine cycles=3\nend\npattern 00\n"
         "00  --- .. ... | --- .. ... | --- .. ... | C-2 02 E82\nend\norder 00\n",
         8, "E8x on channel 4 would smooth looping sample 2"},
        {"title \"a title that is far too long\"\n", 4, "longer than 20"},
        {"sample 02 length=65534\n" + many_layers + "end\n", 4, "synthesis steps"},  // would take minutes
    };
    for (const auto& c : cases) {
        std::string error;
        std::vector<uint8_t> m;
        EXPECT_FALSE(songc_compile(head + c.body, "bad.song", &m, &error)) << c.says;
        const std::string where = "bad.song:" + std::to_string(c.line) + ": ";
        // Searching backwards from position 0 can match only at the start, so this demands that
        // the message begins with the file and line.
        EXPECT_EQ(error.rfind(where, 0), 0u) << error << " (expected " << where << ")";
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

// Found by fuzzing: recipe numbers far outside any useful range still give a module
// the player loads, with the sample at its declared length, starting on the silent
// word, and no out-of-range conversion on the way (the sanitizer build checks that).
TEST(Songc, AbsurdRecipeNumbers) {
    // These values are finite as doubles but lie far outside the range of an int, or, for the tiny
    // frequency, vanish when narrowed to a float.
    const char* recipes[] = {
        "  sine freq=440\n  fadeout 1e300\n",
        "  sine freq=440\n  fadein 1e120\n",
        "  sine freq=440\n  fadeout -1e300\n",
        "  saw freq=1e-300\n",
        "  square freq=1e300\n",
    };
    for (const char* recipe : recipes) {
        // The recipe is added to any failure in this pass, since the checks below do not say which
        // one was compiled.
        SCOPED_TRACE(recipe);
        const std::string text =
            std::string("title \"x\"\nsample 01 length=200\n") + recipe +
            "end\npattern 00\n00  C-2 01 ... | --- .. ... | --- .. ... | --- .. ...\nend\norder 00\n";
        std::string error;
        std::vector<uint8_t> m;
        ASSERT_TRUE(songc_compile(text, "absurd.song", &m, &error)) << error;
        // With only pattern 0 and one sample the size is exact: the header's 1084 bytes, one
        // pattern of 1024 and the declared 200, so a recipe cannot stretch or shorten its sample.
        ASSERT_EQ(m.size(), 1084u + 1024u + 200u);
        EXPECT_EQ(word_at(m, 20 + 22), 100);  // sample 1's length in words
        EXPECT_EQ(m[1084 + 1024], 0);
        EXPECT_EQ(m[1084 + 1024 + 1], 0);
        EXPECT_TRUE(player_load(m.data(), static_cast<uint32_t>(m.size())));
    }
    player_unload();
}

}  // namespace
