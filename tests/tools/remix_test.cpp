// The remix from bytes: each input replaces its part as the build's own code makes it and
// the other parts stay byte for byte, every problem of every input in one run in the
// build's words, the kept texts checked against a new font, a release of two contents
// refused, the sizes against 65,536 bytes with a warning naming the part that makes most
// of a program, and the texts a program carries given back as a texts file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "tests/tools/test_bytes.h"
#include "tests/tools/tool_runner.h"
#include "tools/common/tool_io.h"
#include "tools/eimgpack/eimg_convert.h"
#include "tools/remix/bundle_make.h"
#include "tools/remix/remix.h"
#include "tools/remix/remix_content.h"
#include "tools/songc/song_check.h"
#include "tools/songc/songc.h"
#include "tools/textc/texts_compile.h"

namespace {

std::vector<uint8_t> built(const std::string& name) {
    return file_bytes(std::string(KDX_BINARY_DIR) + "/content/" + name);
}

std::vector<uint8_t> bytes_of(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::string shipped_texts() {
    const std::vector<uint8_t> t = file_bytes(std::string(KDX_SOURCE_DIR) + "/content/texts.txt");
    return std::string(t.begin(), t.end());
}

// text with its first line equal to from replaced by to
std::string replaced(const std::string& text, const std::string& from, const std::string& to) {
    const size_t at = text.find("\n" + from + "\n");
    return at == std::string::npos ? text : text.substr(0, at + 1) + to + text.substr(at + 1 + from.size());
}

// text with the k-th line after the first line that starts with marker (k 1: the next one)
// replaced by what edit makes of it, whatever today's wording of that line is
template <typename Edit>
std::string with_line(const std::string& text, const std::string& marker, int k, Edit edit) {
    size_t at = text.rfind(marker, 0) == 0 ? 0 : text.find("\n" + marker);
    if (at == std::string::npos) return text;
    if (at != 0) ++at;
    for (int i = 0; i < k && at != std::string::npos; ++i) {
        at = text.find('\n', at);
        if (at != std::string::npos) ++at;
    }
    if (at == std::string::npos) return text;
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    return text.substr(0, at) + edit(line) + (end == std::string::npos ? "" : text.substr(end));
}

const BundlePart* part_named(const std::vector<BundlePart>& parts, const std::string& name) {
    for (const BundlePart& p : parts) {
        if (p.name == name) return &p;
    }
    return nullptr;
}

std::vector<BundlePart> parts_of(const std::vector<uint8_t>& block) {
    std::vector<BundlePart> parts;
    std::string error;
    EXPECT_TRUE(bundle_parts(block, &parts, &error)) << error;
    return parts;
}

// A w x h PNG of one opaque colour with a transparent frame of 2 pixels, or of n colours
// (a row of n vertical stripes) when n is above 1.
std::vector<uint8_t> png(int w, int h, int n = 1) {
    std::vector<uint8_t> rgba(size_t(w) * h * 4, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
            if (n == 1 && (x < 2 || y < 2 || x >= w - 2 || y >= h - 2)) continue;
            const int c = n == 1 ? 0 : x * n / w;
            p[0] = uint8_t(255 - c * 13);
            p[1] = uint8_t(c * 15);
            p[2] = 255;
            p[3] = 255;
        }
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(encode_png(rgba.data(), w, h, true, -1, &out, &error)) << error;
    return out;
}

// The built song with another signature at byte 1080 (six channels): refused by the loader.
std::vector<uint8_t> six_channel_module() {
    std::vector<uint8_t> m = built("song.mod");
    if (m.size() > 1084) std::memcpy(&m[1080], "6CHN", 4);
    return m;
}

// The built block remixed as a site's block with these inputs; its block, or none.
std::vector<uint8_t> remixed(const RemixInputs& in, RemixReport* report) {
    std::vector<RemixFile> outputs;
    if (!remix({{"web/content.bin", built("kdx.bundle")}}, in, 0, &outputs, report)) return {};
    return outputs.at(0).bytes;
}

void give(RemixInputs* in, RemixInput input, const std::string& name, const std::vector<uint8_t>& bytes) {
    in->given[input] = true;
    in->file[input] = RemixFile{name, bytes};
}

}  // namespace

TEST(Remix, EachInputReplacesItsPartAsTheBuildMakesIt) {
    const std::vector<uint8_t> old = built("kdx.bundle"), module = built("song.mod");
    ASSERT_FALSE(old.empty());
    ASSERT_FALSE(module.empty());
    const std::string texts = replaced(shipped_texts(), "KDX - PAULA", "A GROUP - ITS OWN INTRO");
    RemixInputs c;
    give(&c, remix_song, "tune.mod", module);
    give(&c, remix_logo, "logo.png", png(136, 30));
    give(&c, remix_texts, "texts.txt", bytes_of(texts));
    RemixReport report;
    const std::vector<uint8_t> block = remixed(c, &report);
    ASSERT_FALSE(block.empty()) << report.problems[0];
    const std::vector<BundlePart> before = parts_of(old), after = parts_of(block);
    ASSERT_EQ(before.size(), after.size());
    std::string error;
    // the song as -DKDX_SONG stores a module: its delta form
    std::vector<uint8_t> form;
    ASSERT_TRUE(songc_delta_form(module, &form, nullptr, &error));
    BundlePart expected;
    ASSERT_TRUE(bundle_part_pack("song.mod", asset_kind_module_delta, form, &expected, &error));
    EXPECT_EQ(part_named(after, "song.mod")->packed, expected.packed);
    EXPECT_EQ(part_named(after, "song.mod")->kind, uint32_t(asset_kind_module_delta));
    // the logo as eimgpack --as logo makes it
    std::vector<uint8_t> eimg;
    std::vector<std::string> problems;
    const RemixFile& logo = c.file[remix_logo];
    ASSERT_TRUE(eimgpack_convert("logo.png", logo.bytes.data(), logo.bytes.size(), EimgRole::logo, &eimg, &problems));
    ASSERT_TRUE(bundle_part_pack("kdx.png", asset_kind_image, eimg, &expected, &error));
    EXPECT_EQ(part_named(after, "kdx.png")->packed, expected.packed);
    // the texts as textc makes them
    const std::vector<uint8_t> font_eimg = built("font.eimg");
    TextsFont font;
    TextsData data;
    ASSERT_TRUE(textc_font("font", font_eimg.data(), font_eimg.size(), &font, &error));
    const RemixFile& t = c.file[remix_texts];
    ASSERT_TRUE(textc_compile("texts.txt", t.bytes.data(), t.bytes.size(), font, &data, &problems));
    ASSERT_TRUE(bundle_part_pack("texts", asset_kind_texts, textc_entry(data), &expected, &error));
    EXPECT_EQ(part_named(after, "texts")->packed, expected.packed);
    // what was left out stays as it was, in its place
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].name, before[i].name);
        if (before[i].name == "font.png" || before[i].name == "splash.png") {
            EXPECT_EQ(after[i].packed, before[i].packed) << before[i].name;
        }
    }
    EXPECT_TRUE(report.problems.empty());
}

