// textc TEXTS FONT.eimg OUT.cpp: turns the show's texts into the C++ source of the
// built-in data (page_texts, scroll_text), checking every rule the text pages and the
// scroller rely on against the font the show ships. Faults are "file:line: message".
//
// The texts file, read up to 1 MiB:
//   # ...            comment lines, before the first section only
//   == page[: NOTE]  a text page: the next twelve lines, as they appear (empty ones too)
//   == scroll        the scroll text: each line ends in '|', which is dropped (so that the
//                    spaces before it stay visible); the lines join without a separator
// The file holds four pages, then the scroll text.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "fx/text_pages.h"
#include "tools/common/tool_io.h"
#include "tools/common/tool_main.h"

namespace {

constexpr size_t textc_max_source = size_t(1) << 20;
constexpr size_t textc_max_font = size_t(4) << 20;
constexpr int textc_pages = 4;
// the scroller's pass of 71.04 s (the timeline wraps after 16 pixels a character)
constexpr size_t textc_scroll_length = 424;
constexpr int font_cells = 127;
constexpr int font_rows = 6;

struct Font {
    uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    ~Font() { mem_free(pixels); }
};

struct Texts {
    std::vector<std::string> pages[textc_pages];
    int page_line[textc_pages] = {};  // the header's line
    std::vector<int> lines[textc_pages];
    std::string scroll;
    int scroll_line = 0;
};

struct Checker {
    const char* file;
    const Font* font;
    std::string error;
    bool at(int line, const std::string& message) {
        error = std::string(file) + ":" + std::to_string(line) + ": " + message;
        return false;
    }
    // Every byte printable ASCII with a glyph in the font (or a space).
    bool characters(int line, const std::string& text) {
        for (size_t i = 0; i < text.size(); ++i) {
            const uint8_t c = static_cast<uint8_t>(text[i]);
            if (c == ' ') continue;
            if (c < 33 || c > 126) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "0x%02X", c);
                return at(line,
                          "column " + std::to_string(i + 1) + ": byte " + hex + " is not a printable ASCII character");
            }
            if (textpage_glyph_extent(font->pixels, font->width, c, nullptr, nullptr) == 0)
                return at(line, "column " + std::to_string(i + 1) + ": the font has no glyph for '" +
                                    std::string(1, char(c)) + "'");
        }
        return true;
    }
};

bool parse(const std::string& text, Checker& ck, Texts* out) {
    enum { preamble, page, scroll } section = preamble;
    int pages = 0, line = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string s = text.substr(at, end - at);
        at = end + 1;
        ++line;
        if (!s.empty() && s.back() == '\r') s.pop_back();
        if (s.rfind("==", 0) == 0) {
            const std::string head = s.substr(2);
            const size_t word = head.find_first_not_of(' ');
            const std::string name = word == std::string::npos ? "" : head.substr(word);
            if (section == scroll) return ck.at(line, "nothing may follow the scroll text");
            if (name == "page" || name.rfind("page:", 0) == 0) {
                if (pages == textc_pages)
                    return ck.at(line, "a fifth page: the show has " + std::to_string(textc_pages));
                out->page_line[pages++] = line;
                section = page;
            } else if (name == "scroll") {
                if (pages != textc_pages)
                    return ck.at(line, "the scroll text comes after the " + std::to_string(textc_pages) + " pages; " +
                                           std::to_string(pages) + " so far");
                out->scroll_line = line;
                section = scroll;
            } else {
                return ck.at(line, "unknown section '" + s + "' (== page or == scroll)");
            }
            continue;
        }
        if (section == preamble) {
            if (s.empty() || s[0] == '#') continue;
            return ck.at(line, "text before the first page (sections start with '== page')");
        }
        if (section == page) {
            out->pages[pages - 1].push_back(s);
            out->lines[pages - 1].push_back(line);
            continue;
        }
        if (s.empty()) continue;
        if (s.back() != '|') return ck.at(line, "a scroll line ends in '|' (the spaces before it count)");
        s.pop_back();
        if (!ck.characters(line, s)) return false;
        out->scroll += s;
    }
    if (pages < textc_pages)
        return ck.at(line, std::to_string(pages) + " pages; the show has " + std::to_string(textc_pages));
    if (out->scroll_line == 0) return ck.at(line, "no scroll text ('== scroll' after the pages)");
    return true;
}

