// What every tool does with inputs it cannot take and outputs it cannot write: one line
// on stderr, exit code 1, and nothing left at the output path (not even a temporary
// file beside it).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace {

struct ToolCase {
    const char* tool;
    std::string args;   // {in} and {out} stand for the input and output paths
    std::string input;  // a good input
};

std::string built_file(const char* name) { return std::string(KDX_BINARY_DIR) + "/content/" + name; }
std::string source_file(const char* name) { return std::string(KDX_SOURCE_DIR) + "/content/" + name; }

// A packed stream for zx0pack -d: the font packed by zx0pack itself (the build packs its
// content into one block and leaves no stream of its own), made once beside the tests.
std::string packed_font() {
    const std::string packed = std::string(KDX_BINARY_DIR) + "/tests/font.zx0";
    if (!tool_built(packed) && tool_built(tool_path("zx0pack")))
        std::system((tool_path("zx0pack") + " " + built_file("font.eimg") + " " + packed + " >/dev/null").c_str());
    return packed;
}

std::vector<ToolCase> tool_cases() {
    struct stat font;
    const std::string font_size =
        stat(built_file("font.eimg").c_str(), &font) == 0 ? std::to_string(font.st_size) : "0";
    std::vector<ToolCase> cases = {
        {"zx0pack", "{in} {out}", built_file("song.mod")},
        {"zx0pack", "-d {in} {out} " + font_size, packed_font()},
        {"eimgpack", "{in} {out}", source_file("pictures/font.txt")},
        {"songc", "{in} {out}", source_file("song/kdx_intro.song")},
        {"modrender", "{in} {out} --seconds 1", built_file("song.mod")},
        {"picture_dump", "{in} {out}", built_file("font.eimg")},
    };
    // the Linux stub is left out of some builds (sanitizers)
    if (tool_built(tool_path("exepack_stub_linux")))
        cases.push_back({"exepack", tool_path("exepack_stub_linux") + " {in} {out}",
                         std::string(KDX_BINARY_DIR) + "/shell/kdx_intro"});
    return cases;
}

std::string command(const ToolCase& c, const std::string& in, const std::string& out) {
    std::string args = c.args;
    args.replace(args.find("{in}"), 4, in);
    args.replace(args.find("{out}"), 5, out);
    return tool_path(c.tool) + " " + args;
}

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

TEST(DamagedIo, EveryToolRefusesWhatItCannotReadOrWrite) {
    ToolScratch s;
    const std::string folder = s.dir + "/a_folder", fifo = s.dir + "/a_fifo", big = s.dir + "/big";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // sparse, and larger than the cap of every tool
    ASSERT_EQ(truncate(s.write("big", "").c_str(), off_t(256) << 20), 0);
    const std::string out = s.dir + "/out.bin";
    struct Row {
        const char* what;
        std::string in, out, prefix;  // in empty: the good input; prefix: shell commands before the tool
        const char* message;
        const char* except = nullptr;  // a tool the row does not apply to
    };
    const Row rows[] = {
        {"a directory as input", folder, out, "", "is a directory"},
        {"a FIFO as input", fifo, out, "", "is a FIFO"},
        {"a device as input", "/dev/zero", out, "", "is a device"},
        {"an input above the cap", big, out, "", "bytes, more than the"},
        {"a full device as output", "", "/dev/full", "", "No space left on device"},
        {"a directory as output", "", folder, "", "is a directory"},
        // modrender's sound is meant for a pipe: its reports go to stderr (modrender_test.cpp)
        {"\"-\" as output", "", "-", "", "name a file", "modrender"},
        // a file size limit makes the write fail part-way, as a full disk does
        {"a write failing part-way", "", out, "ulimit -f 2; trap '' XFSZ; ", "File too large"},
    };
    for (const ToolCase& c : tool_cases()) {
        if (!tool_built(tool_path(c.tool)) || !tool_built(c.input)) continue;
        for (const Row& r : rows) {
            if (r.except && std::string(r.except) == c.tool) continue;
            const std::string label = std::string(c.tool) + " " + c.args + ": " + r.what;
            const ToolOutcome o = s.run(r.prefix + command(c, r.in.empty() ? c.input : r.in, r.out));
            EXPECT_EQ(o.code, 1) << label << ": " << o.err;
            EXPECT_EQ(line_count(o.err), 1) << label << ": " << o.err;
            EXPECT_NE(o.err.find(r.message), std::string::npos) << label << ": " << o.err;
            EXPECT_FALSE(exists(out)) << label;
            for (const std::string& name : s.entries())
                EXPECT_TRUE(name == "a_folder" || name == "a_fifo" || name == "big") << label << " left " << name;
            for (const std::string& name : s.entries(folder)) EXPECT_TRUE(false) << label << " left " << name;
        }
        // and the good input goes through, so the rows above failed for their own reason
        EXPECT_EQ(s.run(command(c, c.input, out)).code, 0) << c.tool << " " << c.args;
        std::remove(out.c_str());
    }
}

