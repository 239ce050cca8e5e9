// modrender as a user runs it: the streamed sound against the player rendered in memory,
// loops that carry the song on, fades, --info on a module made here, a pipe, and the
// usage errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tool_runner.h"

#include "common/module_builder.h"
#include "common/testmods.h"
#include "player/player.h"
#include "sound/render.h"
#include "tools/common/tool_io.h"
#include "voicechip/paula.h"

namespace {

// Runs the modrender binary through shell command lines and compares the files it leaves with
// sound rendered inside the test process by the same player. render_in_memory supplies the
// reference WAV bytes, and raw_samples turns --raw output into interleaved stereo samples that can
// be compared one by one. The player is shared by the whole process and has no handle, so
// render_in_memory loads, restarts, renders and unloads it in that order before the next module is
// taken. Each test skips itself when the binary is not there and keeps its output in its own
// ToolScratch.
const std::string modrender = tool_path("modrender");
const std::string builtin_song = std::string(KDX_BINARY_DIR) + "/content/song.mod";

// A file that cannot be opened gives an empty vector, so a missing output shows up as a failed
// comparison in the caller and not as an error here.
std::vector<uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string file_text(const std::string& path) {
    const std::vector<uint8_t> b = file_bytes(path);
    return std::string(b.begin(), b.end());
}

// Samples of a --raw file.
std::vector<int16_t> raw_samples(const std::string& path) {
    const std::vector<uint8_t> b = file_bytes(path);
    std::vector<int16_t> s(b.size() / 2);
    // The low byte comes first: FE FF becomes 0xFFFE, which the cast turns into -2. Left and right
    // alternate, so a frame is two entries and size() / 2 is the number of frames.
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(b[2 * i] | (b[2 * i + 1] << 8));
    return s;
}

// The render as modrender made it before it streamed: the whole song in memory from
// 1024-frame calls, stopping at the first call after which the song has come back to
// an order position it entered (frames: at most that many); then the WAV bytes.
std::vector<uint8_t> render_in_memory(const std::string& module, uint64_t max_frames, bool whole_song) {
    const std::vector<uint8_t> image = file_bytes(module);
    // An image the player refuses gives an empty result. Callers check for that first, since the
    // WAV of a loaded module holds at least its header.
    if (!player_load(image.data(), static_cast<uint32_t>(image.size()))) return {};
    player_restart();
    std::vector<int16_t> samples, buffer(2048);
    bool entered[128] = {};
    // The song starts in position 0, so that position counts as entered before the first call; a
    // jump back to it ends the render.
    entered[0] = true;
    uint32_t last_entries = player_position_entries();
    uint64_t frames = 0;
    while (frames < max_frames) {
        audio_render(buffer.data(), 1024);
        // The last call is cut to the frames still wanted. For 30 seconds at 44100 Hz that is
        // 1,323,000 frames: 1291 full calls give 1,321,984 and the next one adds 1,016.
        const uint64_t take = std::min<uint64_t>(1024, max_frames - frames);
        samples.insert(samples.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(take * 2));
        frames += take;
        // The count of entries is compared, not the position, so that a position which jumps to
        // itself is noticed too. A render of fixed length skips the check and plays on past the
        // song's end.
        if (!whole_song || player_position_entries() == last_entries) continue;
        last_entries = player_position_entries();
        // The mask keeps the index inside the 128 flags.
        const uint16_t position = player_song()->published_order_position.load() & 127;
        // The frames of this call are already stored, so a whole song ends on a full 1024-frame
        // block. modrender has to stop on the same block for the bytes to agree.
        if (entered[position]) break;
        entered[position] = true;
    }
    player_unload();
    std::vector<uint8_t> wav(wav_header_bytes);
    // The header can be made only now, because it needs the final number of frames.
    wav_header(frames, paula_output_rate, wav.data());
    for (int16_t s : samples) {
        wav.push_back(static_cast<uint8_t>(s & 0xFF));
        // Going through uint16_t keeps the sign out of the shift: -2 is 0xFFFE and is written as
        // FE FF.
        wav.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
    }
    return wav;
}

// Nine decimals are off by at most half a billionth of a second, about 0.00002 of a frame at 44100
// Hz, so modrender gets back the exact frame count when it rounds.
std::string seconds_of(size_t frames) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9f", static_cast<double>(frames) / paula_output_rate);
    return text;
}

