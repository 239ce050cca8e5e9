// textc on the shipped texts and on damaged copies of them: each fault is one
// "file:line: message" line, every fault of the file in one run, exit code 1 and no output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tool_runner.h"

namespace {

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// 1-based line number of the first line equal to line.
int line_of(const std::string& text, const std::string& line) {
    int n = 1;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (text.compare(at, end - at, line) == 0) return n;
        at = end + 1;
        ++n;
    }
    return 0;
}

// Line n (1-based) of text, without its line end; empty past the end.
std::string line_at(const std::string& text, int n) {
    size_t at = 0;
    for (int k = 1; k < n; ++k) {
        at = text.find('\n', at);
        if (at == std::string::npos) return "";
        ++at;
    }
    return text.substr(at, text.find('\n', at) - at);
}

// text with the first line equal to from replaced by to (which may hold several lines).
std::string replaced(const std::string& text, const std::string& from, const std::string& to) {
    const size_t at = text.find("\n" + from + "\n");
    if (at == std::string::npos) return text;
    return text.substr(0, at + 1) + to + text.substr(at + 1 + from.size());
}

struct Textc {
    std::string tool = tool_path("textc");
    std::string font = std::string(KDX_BINARY_DIR) + "/content/font.eimg";
    std::string texts = read_text(std::string(KDX_SOURCE_DIR) + "/content/texts.txt");
};

}  // namespace

TEST(Textc, ShippedTextsGiveTheBuiltEntry) {
    Textc t;
    if (!tool_built(t.tool)) GTEST_SKIP() << "textc not built";
    ToolScratch s;
    const std::string in = std::string(KDX_SOURCE_DIR) + "/content/texts.txt";
    const ToolOutcome r = s.run(t.tool + " " + in + " " + t.font + " " + s.dir + "/texts.bin");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string entry = read_text(s.dir + "/texts.bin");
    EXPECT_EQ(entry, read_text(std::string(KDX_BINARY_DIR) + "/content/texts.bin"));
    // the layout the show reads: 4 x 12 slots of 44 bytes, then the scroll text and its zero
    ASSERT_EQ(entry.size(), size_t(4 * 12 * 44 + 424 + 1));
    EXPECT_EQ(std::string(entry.c_str() + 44), "KDX - PAULA");
    EXPECT_EQ(entry.substr(44 + 11, 44 - 11), std::string(44 - 11, '\0')) << "the slot's bytes after the line";
    const std::string scroll_first = line_at(t.texts, line_of(t.texts, "== scroll") + 1);
    ASSERT_FALSE(scroll_first.empty());
    EXPECT_EQ(entry.substr(4 * 12 * 44, scroll_first.size() - 1), scroll_first.substr(0, scroll_first.size() - 1))
        << "the scroll text from its first line on, without the line's end mark";
    EXPECT_EQ(entry.back(), '\0');
}