bool check_pages(Texts& t, Checker& ck) {
    for (int p = 0; p < textc_pages; ++p) {
        std::vector<std::string>& lines = t.pages[p];
        // a page's empty lines before the next section belong to it
        if (int(lines.size()) > textpage_bands)
            return ck.at(t.lines[p][textpage_bands], "line " + std::to_string(textpage_bands + 1) +
                                                         " of the page; a page has " + std::to_string(textpage_bands) +
                                                         " (empty ones count)");
        if (int(lines.size()) != textpage_bands)
            return ck.at(t.page_line[p], "the page has " + std::to_string(lines.size()) + " lines; it needs " +
                                             std::to_string(textpage_bands) + " (empty ones count)");
        bool any = false;
        for (int k = 0; k < textpage_bands; ++k) {
            const std::string& s = lines[k];
            const int line = t.lines[p][k];
            if (s.empty()) continue;
            any = true;
            if (s.size() >= size_t(textpage_slot))
                return ck.at(line, "the line has " + std::to_string(s.size()) + " characters; a page line holds " +
                                       std::to_string(textpage_slot - 1));
            if (s.front() == ' ' || s.back() == ' ')
                return ck.at(line, "a space at the start or end would move the centred line off the middle");
            if (!ck.characters(line, s)) return false;
            const int w = textpage_line_width(ck.font->pixels, ck.font->width, s.c_str());
            if (w > textpage_width)
                return ck.at(line, "the line is " + std::to_string(w) + " pixels wide; the page is " +
                                       std::to_string(textpage_width));
        }
        if (!any) return ck.at(t.page_line[p], "the page has no text");
    }
    if (t.scroll.size() != textc_scroll_length) {
        const long d = long(t.scroll.size()) - long(textc_scroll_length);
        return ck.at(t.scroll_line, "the scroll text is " + std::to_string(t.scroll.size()) +
                                        " characters; the show's " + "scroll pass takes " +
                                        std::to_string(textc_scroll_length) + " (" + (d > 0 ? "remove " : "add ") +
                                        std::to_string(d > 0 ? d : -d) + ")");
    }
    return true;
}

std::string quoted(const std::string& s) {
    std::string q = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    // "??" followed by certain characters would be a trigraph in older dialects; keep them apart
    std::string out;
    for (size_t i = 0; i < q.size(); ++i) {
        out += q[i];
        if (q[i] == '?' && i + 1 < q.size() && q[i + 1] == '?') out += "\" \"";
    }
    return out + "\"";
}

std::string source(const Texts& t, const char* file) {
    std::string s = "// Generated by textc from " + std::string(file) + ": edit that file, not this one.\n";
    s += "#include \"fx/texts.h\"\n\nconst char page_texts[4][12][44] = {\n";
    for (int p = 0; p < textc_pages; ++p) {
        s += "    {\n";
        for (const std::string& line : t.pages[p]) s += "        " + quoted(line) + ",\n";
        s += "    },\n";
    }
    s += "};\n\nconst char scroll_text[] =\n";
    for (size_t i = 0; i < t.scroll.size(); i += 64) s += "    " + quoted(t.scroll.substr(i, 64)) + "\n";
    s += "    ;\n";
    return s;
}

int textc_main(int argc, char** argv) {
    if (!tool_plain_arguments(argc, argv, 3)) return usage_error_arguments(argc, argv, 3);
    std::vector<uint8_t> text, font_bytes;
    std::string error;
    if (!read_file(argv[1], textc_max_source, &text, &error)) return fail(error);
    if (!read_file(argv[2], textc_max_font, &font_bytes, &error)) return fail(error);
    Font font;
    if (!image_decode_memory(font_bytes.data(), static_cast<uint32_t>(font_bytes.size()), &font.pixels, &font.width,
                             &font.height))
        return fail(std::string(argv[2]) + ": not a valid EIMG image: " + asset_failure_reason());
    if (font.width != font_cells * 8 || font.height < font_rows)
        return fail(std::string(argv[2]) + ": the font is " + std::to_string(font.width) + " x " +
                    std::to_string(font.height) + "; the show reads 127 cells of 8 x 6");
    Checker ck{argv[1], &font, {}};
    Texts texts;
    if (!parse(std::string(text.begin(), text.end()), ck, &texts) || !check_pages(texts, ck)) {
        std::fprintf(stderr, "%s\n", ck.error.c_str());  // "file:line: message", as compilers print it
        return 1;
    }
    const std::string out = source(texts, argv[1]);
    if (!write_text_file(argv[3], out, &error)) return fail(error);
    return 0;
}

const ToolInfo textc_info = {"textc", "textc TEXTS.txt FONT.eimg OUT.cpp",
                             "Checks the texts file (four pages of twelve lines, then the scroll text) against the\n"
                             "font and writes it as the C++ source of the show's built-in texts. Each problem is\n"
                             "one line \"file:line: message\", as compilers print them.\n"};

}  // namespace

int main(int argc, char** argv) { return tool_run(textc_info, argc, argv, textc_main); }