TEST(Modrender, StreamsWhatThePlayerRendersInMemory) {
    if (!tool_built(modrender)) GTEST_SKIP() << "modrender not built";
    ToolScratch s;
    std::vector<std::string> modules{builtin_song};
    if (testmods::have())
        for (const char* name : {"The_Last_V8.mod", "android-commando_hiscore.mod", "area3-game.mod", "high-score.mod",
                                 "hiscreen.mod", "tecnoballz.mod"})
            if (testmods::have(name)) modules.push_back((testmods::dir() / name).string());
    const std::string out = s.dir + "/out.wav";
    for (const std::string& m : modules) {
        ASSERT_EQ(s.run(modrender + " " + m + " " + out).code, 0) << m;
        // The 1200 seconds are only a ceiling for songs that do not come back to an earlier
        // position; other songs stop at the repeat.
        const std::vector<uint8_t> whole = render_in_memory(m, 1200ull * paula_output_rate, true);
        ASSERT_FALSE(whole.empty()) << m;
        EXPECT_TRUE(file_bytes(out) == whole) << m << ": whole song";
        ASSERT_EQ(s.run(modrender + " " + m + " " + out + " --seconds 30").code, 0) << m;
        EXPECT_TRUE(file_bytes(out) == render_in_memory(m, 30ull * paula_output_rate, false)) << m << ": 30 s";
    }
    // "-" writes the same WAV, or the raw samples, into a pipe
    ASSERT_EQ(s.run(modrender + " " + builtin_song + " - --seconds 30 | cat > " + out).code, 0);
    // The reference includes the header with its frame count. A pipe cannot be rewound, so
    // modrender must know the length before it writes the first byte. The shell reports the exit
    // code of cat, which leaves it to this comparison to notice a render that failed.
    const std::vector<uint8_t> first_30 = render_in_memory(builtin_song, 30ull * paula_output_rate, false);
    EXPECT_TRUE(file_bytes(out) == first_30);
    ASSERT_EQ(s.run(modrender + " " + builtin_song + " - --seconds 30 --raw | cat > " + out).code, 0);
    // Raw output is the same sound without the header, hence the reference from byte
    // wav_header_bytes on.
    EXPECT_TRUE(file_bytes(out) == std::vector<uint8_t>(first_30.begin() + wav_header_bytes, first_30.end()));
}

TEST(Modrender, LoopsCarryTheSongOnAndTheFadeEndsInSilence) {
    if (!tool_built(modrender)) GTEST_SKIP() << "modrender not built";
    ToolScratch s;
    const std::string song = builtin_song + " ";
    ASSERT_EQ(s.run(modrender + " " + song + s.dir + "/one.raw --raw").code, 0);
    ASSERT_EQ(s.run(modrender + " " + song + s.dir + "/two.raw --raw --loops 2").code, 0);
    const std::vector<int16_t> one = raw_samples(s.dir + "/one.raw"), two = raw_samples(s.dir + "/two.raw");
    ASSERT_GT(one.size(), 0u);
    // At least half a round more has to be there, which a render that ignored --loops would not
    // have. It also makes two long enough for the comparison below, which reads one.size() samples
    // from it.
    ASSERT_GT(two.size(), one.size() + one.size() / 2);
    EXPECT_TRUE(std::equal(one.begin(), one.end(), two.begin())) << "the second round follows the first";
    // the player itself carries on: two rounds are the start of a longer plain render
    ASSERT_EQ(
        s.run(modrender + " " + song + s.dir + "/long.raw --raw --seconds " + seconds_of(two.size() / 2 + 44100)).code,
        0);
    const std::vector<int16_t> plain = raw_samples(s.dir + "/long.raw");
    // The plain render was asked for one second (44100 frames) more than two rounds, so it must
    // cover them. It is also the unfaded reference for the fades below.
    ASSERT_GE(plain.size(), two.size());
    EXPECT_TRUE(std::equal(two.begin(), two.end(), plain.begin()));

    // --fade 3 after the song end, and --fade 2 inside a fixed --seconds 10
    const struct {
        std::string options;
        // Expected length and the part at its end that fades. A fade without --seconds is added
        // after the song, 132,300 frames here; with --seconds 10 it lies inside the 441,000 frames
        // and takes the last 88,200.
        size_t frames, fade_frames;
    } fades[] = {
        {"--fade 3", one.size() / 2 + 3 * 44100, 3 * 44100},
        {"--seconds 10 --fade 2", 10 * 44100, 2 * 44100},
    };
    for (const auto& f : fades) {
        ASSERT_EQ(s.run(modrender + " " + song + s.dir + "/fade.raw --raw " + f.options).code, 0) << f.options;
        const std::vector<int16_t> faded = raw_samples(s.dir + "/fade.raw");
        ASSERT_EQ(faded.size(), 2 * f.frames) << f.options;
        // Index of the first fading sample, two for a frame: 2 * (441,000 - 88,200) = 705,600 of
        // 882,000 for the second case.
        const size_t start = 2 * (f.frames - f.fade_frames);
        EXPECT_TRUE(std::equal(faded.begin(), faded.begin() + static_cast<ptrdiff_t>(start), plain.begin()))
            << f.options << ": changed before the fade";
        EXPECT_EQ(faded[faded.size() - 2], 0) << f.options;
        EXPECT_EQ(faded[faded.size() - 1], 0) << f.options;
        // Counting the offenders gives one failure with a number instead of one for each sample. A
        // plain sample of 1001 may be at most 1001 / 2 + 1 = 501 in the second half; the extra 1
        // leaves room for rounding.
        size_t raised = 0, half_way_loud = 0;
        for (size_t i = start; i < faded.size(); ++i) {
            raised += std::abs(faded[i]) > std::abs(plain[i]);
            // half way through a linear fade every sample is at most half as loud
            if (i >= start + (faded.size() - start) / 2)
                half_way_loud += std::abs(faded[i]) > std::abs(plain[i]) / 2 + 1;
        }
        EXPECT_EQ(raised, 0u) << f.options;
        EXPECT_EQ(half_way_loud, 0u) << f.options;
    }
}