TEST(Textc, FaultsNameTheLine) {
    Textc t;
    if (!tool_built(t.tool)) GTEST_SKIP() << "textc not built";
    ASSERT_NE(line_of(t.texts, "KDX - PAULA"), 0) << "the cases below edit that line";
    const int title = line_of(t.texts, "KDX - PAULA");
    const int scroll = line_of(t.texts, "== scroll");
    const int first_page = line_of(t.texts, "== page: the title");
    const std::string scroll_first = line_at(t.texts, scroll + 1);
    ASSERT_TRUE(!scroll_first.empty() && scroll_first.back() == '|') << "the cases below cut the first scroll line";
    const struct {
        const char* what;
        std::string text;
        int line;
        const char* message;
        int lines = 1;  // problems reported
    } cases[] = {
        {"44 characters", replaced(t.texts, "KDX - PAULA", std::string(44, 'I')), title, "44 characters"},
        {"trailing space", replaced(t.texts, "KDX - PAULA", "KDX - PAULA "), title, "space at the start or end"},
        {"a tab", replaced(t.texts, "KDX - PAULA", "KDX\t- PAULA"), title, "byte 0x09"},
        {"UTF-8", replaced(t.texts, "KDX - PAULA", "KDX - P\xC3\x84ULA"), title, "byte 0xC3"},
        {"thirteen lines", replaced(t.texts, "KDX - PAULA", "KDX\nPAULA"), title + 11, "line 13 of the page"},
        {"eleven lines", replaced(t.texts, "KDX - PAULA\n" + std::string(42, '-'), "KDX - PAULA"), first_page,
         "has 11 lines"},
        {"scroll line without its end mark",
         replaced(t.texts, scroll_first, scroll_first.substr(0, scroll_first.size() - 1)), scroll + 1, "ends in '|'"},
        {"scroll text one short", replaced(t.texts, scroll_first, scroll_first.substr(1)), scroll, "423 characters"},
        {"a fifth page", replaced(t.texts, "== scroll", "== page\n\n\n\n\n\n\n\n\n\n\nX\n\n== scroll"), scroll,
         "a fifth page"},
        // its lines are skipped: the file then has no scroll text
        {"unknown section", replaced(t.texts, "== scroll", "== scrolls"), scroll, "unknown section", 2},
        {"text before the pages", "HELLO\n" + t.texts, 1, "before the first page"},
    };
    ToolScratch s;
    const std::string out = s.dir + "/texts.bin";
    // A font whose 127 glyphs are all 8 pixels wide: the 42-dash ruler no longer fits the page.
    std::string fat = std::string("EIMG") + '\xF8' + '\x03' + '\x06' + '\0' + '\x04' + '\0' + '\x02' + '\0';
    fat += std::string("\xE8\x0B\0\0", 4) + std::string(4, '\0') + std::string(4, '\xFF') + std::string(3048, '\x11');
    {
        const std::string in = s.write("texts.txt", t.texts);
        const ToolOutcome r = s.run(t.tool + " " + in + " " + s.write("fat.eimg", fat) + " " + out);
        EXPECT_EQ(r.code, 1);
        // every line of the pages too wide, the ruler first
        EXPECT_EQ(
            r.err.rfind(in + ":" + std::to_string(first_page + 1) + ": the line is 377 pixels wide; the page is 288\n",
                        0),
            0u)
            << r.err;
        EXPECT_GT(line_count(r.err), 10) << r.err;
        for (size_t at = 0; at < r.err.size(); at = r.err.find('\n', at) + 1)
            EXPECT_NE(r.err.substr(at, r.err.find('\n', at) - at).find(" pixels wide; the page is 288"),
                      std::string::npos)
                << r.err;
        EXPECT_NE(access(out.c_str(), F_OK), 0) << "output left behind";
    }
    for (const auto& c : cases) {
        ASSERT_NE(c.text, t.texts) << c.what << ": the fixture did not change";
        const std::string in = s.write("texts.txt", c.text);
        const ToolOutcome r = s.run(t.tool + " " + in + " " + t.font + " " + out);
        EXPECT_EQ(r.code, 1) << c.what;
        EXPECT_EQ(line_count(r.err), c.lines) << c.what << ": " << r.err;
        EXPECT_EQ(r.err.rfind(in + ":" + std::to_string(c.line) + ": ", 0), 0u) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
        EXPECT_NE(access(out.c_str(), F_OK), 0) << c.what << ": output left behind";
    }
}

// Faults in three places of one file: all three in one run, in the order of their lines.
TEST(Textc, EveryFaultOfTheFileInOneRun) {
    Textc t;
    if (!tool_built(t.tool)) GTEST_SKIP() << "textc not built";
    // the first text line under the title's ruler, and the first line of the scroll text
    const std::string page_line = line_at(t.texts, line_of(t.texts, "KDX - PAULA") + 2);
    const std::string scroll_first = line_at(t.texts, line_of(t.texts, "== scroll") + 1);
    ASSERT_FALSE(page_line.empty() || page_line[0] == '-') << page_line;
    ASSERT_TRUE(!scroll_first.empty() && scroll_first.back() == '|') << scroll_first;
    std::string text = replaced(t.texts, "KDX - PAULA", "KDX - PAULA ");
    text = replaced(text, page_line, std::string(44, 'I'));
    text = replaced(text, scroll_first, scroll_first.substr(1));
    ToolScratch s;
    const std::string in = s.write("texts.txt", text);
    const ToolOutcome r = s.run(t.tool + " " + in + " " + t.font + " " + s.dir + "/texts.bin");
    EXPECT_EQ(r.code, 1);
    const std::string at = in + ":";
    EXPECT_EQ(r.err, at + std::to_string(line_of(text, "KDX - PAULA ")) +
                         ": a space at the start or end would move the centred line off the middle\n" + at +
                         std::to_string(line_of(text, std::string(44, 'I'))) +
                         ": the line has 44 characters; a page line holds 43\n" + at +
                         std::to_string(line_of(text, "== scroll")) +
                         ": the scroll text is 423 characters; the show's scroll pass takes 424 (add 1)\n");
    EXPECT_NE(access((s.dir + "/texts.bin").c_str(), F_OK), 0) << "output left behind";
}