TEST(Remix, ASongSourceIsCompiledToTheRecipeForm) {
    RemixInputs c;
    give(&c, remix_song, "tune.song", file_bytes(std::string(KDX_SOURCE_DIR) + "/content/song/kdx_intro.song"));
    RemixReport report;
    // the show's own song is a song source: the block the build made
    EXPECT_EQ(remixed(c, &report), built("kdx.bundle")) << (report.problems.empty() ? "" : report.problems[0]);
    // a fault in a source: songc's line
    give(&c, remix_song, "bad.song", bytes_of("title \"x\"\ntempo 125\n"));
    report = RemixReport{};
    EXPECT_TRUE(remixed(c, &report).empty());
    ASSERT_EQ(report.problems.size(), 1u);
    EXPECT_EQ(report.problems[0].rfind("bad.song:2: ", 0), 0u) << report.problems[0];
}

// One run names every problem of every input, in the words of songc --check, eimgpack and
// textc, and makes no block.
TEST(Remix, EveryProblemOfEveryInputInOneRun) {
    // on the first page: a space after the title, a line too long (the fifth); the scroll
    // text one character short
    const std::string shipped = shipped_texts();
    const std::string title = with_line(shipped, "== page", 2, [](const std::string& l) { return l + " "; });
    const std::string wide = with_line(title, "== page", 5, [](const std::string&) { return std::string(44, 'I'); });
    const std::string texts = with_line(wide, "== scroll", 1, [](const std::string& l) { return l.substr(1); });
    ASSERT_TRUE(title != shipped && wide != title && texts != wide);
    RemixInputs c;
    give(&c, remix_song, "six.mod", six_channel_module());
    give(&c, remix_logo, "many.png", png(64, 16, 17));
    give(&c, remix_splash, "tall.png", png(100, 60));
    give(&c, remix_texts, "texts.txt", bytes_of(texts));
    RemixReport report;
    EXPECT_TRUE(remixed(c, &report).empty());
    const RemixFile& song = c.file[remix_song];
    SongCheck check;
    song_check(song.bytes.data(), song.bytes.size(), &check);
    // in the order remix takes them: the pictures, the song, the texts
    std::vector<std::string> expected;
    for (const RemixFile* f : {&c.file[remix_splash], &c.file[remix_logo]}) {
        std::vector<uint8_t> eimg;
        std::vector<std::string> problems;
        eimgpack_convert(f->name, f->bytes.data(), f->bytes.size(),
                         f == &c.file[remix_logo] ? EimgRole::logo : EimgRole::splash, &eimg, &problems);
        ASSERT_FALSE(problems.empty()) << f->name;
        expected.insert(expected.end(), problems.begin(), problems.end());
    }
    EXPECT_NE(expected[1].find("16"), std::string::npos) << expected[1];
    expected.push_back("six.mod: " + check.refusal);
    // the texts against the built font: three problems, one line each with its line
    const std::vector<uint8_t> font_eimg = built("font.eimg");
    TextsFont font;
    TextsData data;
    std::string error;
    std::vector<std::string> problems;
    ASSERT_TRUE(textc_font("font", font_eimg.data(), font_eimg.size(), &font, &error));
    const RemixFile& t = c.file[remix_texts];
    EXPECT_FALSE(textc_compile("texts.txt", t.bytes.data(), t.bytes.size(), font, &data, &problems));
    ASSERT_EQ(problems.size(), 3u);
    expected.insert(expected.end(), problems.begin(), problems.end());
    EXPECT_EQ(report.problems, expected);
    for (size_t i = expected.size() - 3; i < expected.size(); ++i)
        EXPECT_EQ(report.problems[i].rfind("texts.txt:", 0), 0u) << report.problems[i];
}

