// What the user-facing tools do with damaged input: one line on stderr and exit
// code 1 (usage errors: 2, see tool_conventions_test.cpp), never a crash.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tool_runner.h"

#include "common/module_builder.h"
#include "common/testmods.h"

namespace {

// A module image with a valid header but its patterns and samples cut off.
std::string truncated_module() { return modfix::Module().image_string().substr(0, 1500); }

TEST(ToolErrors, ModrenderRefusesWhatTheLoaderRefuses) {
    const std::string modrender = tool_path("modrender");
    if (!tool_built(modrender)) GTEST_SKIP() << "modrender not built";
    ToolScratch s;
    // At 4000 bytes this file is longer than the 1500-byte truncated module, so being short is not
    // what sets it apart: its bytes are all 'x', the signature included.
    std::string foreign(4000, 'x');
    modfix::Module order_100;
    // The bad entry sits in the last of the 128 slots, so a check that stops early in the table
    // would miss it.
    order_100.orders.assign(128, 0);
    order_100.orders[127] = 100;
    const std::string bad_order = order_100.image_string();
    const struct {
        const char* what;
        std::string input;
    } cases[] = {
        {"missing file", s.dir + "/missing.mod"},
        {"empty file", s.write("empty.mod", "")},
        {"too short for a module", s.write("short.mod", truncated_module())},
        {"foreign signature", s.write("foreign.mod", foreign)},
        {"order entry above 99", s.write("order.mod", bad_order)},
        {"a directory", s.dir},
    };
    for (const auto& c : cases) {
        const ToolOutcome r = s.run(modrender + " " + c.input + " " + s.dir + "/out.wav");
        // A crash cannot pass for a refusal: it arrives as -1 or as the shell's 128 plus the
        // signal number, for example 139 for a segmentation fault.
        EXPECT_EQ(r.code, 1) << c.what;
        // line_count counts line ends, so a message without its final newline counts as 0 and
        // fails too.
        EXPECT_EQ(line_count(r.err), 1) << c.what << ": " << r.err;
    }
    // The input is good here, so the exit code 1 has to come from the output path, whose folder
    // does not exist.
    if (testmods::have("hiscreen.mod")) {
        const std::string good = (testmods::dir() / "hiscreen.mod").string();
        EXPECT_EQ(s.run(modrender + " " + good + " /nonexistent/out.wav").code, 1);
    }
}

TEST(ToolErrors, SongcNamesTheFileAndLine) {
    const std::string songc = tool_path("songc");
    if (!tool_built(songc)) GTEST_SKIP() << "songc not built";
    ToolScratch s;
    const std::string bad = s.write(
        "bad.song", "title \"x\"\npattern 00\n00  H-9 01 ... | --- .. ... | --- .. ... | --- .. ...\nend\norder 00\n");
    const ToolOutcome r = s.run(songc + " " + bad + " " + s.dir + "/out.mod");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("bad.song:3:"), std::string::npos) << r.err;
    EXPECT_EQ(s.run(songc + " " + s.dir + "/missing.song " + s.dir + "/out.mod").code, 1);
    // The explicit length 10 keeps the leading zero byte (3 odd bytes plus the 7 of "garbage");
    // without it the string would end at that zero and the file would be empty.
    EXPECT_EQ(
        s.run(songc + " " + s.write("bin.song", std::string("\0\xff\x01garbage", 10)) + " " + s.dir + "/o.mod").code,
        1);
}

TEST(ToolErrors, KdxCaptureRejectsBadOptions) {
    const std::string capture = tool_path("kdx_capture");
    if (!tool_built(capture)) GTEST_SKIP() << "kdx_capture not built";
    ToolScratch s;
    // Non-finite and absurd times would never end; trailing junk is a slip, not a number.
    for (const char* args : {"", " --fps 0", " --fps 9", " --seconds -1", " --at 1,,2", " --size 10", " --bogus",
                             " --seconds nan", " --seconds inf", " --seconds 1e30", " --at nan", " --at 2,inf",
                             " --fps 10abc", " --size 640x512junk", " --size 99999999999x512", " --escape-at -1",
                             " --escape-at 1x", " --escape-at 2 --seconds 3", " --soak --escape-at 2"}) {
        // The empty case drops the output folder as well, so it tests a command line with no
        // arguments; the other cases name a folder and fail on their options.
        const std::string out = *args ? " " + s.dir + "/out" : "";
        // If a bad time were accepted, timeout would end the run with code 124, which fails the
        // check for 2 instead of hanging the test.
        const ToolOutcome r = s.run("timeout 20 " + capture + out + args);
        EXPECT_EQ(r.code, 2) << args;
        EXPECT_EQ(r.err.rfind("kdx_capture: ", 0), 0u) << args << ": " << r.err;
        EXPECT_NE(r.err.find("\nusage: kdx_capture "), std::string::npos) << args << ": " << r.err;
        // Options have to be checked before the folder is created, or a refused run would leave it
        // behind.
        EXPECT_NE(access((s.dir + "/out").c_str(), F_OK), 0) << args << ": the output folder was made";
        std::system(("rm -rf " + s.dir + "/out").c_str());
    }
    // The arguments are valid here and the work fails, since no folder can be made under /proc:
    // hence 1, not 2.
    EXPECT_EQ(s.run(capture + " /proc/kdx_cannot_exist/out --seconds 1").code, 1);
}

// Times that meet on one frame (asked twice, or after the show's end) write it once, and
// the report counts the files written.
TEST(ToolErrors, KdxCaptureReportsTheFramesItWrote) {
    const std::string capture = tool_path("kdx_capture");
    if (!tool_built(capture)) GTEST_SKIP() << "kdx_capture not built";
    ToolScratch s;
    // Three equal times share one frame; with --escape-at 0, both 5 and 50 fall after the show's
    // end and share one as well.
    for (const char* args : {" --at 1,1,1", " --escape-at 0 --at 5,50"}) {
        const std::string out = s.dir + "/out";
        const ToolOutcome r = s.run(capture + " " + out + " --size 64x64" + args);
        EXPECT_EQ(r.code, 0) << args << ": " << r.err;
        int frames = 0;
        // A missing output folder gives an empty list, so the count stays 0 and the check below
        // reports it.
        for (const std::string& name : s.entries(out)) frames += name.rfind("frame_", 0) == 0;
        EXPECT_EQ(frames, 1) << args;
        EXPECT_NE(r.err.find("kdx_capture: 1 PNG frame and sound.wav"), std::string::npos) << args << ": " << r.err;
        // Both runs write to the same folder, so a frame left from the first would be counted in
        // the second.
        std::system(("rm -rf " + out).c_str());
    }
}

}  // namespace
