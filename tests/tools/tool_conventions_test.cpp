// The command-line conventions every tool in <build>/bin keeps: --help and -h print the
// usage to stdout with exit code 0; --version prints "TOOL VERSION"; a usage error is
// "TOOL: message" and the usage on stderr with exit code 2; a failure of the work is one
// line "TOOL: message" with exit code 1; neither leaves a file behind. A new tool needs a
// row here: the test fails on any program in bin/ without one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace {

struct ToolRow {
    const char* name;
    // command lines (run in a scratch folder holding the files below) that are usage errors
    std::vector<const char*> usage_errors;
    // a command line whose work fails: its input is missing
    const char* failure;
};

// In the scratch folder: in.txt (a text picture), in.bin, in.mod (not a module).
const ToolRow rows[] = {
    {"zx0pack",
     {"", "in.bin", "in.bin out extra", "--bogus in.bin out", "-d in.bin out", "-d in.bin out 0", "-d in.bin out 12x",
      "-d in.bin out 99999999"},
     "missing.bin out"},
    {"eimgpack",
     {"", "in.txt", "in.txt out extra", "--as", "--as logo in.txt", "--as title in.txt out", "--bogus in.txt out",
      "in.txt --bogus"},
     "missing.png out"},
    {"textc", {"", "in.txt in.bin", "in.txt in.bin out extra", "--bogus in.txt in.bin out"}, "missing.txt in.bin out"},
    {"picture_dump",
     {"", "kdx.png", "--backdrop kdx.png", "--bogus kdx.png out", "kdx.png out extra"},
     "missing.eimg out"},
    {"iconrender",
     {"", "in.bin 32", "in.bin 15 out", "in.bin 32px out", "in.bin 2000 out", "--bogus 32 out"},
     "missing.eimg 32 out"},
    {"songc",
     {"", "in.txt", "in.txt out extra", "in.txt --info", "--check in.mod", "--from-mod in.mod out extra",
      "--bogus in.txt out"},
     "missing.song out"},
    {"exepack", {"", "in.bin in.bin", "in.bin in.bin out extra", "--bogus in.bin in.bin out"}, "missing in.bin out"},
    {"modrender",
     {"", "in.mod", "in.mod out --bogus", "in.mod out extra", "in.mod out --loops 0", "in.mod out --seconds nan",
      "in.mod --info --raw"},
     "missing.mod out"},
    {"bundlec",
     {"", "out.bin", "--bogus out.bin a=module:in.bin", "out.bin a:in.bin", "out.bin a=song:in.bin",
      "out.bin a=0:in.bin", "--source in.bin", "--source in.bin out extra", "--list", "--list in.bin extra"},
     "out.bin a=module:missing.bin"},
    {"kdx_remix",
     {"", "--bogus", "in.bin", "--info", "--hash", "--info --bogus in.bin", "--from .", "--from . --out o",
      "--from . --out o --song", "--from . --out o --song in.mod --song in.mod", "--texts-of in.bin",
      "--from . --out o --texts in.txt extra"},
     "--info missing.bin"},
    {"kdx_capture",
     {"", "--bogus", "out extra", "out --fps 0", "out --seconds nan", "out --escape-at 2 --seconds 3", "--dump-assets",
      "--dump-assets out extra"},
     "/proc/kdx_cannot_exist/out --seconds 1"},
};

// Programs in bin/ that are not tools: the packer's stub runs only as the head of a packed
// program, which owns its command line.
const std::set<std::string> not_tools = {"exepack_stub_linux"};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

TEST(ToolConventions, EveryProgramInBinHasARow) {
    const std::string bin = std::string(KDX_BINARY_DIR) + "/bin";
    ToolScratch s;
    std::vector<std::string> programs = s.entries(bin);
    ASSERT_FALSE(programs.empty()) << "nothing in " << bin;
    for (const std::string& name : programs) {
        struct stat st;
        if (stat((bin + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IXUSR) == 0) continue;
        const bool has_row =
            std::any_of(std::begin(rows), std::end(rows), [&](const ToolRow& r) { return name == r.name; });
        EXPECT_TRUE(has_row || not_tools.count(name) != 0) << name << " is in bin/ but has no row in this table";
    }
}

TEST(ToolConventions, HelpVersionUsageErrorsAndFailures) {
    int tested = 0;
    for (const ToolRow& row : rows) {
        const std::string tool = tool_path(row.name);
        if (!tool_built(tool)) continue;
        ++tested;
        ToolScratch s;
        s.write("in.txt", "palette . 0 0 0 0\npixels\n..\n");
        s.write("in.bin", "not much");
        s.write("in.mod", std::string(3000, 'x'));
        const auto sorted_entries = [&s] {
            std::vector<std::string> names = s.entries();
            std::sort(names.begin(), names.end());
            return names;
        };
        const std::vector<std::string> files = sorted_entries();
        const auto run = [&](const std::string& args) {
            return s.run_keeping_stdout("cd " + s.dir + " && timeout 60 " + tool + (args.empty() ? "" : " " + args));
        };
        const std::string usage = std::string("usage: ") + row.name + " ";

        for (const char* help : {"--help", "-h", "in.bin --help"}) {
            const ToolOutcome r = run(help);
            EXPECT_EQ(r.code, 0) << row.name << " " << help;
            EXPECT_TRUE(starts_with(r.out, usage)) << row.name << " " << help << ": " << r.out;
            EXPECT_NE(r.out.find("--version"), std::string::npos) << row.name << " " << help;
            EXPECT_EQ(r.err, "") << row.name << " " << help;
        }
        const ToolOutcome version = run("--version");
        EXPECT_EQ(version.code, 0) << row.name;
        EXPECT_EQ(version.out, std::string(row.name) + " " + KDX_VERSION + "\n") << row.name;

        for (const char* args : row.usage_errors) {
            const ToolOutcome r = run(args);
            const std::vector<std::string> lines = lines_of(r.err);
            EXPECT_EQ(r.code, 2) << row.name << " " << args << ": " << r.err;
            ASSERT_GE(lines.size(), 2u) << row.name << " " << args << ": " << r.err;
            EXPECT_TRUE(starts_with(lines[0], std::string(row.name) + ": "))
                << row.name << " " << args << ": " << r.err;
            EXPECT_TRUE(starts_with(lines[1], usage)) << row.name << " " << args << ": " << r.err;
            for (size_t i = 2; i < lines.size(); ++i)
                EXPECT_TRUE(starts_with(lines[i], std::string("       ") + row.name + " "))
                    << row.name << " " << args << ": " << r.err;
            EXPECT_EQ(r.out, "") << row.name << " " << args;
            EXPECT_EQ(sorted_entries(), files) << row.name << " " << args << ": a file was left behind";
        }

        const ToolOutcome r = run(row.failure);
        EXPECT_EQ(r.code, 1) << row.name << " " << row.failure << ": " << r.err;
        EXPECT_EQ(line_count(r.err), 1) << row.name << " " << row.failure << ": " << r.err;
        EXPECT_TRUE(starts_with(r.err, std::string(row.name) + ": ")) << row.name << ": " << r.err;
        EXPECT_EQ(sorted_entries(), files) << row.name << " " << row.failure << ": a file was left behind";
    }
    if (tested == 0) GTEST_SKIP() << "no tool built";
}

}  // namespace