// A new font without the glyph of 'K': the texts the programs carry are checked against it
// as the build would check the texts file, under the name the caller gives them.
TEST(Remix, KeptTextsAreCheckedAgainstANewFont) {
    const std::vector<uint8_t> font_eimg = built("font.eimg");
    uint8_t* rgba = nullptr;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(image_decode_memory(font_eimg.data(), uint32_t(font_eimg.size()), &rgba, &w, &h));
    for (int y = 0; y < h; ++y) std::memset(rgba + (size_t(y) * w + 'K' * 8) * 4, 0, 8 * 4);
    RemixInputs c;
    std::string error;
    std::vector<uint8_t> font_png;
    ASSERT_TRUE(encode_png(rgba, w, h, true, -1, &font_png, &error)) << error;
    mem_free(rgba);
    give(&c, remix_font, "font.png", font_png);
    RemixReport report;
    EXPECT_TRUE(remixed(c, &report).empty());
    ASSERT_GE(report.problems.size(), 2u);
    for (size_t i = 0; i + 1 < report.problems.size(); ++i) {
        EXPECT_EQ(report.problems[i].rfind("texts:", 0), 0u) << report.problems[i];
        EXPECT_NE(report.problems[i].find("the font has no glyph for 'K'"), std::string::npos) << report.problems[i];
    }
    EXPECT_NE(report.problems.back().find("the texts web/content.bin carries do not fit the new font: give --texts"),
              std::string::npos)
        << report.problems.back();
    // the same font with new texts that have no K
    std::string texts = shipped_texts();
    for (char& ch : texts)
        if (ch == 'K') ch = 'C';
    give(&c, remix_texts, "texts.txt", bytes_of(texts));
    report = RemixReport{};
    EXPECT_FALSE(remixed(c, &report).empty()) << report.problems[0];
}

TEST(Remix, ProgramsOfTwoContentsAreRefused) {
    const std::vector<uint8_t> one = built("kdx.bundle");
    RemixInputs c;
    give(&c, remix_texts, "texts.txt", bytes_of(replaced(shipped_texts(), "KDX - PAULA", "ANOTHER")));
    RemixReport report;
    const std::vector<uint8_t> other = remixed(c, &report);
    ASSERT_FALSE(other.empty());
    std::vector<RemixFile> outputs = {{"stale", {}}};
    report = RemixReport{};
    EXPECT_FALSE(remix({{"kdx_intro", one}, {"web/content.bin", other}}, c, 0, &outputs, &report));
    ASSERT_EQ(report.problems.size(), 1u);
    EXPECT_NE(report.problems[0].find("web/content.bin carries other content than kdx_intro"), std::string::npos)
        << report.problems[0];
    EXPECT_TRUE(outputs.empty());
}

