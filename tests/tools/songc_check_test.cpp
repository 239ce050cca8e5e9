// songc --check, the build's gate for a tracker's module as the song: what the loader
// refuses stops the build with its reason, what would work badly is warned about, and
// what it takes is copied byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tool_runner.h"

#include "assets/module_delta.h"
#include "common/module_builder.h"
#include "common/testmods.h"

namespace {

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(SongcCheck, RealModulesAreTakenAsTheyAreOrRefusedWithTheReason) {
    const std::string songc = tool_path("songc");
    if (!tool_built(songc)) GTEST_SKIP() << "songc not built";
    if (!testmods::have("hiscreen.mod") || !testmods::have("area1-game2.mod")) GTEST_SKIP() << "no test modules";
    ToolScratch s;
    const std::string out = s.dir + "/song.mod";
    const std::string good = (testmods::dir() / "hiscreen.mod").string();
    ToolOutcome r = s.run(songc + " --check " + good + " " + out);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(read_text(out), read_text(good));
    // a game's module carries no sync commands: two warnings, one line each
    EXPECT_EQ(r.err, good + ": warning: no E81 plays: the logo never pulses\n" + good +
                         ": warning: no E82 plays: the scroller never flashes\n");
    std::remove(out.c_str());

    const std::string refused = (testmods::dir() / "area1-game2.mod").string();
    r = s.run(songc + " --check " + refused + " " + out);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(line_count(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("no four-channel signature"), std::string::npos) << r.err;
    EXPECT_NE(access(out.c_str(), F_OK), 0) << "output left behind";
}

TEST(SongcCheck, RefusalsAndWarningsOnMadeModules) {
    const std::string songc = tool_path("songc");
    if (!tool_built(songc)) GTEST_SKIP() << "songc not built";
    ToolScratch s;
    const std::string out = s.dir + "/song.mod";

    modfix::Module zero_length;
    zero_length.song_length = 0;
    modfix::Module order_100;
    order_100.orders.assign(128, 0);
    order_100.orders[127] = 100;
    const struct {
        const char* what;
        std::string image;
        const char* reason;
    } refusals[] = {
        {"too short", zero_length.image_string().substr(0, 2000), "2000 bytes, shorter than a module's 2108"},
        {"song length 0", zero_length.image_string(), "song length 0"},
        {"order entry above 99", order_100.image_string(), "order entry 127 names pattern 100"},
    };
    for (const auto& c : refusals) {
        const ToolOutcome r = s.run(songc + " --check " + s.write("in.mod", c.image) + " " + out);
        EXPECT_EQ(r.code, 1) << c.what;
        EXPECT_EQ(line_count(r.err), 1) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.what << ": " << r.err;
        EXPECT_NE(access(out.c_str(), F_OK), 0) << c.what << ": output left behind";
    }

    // E81 and E82 both play; E82 sits on a looping sample on channel 3, twice: one warning.
    // The E81 on channel 1 sits on a sample without a loop (its first word), which is fine.
    modfix::Module m;
    m.samples[0].data.assign(64, 10);
    m.samples[1].data.assign(64, 20);
    m.samples[1].loop_start_words = 8;
    m.samples[1].loop_length_words = 16;
    m.cell(0, 0, 0, 1, 428, 0xE, 0x81);
    m.cell(0, 0, 2, 2, 428);
    m.cell(0, 4, 2, 0, 0, 0xE, 0x82);
    m.cell(0, 8, 2, 0, 0, 0xE, 0x82);
    const std::string in = s.write("loops.mod", m.image_string());
    const ToolOutcome r = s.run(songc + " --check " + in + " " + out);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, in + ": warning: E82 at position 0 row 4 channel 3 sits on looping sample 2: its smoothing "
                          "rewrites the loop as it plays\n");
    EXPECT_EQ(read_text(out), m.image_string());
}

// songc --delta, the form the build stores a tracker's module in: the show's decoder gives
// the module back; a smooth sample goes as differences, noise as it is, and a module that
// packs no smaller that way keeps every sample as it is.
TEST(SongcDelta, TheFormDecodesToTheModuleAndPacksNoLarger) {
    const std::string songc = tool_path("songc");
    if (!tool_built(songc)) GTEST_SKIP() << "songc not built";
    ToolScratch s;
    modfix::Module smooth;
    for (int k = 0; k < 4000; ++k) smooth.samples[0].data.push_back(int8_t(k % 200 < 100 ? k % 100 : 100 - k % 100));
    uint32_t noise_state = 7;
    for (int k = 0; k < 4000; ++k) {
        noise_state = noise_state * 1664525u + 1013904223u;
        smooth.samples[1].data.push_back(int8_t(noise_state >> 24));
    }
    modfix::Module noise;
    noise.samples[0].data = smooth.samples[1].data;
    const struct {
        const char* what;
        modfix::Module module;
        uint32_t bits, mask;  // the mask's bits that are known, and their values
    } cases[] = {{"a ramp and noise", smooth, 1, 1}, {"noise alone", noise, ~0u, 0}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> image = c.module.image();
        const std::string in = s.write("in.mod", std::string(image.begin(), image.end()));
        const std::string out = s.dir + "/out.delta";
        const ToolOutcome r = s.run(songc + " --delta " + in + " " + out);
        ASSERT_EQ(r.code, 0) << c.what << ": " << r.err;
        const std::string form = read_text(out);
        ASSERT_EQ(form.size(), image.size() + 4) << c.what;
        const uint32_t mask = uint32_t(uint8_t(form[0])) | uint32_t(uint8_t(form[1])) << 8 |
                              uint32_t(uint8_t(form[2])) << 16 | uint32_t(uint8_t(form[3])) << 24;
        EXPECT_EQ(mask & c.bits, c.mask) << c.what;
        std::vector<uint8_t> bytes(form.begin(), form.end());
        uint32_t size = 0;
        ASSERT_TRUE(module_delta_decode(bytes.data(), uint32_t(bytes.size()), &size));
        bytes.resize(size);
        EXPECT_EQ(bytes, image) << c.what;
        std::remove(out.c_str());
    }
    const ToolOutcome r = s.run(songc + " --delta " + s.write("short.mod", "M.K.") + " " + s.dir + "/out.delta");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(line_count(r.err), 1) << r.err;
}

// The module the check takes, --from-mod writes back and songc compiles again, also at the
// greatest size: 31 samples of 65,535 words (4 MB; a source of 9.4 MB), the sync on
// the looping sample 31 warned about in the same words each time.
TEST(SongcCheck, FromModTakesWhatTheCheckTakes) {
    const std::string songc = tool_path("songc");
    if (!tool_built(songc)) GTEST_SKIP() << "songc not built";
    ToolScratch s;
    modfix::Module m;
    for (modfix::Sample& sample : m.samples) {
        sample.data.assign(2 * 65535, 3);
        sample.loop_start_words = 100;
        sample.loop_length_words = 200;
    }
    m.cell(0, 0, 0, 31, 428, 0xE, 0x81);
    m.cell(0, 8, 0, 0, 0, 0xE, 0x82);
    const std::string in = s.write("max31.mod", m.image_string());
    const std::string warning = "warning: E81 at position 0 row 0 channel 1 sits on looping sample 31: its smoothing "
                                "rewrites the loop as it plays\n";
    ToolOutcome r = s.run(songc + " --check " + in + " " + s.dir + "/checked.mod");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, in + ": " + warning);
    r = s.run(songc + " --from-mod " + in + " " + s.dir + "/max31.song");
    ASSERT_EQ(r.code, 0) << r.err;
    r = s.run(songc + " " + s.dir + "/max31.song " + s.dir + "/back.mod");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(line_count(r.err), 1) << r.err;
    EXPECT_EQ(r.err.rfind(s.dir + "/max31.song:", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(": " + warning), std::string::npos) << r.err;
    EXPECT_EQ(read_text(s.dir + "/back.mod"), m.image_string());
}