// Outputs that are links, devices, pipes and terminals: a link is written through (the
// file it leads to gets the data and keeps its mode, the link stays), a descriptor named
// under /dev or /proc is written in place, a FIFO waits a bounded time for its reader and
// a terminal takes no binary data.
class OutputPaths : public testing::TestWithParam<size_t> {};

TEST_P(OutputPaths, WrittenThroughLinksDevicesAndPipes) {
    const std::vector<ToolCase> cases = tool_cases();
    if (GetParam() >= cases.size()) GTEST_SKIP() << "no such tool in this build";
    const ToolCase& c = cases[GetParam()];
    if (!tool_built(tool_path(c.tool)) || !tool_built(c.input)) GTEST_SKIP() << c.tool << " not built";
    ToolScratch s;
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const std::string tty = ptsname(terminal);
    const std::string out = s.dir + "/out.bin", target = s.dir + "/target.bin", fifo = s.dir + "/fifo";
    const std::string sub = s.dir + "/sub";
    struct Row {
        const char* what;
        std::string setup;                    // shell commands before the tool
        std::string output;                   // the path the tool is given
        std::string wrapper;                  // the tool's command line stands for {} in it
        std::string result;                   // where the data must end up, empty for a refusal
        const char* message;                  // for a refusal
        std::vector<std::string> links = {};  // links that must stay links
        mode_t mode = 0;                      // the result's mode (with exepack's execute bits), 0: not checked
    };
    const Row rows[] = {
        {"a link to a file of mode 600",
         "echo old > " + target + "; chmod 600 " + target + "; ln -s target.bin " + out,
         out,
         "{}",
         target,
         nullptr,
         {out},
         0600},
        {"a regular file of mode 600", "echo old > " + out + "; chmod 600 " + out, out, "{}", out, nullptr, {}, 0600},
        {"a link to a file not there yet", "ln -s target.bin " + out, out, "{}", target, nullptr, {out}},
        {"a relative link from another folder",
         "mkdir " + sub + "; ln -s ../target.bin " + sub + "/out.bin",
         sub + "/out.bin",
         "{}",
         target,
         nullptr,
         {sub + "/out.bin"}},
        {"a link to a link",
         "ln -s target.bin " + s.dir + "/middle; ln -s middle " + out,
         out,
         "{}",
         target,
         nullptr,
         {out, s.dir + "/middle"}},
        {"a descriptor's link in /dev to a file", "", "/dev/fd/3", "{} 3>" + target, target, nullptr},
        {"a descriptor's link in /proc to a file", "", "/proc/self/fd/3", "{} 3>" + target, target, nullptr},
        {"a descriptor's link to a pipe", "", "/dev/fd/3", "{} 3>&1 >/dev/null | cat > " + target, target, nullptr},
        {"a FIFO with a reader", "mkfifo " + fifo + "; cat " + fifo + " > " + target + " &", fifo, "{}", target,
         nullptr},
        {"a link to a FIFO without a reader",
         "mkfifo " + fifo + "; ln -s fifo " + out,
         out,
         "{}",
         "",
         "a FIFO with no reader",
         {out}},
        {"a terminal", "", tty, "{}", "", "it is a terminal"},
        {"a terminal as a descriptor", "", "/dev/fd/3", "{} 3>" + tty, "", "it is a terminal"},
    };
    const std::string reference = s.dir + "/reference";
    ASSERT_EQ(s.run(command(c, c.input, reference)).code, 0) << c.tool;
    const std::string expected = ToolScratch::read_text(reference);
    std::remove(reference.c_str());
    for (const Row& r : rows) {
        const std::string label = std::string(c.tool) + " " + c.args + ": " + r.what;
        std::string line = r.wrapper;
        line.replace(line.find("{}"), 2, "timeout 20 " + command(c, c.input, r.output));
        // the reader of a FIFO runs in the background: the row's result is complete after wait
        const ToolOutcome o = s.run(r.setup + "\n" + line + "\ncode=$?; wait; exit $code");
        if (r.result.empty()) {
            EXPECT_EQ(o.code, 1) << label << ": " << o.err;
            EXPECT_NE(o.err.find(r.message), std::string::npos) << label << ": " << o.err;
        } else {
            EXPECT_EQ(o.code, 0) << label << ": " << o.err;
            EXPECT_TRUE(ToolScratch::read_text(r.result) == expected) << label << ": not the tool's output";
            struct stat st;
            if (r.mode != 0 && stat(r.result.c_str(), &st) == 0) {
                const mode_t want = r.mode | (std::string(c.tool) == "exepack" ? 0111 : 0);
                EXPECT_EQ(st.st_mode & 0777, want) << label;
            }
        }
        for (const std::string& link : r.links) {
            struct stat st;
            EXPECT_TRUE(lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) << label << ": " << link << " replaced";
        }
        for (const std::string& name : s.entries())
            EXPECT_TRUE(name == "out.bin" || name == "target.bin" || name == "middle" || name == "fifo" ||
                        name == "sub")
                << label << " left " << name;
        std::system(("rm -rf " + out + " " + target + " " + fifo + " " + sub + " " + s.dir + "/middle").c_str());
    }
    close(terminal);
}