// 85 KB of noise as the song's sample: the site is above the limit, and the warning says
// that the song makes most of it; a small song gives the size line alone.
TEST(Remix, EachOutputsSizeAndAWarningAboveTheLimit) {
    std::vector<uint8_t> noisy = built("song.mod");
    ASSERT_GT(noisy.size(), 1084u);
    // sample 1 of 42,000 words of noise after the patterns
    noisy[20 + 22] = uint8_t(42000 >> 8);
    noisy[20 + 23] = uint8_t(42000 & 0xFF);
    uint32_t highest = 0;
    for (int p = 0; p < 128; ++p) highest = std::max<uint32_t>(highest, noisy[952 + p]);
    noisy.resize(1084 + (highest + 1) * 1024);
    uint32_t x = 1;
    for (int i = 0; i < 84000; ++i) noisy.push_back(uint8_t((x = x * 1664525u + 1013904223u) >> 24));
    const std::vector<uint8_t> old = built("kdx.bundle");
    for (bool big : {false, true}) {
        SCOPED_TRACE(big);
        RemixInputs c;
        give(&c, remix_song, "tune.mod", big ? noisy : built("song.mod"));
        std::vector<RemixFile> outputs;
        RemixReport report;
        ASSERT_TRUE(remix({{"web/content.bin", old}}, c, 30000, &outputs, &report))
            << (report.problems.empty() ? "" : report.problems[0]);
        ASSERT_EQ(outputs.size(), 1u);
        ASSERT_EQ(report.sizes.size(), 1u);
        EXPECT_EQ(report.sizes[0].rfind("web/: ", 0), 0u) << report.sizes[0];
        EXPECT_NE(report.sizes[0].find("the site's files together"), std::string::npos) << report.sizes[0];
        const bool above = outputs[0].bytes.size() + 30000 > 65536;
        EXPECT_EQ(above, big);
        size_t warnings = 0;
        for (const std::string& w : report.warnings) {
            if (w.find("above the 65,536 of a 64k intro") == std::string::npos) continue;
            ++warnings;
            EXPECT_NE(w.find("most of it is the song tune.mod"), std::string::npos) << w;
        }
        EXPECT_EQ(warnings, big ? 1u : 0u);
    }
}

TEST(Remix, TheTextsFileOfABlockCompilesBackToItsTexts) {
    const std::vector<uint8_t> block = built("kdx.bundle"), font_eimg = built("font.eimg");
    std::string text, error;
    ASSERT_TRUE(remix_texts_file(block, &text, &error)) << error;
    TextsFont font;
    TextsData data;
    std::vector<std::string> problems;
    ASSERT_TRUE(textc_font("font", font_eimg.data(), font_eimg.size(), &font, &error));
    ASSERT_TRUE(
        textc_compile("back.txt", reinterpret_cast<const uint8_t*>(text.data()), text.size(), font, &data, &problems))
        << problems[0];
    EXPECT_EQ(textc_entry(data), built("texts.bin"));
}

// The tool: a release folder (here kdx_capture as its Linux program, and a site) remixed
// into another; problems leave nothing written, as does a folder it cannot write.
TEST(RemixTool, WritesTheOutputsOrNothing) {
    const std::string remix = tool_path("kdx_remix"), capture = tool_path("kdx_capture");
    if (!tool_built(remix) || !tool_built(capture)) GTEST_SKIP() << "no kdx_remix or kdx_capture";
    ToolScratch s;
    ASSERT_EQ(s.run("mkdir -p " + s.dir + "/from/web && cp " + capture + " " + s.dir + "/from/kdx_intro && cp " +
                    std::string(KDX_BINARY_DIR) + "/content/kdx.bundle " + s.dir +
                    "/from/web/content.bin && echo page >" + s.dir + "/from/web/index.html")
                  .code,
              0);
    const std::string texts = s.write("texts.txt", replaced(shipped_texts(), "KDX - PAULA", "OURS"));
    const std::string bad = s.write("bad.txt", replaced(shipped_texts(), "KDX - PAULA", std::string(50, 'X')));
    const std::string from = " --from " + s.dir + "/from";
    // a refused input: its line, exit code 1, no output folder
    ToolOutcome r = s.run(remix + from + " --out " + s.dir + "/out --texts " + bad);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("kdx_remix: " + bad + ":"), std::string::npos) << r.err;
    EXPECT_NE(access((s.dir + "/out").c_str(), F_OK), 0) << "output left behind";
    // --out the same folder as --from: a usage error
    EXPECT_EQ(s.run(remix + from + " --out " + s.dir + "/from/. --texts " + texts).code, 2);
    // a folder it cannot write: one line, nothing left
    r = s.run(remix + from + " --out /proc/kdx_cannot_exist --texts " + texts);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(line_count(r.err), 1) << r.err;
    // done: both outputs carry the new texts, the site's page is copied, the program runs
    r = s.run(remix + from + " --out " + s.dir + "/out --texts " + texts);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(file_bytes(s.dir + "/out/web/index.html"), file_bytes(s.dir + "/from/web/index.html"));
    EXPECT_EQ(s.run(s.dir + "/out/kdx_intro --dump-assets " + s.dir + "/dump").code, 0);
    r = s.run(remix + " --texts-of " + s.dir + "/out/kdx_intro " + s.dir + "/back.txt && " + remix + " --texts-of " +
              s.dir + "/out/web " + s.dir + "/back_web.txt");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<uint8_t> back = file_bytes(s.dir + "/back.txt");
    EXPECT_NE(std::string(back.begin(), back.end()).find("\nOURS\n"), std::string::npos);
    EXPECT_EQ(back, file_bytes(s.dir + "/back_web.txt"));
}
