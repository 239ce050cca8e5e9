// songc --from-mod: a module written back as a song source compiles to the same bytes,
// for the real test modules, the show's own song and a made module that holds what
// trackers leave in a file (bytes after a title's end, order entries past the song,
// periods outside the note table, another signature, a sample named but never stored).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/module_builder.h"
#include "common/testmods.h"
#include "song_check.h"
#include "songc.h"
#include "tools/common/tool_io.h"

namespace {

// source -> module: the bytes the source compiles to; empty with a failure recorded otherwise.
std::vector<uint8_t> round_trip(const std::vector<uint8_t>& image, const std::string& name) {
    std::string source, error;
    EXPECT_TRUE(songc_from_module(image.data(), image.size(), name, &source, &error)) << name << ": " << error;
    std::vector<uint8_t> back;
    EXPECT_TRUE(songc_compile(source, name, &back, &error)) << name << ": " << error;
    return back;
}

}  // namespace

TEST(FromMod, RealModulesAndTheShowsSongRoundTrip) {
    std::vector<std::string> paths = {std::string(KDX_BINARY_DIR) + "/content/song.mod"};
    for (const char* m : {"The_Last_V8.mod", "android-commando_hiscore.mod", "area3-game.mod", "high-score.mod",
                          "hiscreen.mod", "tecnoballz.mod"})
        if (testmods::have(m)) paths.push_back((testmods::dir() / m).string());
    for (const std::string& path : paths) {
        std::vector<uint8_t> image;
        std::string error;
        ASSERT_TRUE(read_file(path, size_t(4) << 20, &image, &error)) << error;
        EXPECT_EQ(round_trip(image, path), image) << path;
    }
}

TEST(FromMod, WhatTrackersLeaveInAFileRoundTrips) {
    modfix::Module m;
    m.title = std::string("odd\0\xFF\"#\\x", 9);
    m.tag[1] = '!', m.tag[3] = '!';  // M!K!
    m.restart = 0;
    m.song_length = 2;
    m.orders = {1, 0, 0, 3, 0, 2};  // entries past the song's length
    m.samples[0].data = {1, -2, 3, -4};
    m.samples[0].finetune = 0xF7;  // the high nibble is not finetune, but it is in the file
    m.samples[0].volume = 70;
    m.samples[0].loop_start_words = 1;
    m.samples[0].loop_length_words = 0;
    m.cell(0, 0, 0, 1, 0x1C5, 0xE, 0x82);   // a period of no note
    m.cell(1, 63, 3, 9, 0x0D6, 0x0, 0x37);  // sample 9 has no header: it is named only
    const std::vector<uint8_t> image = m.image();
    EXPECT_EQ(round_trip(image, "made.mod"), image);
}

TEST(FromMod, RefusesWhatASourceCannotHoldExactly) {
    modfix::Module m;
    m.samples[0].data.assign(8, 5);
    const std::vector<uint8_t> good = m.image();
    std::vector<uint8_t> cut(good.begin(), good.end() - 2), longer = good, high_sample = good, foreign = good,
                                                            length_129 = good;
    length_129[module_song_length_at] = 129;
    longer.push_back(0);
    high_sample[module_cell_at(0, 5, 1)] = 0x20;  // sample bits 0x2_: number 32 or more
    foreign[module_signature_at] = 'X';
    const struct {
        const char* what;
        std::vector<uint8_t> image;
        const char* reason;
    } cases[] = {
        {"cut off", cut, "cut off"},
        {"bytes after the samples", longer, "bytes after the samples"},
        {"a sample number above 31", high_sample, "above 31"},
        {"a foreign signature", foreign, "not a four-channel module"},
        {"a song length of 129", length_129, "a song length of 129"},
        // shorter than the header: nothing is read past the end (each an exact heap block)
        {"0 bytes", {}, "0 bytes, shorter than a module's 2108"},
        {"1 byte", {0x81}, "1 bytes, shorter than a module's 2108"},
        {"900 bytes", std::vector<uint8_t>(900, 0x81), "900 bytes, shorter than a module's 2108"},
        {"2107 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 2107), "shorter than a module's 2108"},
    };
    for (const auto& c : cases) {
        std::string source, error;
        const std::unique_ptr<uint8_t[]> exact(new uint8_t[c.image.size()]);
        std::copy(c.image.begin(), c.image.end(), exact.get());
        EXPECT_FALSE(songc_from_module(exact.get(), c.image.size(), "x.mod", &source, &error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.what;
    }
}

// What songc --check takes, songc --from-mod writes back, and the source compiles again with
// the check's warning in the check's words (channels 1 to 4), at a line of that source.
TEST(FromMod, TakesWhatTheCheckTakesWithItsWarnings) {
    // E82 on channel 3 over sample 2, which loops; the same with all 31 samples of the
    // greatest length (65,535 words) and the sync on sample 31
    modfix::Module looping;
    looping.samples[1].data.assign(64, 20);
    looping.samples[1].loop_start_words = 8;
    looping.samples[1].loop_length_words = 16;
    looping.cell(0, 0, 2, 2, 428);
    looping.cell(0, 4, 2, 0, 0, 0xE, 0x82);
    modfix::Module longest;
    for (modfix::Sample& s : longest.samples) {
        s.data.assign(2 * 65535, 3);
        s.loop_start_words = 100;
        s.loop_length_words = 200;
    }
    longest.cell(0, 0, 0, 31, 428, 0xE, 0x81);
    const struct {
        const char* what;
        modfix::Module module;
        const char* warning;
    } cases[] = {
        {"a sync on a looping sample", looping,
         "E82 at position 0 row 4 channel 3 sits on looping sample 2: its smoothing rewrites the loop as it plays"},
        {"31 samples of the greatest length", longest,
         "E81 at position 0 row 0 channel 1 sits on looping sample 31: its smoothing rewrites the loop as it plays"},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> image = c.module.image();
        SongCheck check;
        ASSERT_TRUE(song_check(image.data(), image.size(), &check)) << c.what << ": " << check.refusal;
        EXPECT_NE(std::find(check.warnings.begin(), check.warnings.end(), c.warning), check.warnings.end()) << c.what;
        std::string source, error;
        ASSERT_TRUE(songc_from_module(image.data(), image.size(), "x.mod", &source, &error)) << c.what << ": " << error;
        SongcSong* song = new SongcSong();
        ASSERT_TRUE(songc_parse(source, "x.song", song, &error)) << c.what << ": " << error;
        ASSERT_EQ(song->warnings.size(), 1u) << c.what;
        EXPECT_EQ(song->warnings[0].rfind("x.song:", 0), 0u) << song->warnings[0];
        EXPECT_NE(song->warnings[0].find(std::string(": warning: ") + c.warning), std::string::npos)
            << song->warnings[0];
        EXPECT_EQ(songc_write(*song), image) << c.what;
        delete song;
    }
}