TEST(Modrender, InfoListsWhatTheModuleHolds) {
    if (!tool_built(modrender)) GTEST_SKIP() << "modrender not built";
    ToolScratch s;
    modfix::Module m;
    m.title = "hand made";
    m.in_order(2);
    // Pattern 0 plays twice, so the listing has three positions but two patterns.
    m.orders = {0, 1, 0};
    m.song_length = 3;
    m.samples[0].data = modfix::ramp(64);
    m.samples[0].volume = 48;
    // Finetune is a signed value of four bits: 15 stands for 15 - 16 = -1, while the 3 of the
    // other sample stays 3.
    m.samples[0].finetune = 15;
    m.samples[2].data = modfix::ramp(200);
    // The header counts loops in words of two bytes and the listing in bytes: start 10 and length
    // 40 appear as 20 and 80.
    m.samples[2].loop_start_words = 10;
    m.samples[2].loop_length_words = 40;
    m.samples[2].finetune = 3;
    m.cell(0, 0, 0, 1, 428);
    // Effect E with 0x85 is listed as sync 5, its low digit. Row and channel count from 0 here,
    // but the listing counts channels from 1. It falls 64 + 4 = 68 rows into the song, and 68
    // times 5,292.2 is within a few frames of the 359866 expected below.
    m.cell(1, 4, 2, 3, 214, 0xE, 0x85);
    m.cell(1, 63, 1, 0, 0, 0xE, 0x81);
    const std::string path = s.write("hand.mod", m.image_string());
    // sample names live in the header: put two in by hand
    std::string image = file_text(path);
    image.replace(20, 4, "kick");
    // Sample headers are 30 bytes each and follow the 20-byte title, so the 31st starts at 920. It
    // has a name but no sound and is still listed; slots with neither are left out. The new text
    // replaces as many bytes as it has, which keeps the rest of the image in place.
    image.replace(20 + 30 * 30, 5, "empty");
    s.write("hand.mod", image);
    const ToolOutcome r = s.run(modrender + " " + path + " --info > " + s.dir + "/info.txt");
    ASSERT_EQ(r.code, 0) << r.err;
    // 192 rows of six ticks at 125 BPM, about 882.03 frames a tick (5,292.2 a row); the
    // song ends when position 2 moves back to position 0
    EXPECT_EQ(file_text(s.dir + "/info.txt"), "title \"hand made\"\n"
                                              "positions 3\n"
                                              "patterns 2\n"
                                              "sample 1 \"kick\" length 64 loop none volume 48 finetune -1\n"
                                              "sample 3 \"\" length 200 loop 20 80 volume 64 finetune 3\n"
                                              "sample 31 \"empty\" length 0 loop none volume 64 finetune 0\n"
                                              "length 23.041 s 1016094 frames\n"
                                              "sync 5 at 8.160 s 359866 frames position 1 row 4 channel 3\n"
                                              "sync 1 at 15.240 s 672103 frames position 1 row 63 channel 2\n");
}

TEST(Modrender, BadOptionsAreUsageErrors) {
    if (!tool_built(modrender)) GTEST_SKIP() << "modrender not built";
    ToolScratch s;
    const std::string in = builtin_song, out = s.dir + "/out.wav";
    // after IN OUT; durations that round to no sound frame would write an empty WAV
    std::vector<std::string> command_lines{"", in, in + " --info --loops 2"};
    // These strings go through the shell, so the quotes in ' 2' hand over a number with a leading
    // space. 0.00001 seconds is 0.44 of a frame and rounds to none.
    for (const char* options : {"extra",
                                "--bogus",
                                "--fade",
                                "--loops 0",
                                "--loops -1",
                                "--loops 1.5",
                                "--loops two",
                                "--loops 1001",
                                "--loops 99999999999",
                                "--loops ' 2'",
                                "--fade -1",
                                "--fade nan",
                                "--fade inf",
                                "--fade 1e9",
                                "--fade 3s",
                                "--seconds 0",
                                "--seconds -5",
                                "--seconds nan",
                                "--seconds 2s",
                                "--seconds 1e-9",
                                "--seconds 0.00001",
                                "--seconds 1201",
                                "--seconds 5 --loops 2",
                                "--info"})
        command_lines.push_back(in + " " + out + " " + options);
    for (const std::string& args : command_lines) {
        const ToolOutcome r = s.run(modrender + " " + args);
        EXPECT_EQ(r.code, 2) << args;
        // rfind with position 0 looks only at the start, so this asks that the message begins with
        // the tool's name.
        EXPECT_EQ(r.err.rfind("modrender: ", 0), 0u) << args << ": " << r.err;
        EXPECT_NE(access(out.c_str(), F_OK), 0) << args << ": output left behind";
        // Removing a leftover keeps one bad command line from failing the ones after it.
        std::remove(out.c_str());
    }
}

}  // namespace