// one instance per row of tool_cases(), so that the tools run side by side
INSTANTIATE_TEST_SUITE_P(DamagedIo, OutputPaths, testing::Range<size_t>(0, 7));

// A valid picture whose decoded and scaled pixels would need far more memory than the
// tool allows is refused from its header.
TEST(DamagedIo, PictureDumpRefusesAHugePictureBeforeDecoding) {
    const std::string tool = tool_path("picture_dump");
    if (!tool_built(tool)) GTEST_SKIP() << "picture_dump not built";
    ToolScratch s;
    // 2048 x 1024 at 4 bits: a one-colour palette and zero indices
    std::string eimg = "EIMG";
    eimg += std::string("\x00\x08\x00\x04\x04\x00\x01\x00\x00\x00\x10\x00", 12);
    eimg += std::string(4, '\xff') + std::string(1 << 20, '\0');
    const ToolOutcome o = s.run(tool + " " + s.write("huge.eimg", eimg) + " " + s.dir + "/out.png");
    EXPECT_EQ(o.code, 1) << o.err;
    EXPECT_NE(o.err.find("2048 x 1024"), std::string::npos) << o.err;
    EXPECT_FALSE(exists(s.dir + "/out.png"));
}

// kdx_capture ends with exit code 1 on any write it cannot make, and leaves no
// partial frame behind.
TEST(DamagedIo, KdxCaptureFailsOnEveryFailedWrite) {
    const std::string capture = tool_path("kdx_capture");
    if (!tool_built(capture)) GTEST_SKIP() << "kdx_capture not built";
    ToolScratch s;
    const std::string frames = s.dir + "/frames";
    const struct {
        const char* what;
        std::string command, message;
    } rows[] = {
        {"a folder that cannot be written", capture + " /proc/self --seconds 0.1", "cannot write /proc/self/"},
        {"a full disk", "ulimit -f 2; trap '' XFSZ; " + capture + " " + frames + " --seconds 0.1", "File too large"},
        {"a video into a missing folder", capture + " " + frames + " --seconds 0.1 --video " + s.dir + "/no/v.mp4",
         "cannot write " + s.dir + "/no/v.mp4"},
    };
    for (const auto& r : rows) {
        const ToolOutcome o = s.run(r.command);
        EXPECT_EQ(o.code, 1) << r.what << ": " << o.err;
        EXPECT_NE(o.err.find(r.message), std::string::npos) << r.what << ": " << o.err;
        for (const std::string& name : s.entries(frames)) EXPECT_TRUE(false) << r.what << " left " << name;
    }
}

}  // namespace
