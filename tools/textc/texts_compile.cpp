// The texts file checked and compiled: see texts_compile.h.
#include "tools/textc/texts_compile.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "assets/assets.h"
#include "fx/text_pages.h"

namespace {

// With cells 8 pixels wide, textc_font accepts a sheet of exactly 127 * 8 = 1016 pixels across and
// at least font_rows high.
constexpr int font_cells = 127;
constexpr int font_rows = 6;

static_assert(texts_page_lines == textpage_bands, "a page is the text pages' twelve bands");

// The problems found so far, by line.
struct Problems {
    std::vector<std::pair<int, std::string>> list;
    // Always returns false, so a checking function can note a problem and fail in one statement.
    bool at(int line, const std::string& message) {
        list.emplace_back(line, message);
        return false;
    }
};

// The file as read, before the pages are checked.
struct Parsed {
    // Grows in step with lines: entry k of a page here and entry k there describe the same source
    // line.
    std::vector<std::string> page_texts[texts_pages];
    std::vector<int> lines[texts_pages];  // each page line's line in the file
    int page_line[texts_pages] = {};      // the header's line
    // Counts the headers accepted, so pages - 1 is the index of the page being filled.
    int pages = 0;
    std::string scroll;
    // 0 means no scroll header was met, which works because source lines count from 1.
    int scroll_line = 0;
    int last_line = 0;
};

// Every byte printable ASCII with a glyph in the font (or a space); the first that is not
// is the line's problem.
bool characters(Problems& p, const TextsFont& font, int line, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        // The cast keeps bytes from 0x80 up positive where char is signed, so they fail the range
        // test below and print as two hex digits.
        const uint8_t c = static_cast<uint8_t>(text[i]);
        // Spaces skip the glyph test, which takes an extent of 0 to mean that the font has no such
        // glyph.
        if (c == ' ') continue;
        if (c < 33 || c > 126) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", c);
            return p.at(line,
                        "column " + std::to_string(i + 1) + ": byte " + hex + " is not a printable ASCII character");
        }
        if (textpage_glyph_extent(font.rgba.data(), font.width, c, nullptr, nullptr) == 0)
            return p.at(line, "column " + std::to_string(i + 1) + ": the font has no glyph for '" +
                                  std::string(1, char(c)) + "'");
    }
    return true;
}

// Reads the sections. A fault is noted and reading goes on: a section that cannot be
// placed (unknown, a fifth page, anything after the scroll text) is skipped to the next.
void parse(const std::string& text, const TextsFont& font, Problems& p, Parsed* out) {
    // The section decides what a line that is not a header means: '#' starts a comment only in the
    // preamble, while in a page it is ordinary text.
    enum { preamble, page, scroll, skipped } section = preamble;
    bool stray_text = false, after_scroll = false;
    int line = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string s = text.substr(at, end - at);
        at = end + 1;
        ++line;
        // Files with CRLF line ends read the same; a '\r' left in place would count as a character
        // of the text.
        if (!s.empty() && s.back() == '\r') s.pop_back();
        // Headers are recognised in every section, so no line of a page or of the scroll text can
        // begin with "==".
        if (s.rfind("==", 0) == 0) {
            const std::string head = s.substr(2);
            const size_t word = head.find_first_not_of(' ');
            const std::string name = word == std::string::npos ? "" : head.substr(word);
            // Tested before the name, so a second scroll header is refused like a page would be.
            // Only the first such header is reported.
            if (out->scroll_line != 0) {
                if (!after_scroll) p.at(line, "nothing may follow the scroll text");
                after_scroll = true;
                section = skipped;
            } else if (name == "page" || name.rfind("page:", 0) == 0) {
                // Skipping the section keeps pages within the arrays of Parsed. A scroll header
                // after it is still accepted.
                if (out->pages == texts_pages) {
                    p.at(line, "a fifth page: the show has " + std::to_string(texts_pages));
                    section = skipped;
                } else {
                    out->page_line[out->pages++] = line;
                    section = page;
                }
            } else if (name == "scroll") {
                // A scroll header that comes too early is reported but still read, so the scroll
                // text gets its own checks in the same run.
                if (out->pages != texts_pages)
                    p.at(line, "the scroll text comes after the " + std::to_string(texts_pages) + " pages; " +
                                   std::to_string(out->pages) + " so far");
                out->scroll_line = line;
                section = scroll;
            } else {
                p.at(line, "unknown section '" + s + "' (== page or == scroll)");
                section = skipped;
            }
            continue;
        }
        if (section == preamble) {
            if (s.empty() || s[0] == '#') continue;
            if (!stray_text) p.at(line, "text before the first page (sections start with '== page')");
            stray_text = true;
        } else if (section == page) {
            // Empty lines are stored too, since they hold a place among the twelve.
            out->page_texts[out->pages - 1].push_back(s);
            out->lines[out->pages - 1].push_back(line);
        } else if (section == scroll && !s.empty()) {
            // Only one '|' is removed: "ab  |" adds "ab" and two spaces, and "|" alone adds
            // nothing. Wholly empty lines are ignored.
            if (s.back() == '|')
                s.pop_back();
            else
                p.at(line, "a scroll line ends in '|' (the spaces before it count)");
            // The result is not needed: the line is appended even with a bad character, so the
            // length check still counts all the text.
            characters(p, font, line, s);
            out->scroll += s;
        }
    }
    out->last_line = line;
    // With a scroll header present, the missing pages were already reported there.
    if (out->pages < texts_pages && out->scroll_line == 0)
        p.at(line, std::to_string(out->pages) + " pages; the show has " + std::to_string(texts_pages));
    if (out->scroll_line == 0) p.at(line, "no scroll text ('== scroll' after the pages)");
}

// One problem at most per line: the first rule it breaks.
void check_line(Problems& p, const TextsFont& font, int line, const std::string& s) {
    // The caller passes no empty lines, which front() and back() below rely on. One byte of the
    // slot is kept for the closing zero, so 43 characters fit in 44 bytes.
    if (s.size() >= size_t(textpage_slot)) {
        p.at(line, "the line has " + std::to_string(s.size()) + " characters; a page line holds " +
                       std::to_string(textpage_slot - 1));
    } else if (s.front() == ' ' || s.back() == ' ') {
        p.at(line, "a space at the start or end would move the centred line off the middle");
    } else if (characters(p, font, line, s)) {
        // Measured only once every character has passed, so c_str() holds no zero byte that would
        // cut the line short.
        const int w = textpage_line_width(font.rgba.data(), font.width, s.c_str());
        if (w > textpage_width)
            p.at(line,
                 "the line is " + std::to_string(w) + " pixels wide; the page is " + std::to_string(textpage_width));
    }
}

// Runs after parse, on the pages it accepted. A page with the wrong number of lines still has its
// first twelve checked, so one run shows as many problems as possible.
void check_pages(const Parsed& t, const TextsFont& font, Problems& p) {
    for (int page = 0; page < t.pages; ++page) {
        const std::vector<std::string>& lines = t.page_texts[page];
        // a page's empty lines before the next section belong to it
        if (int(lines.size()) > texts_page_lines)
            p.at(t.lines[page][texts_page_lines], "line " + std::to_string(texts_page_lines + 1) +
                                                      " of the page; a page has " + std::to_string(texts_page_lines) +
                                                      " (empty ones count)");
        else if (int(lines.size()) < texts_page_lines)
            p.at(t.page_line[page], "the page has " + std::to_string(lines.size()) + " lines; it needs " +
                                        std::to_string(texts_page_lines) + " (empty ones count)");
        bool any = false;
        for (size_t k = 0; k < lines.size() && k < size_t(texts_page_lines); ++k) {
            if (lines[k].empty()) continue;
            any = true;
            check_line(p, font, t.lines[page][k], lines[k]);
        }
        if (!any) p.at(t.page_line[page], "the page has no text");
    }
    if (t.scroll_line != 0 && t.scroll.size() != texts_scroll_length) {
        // Signed, so a short text gives a negative difference instead of wrapping: 420 characters
        // against 424 give -4, printed as "add 4".
        const long d = long(t.scroll.size()) - long(texts_scroll_length);
        p.at(t.scroll_line, "the scroll text is " + std::to_string(t.scroll.size()) +
                                " characters; the show's scroll pass takes " + std::to_string(texts_scroll_length) +
                                " (" + (d > 0 ? "remove " : "add ") + std::to_string(d > 0 ? d : -d) + ")");
    }
}

}  // namespace

bool textc_font(const std::string& name, const uint8_t* data, size_t size, TextsFont* font, std::string* problem) {
    uint8_t* pixels = nullptr;
    int32_t w = 0, h = 0;
    // The size is tested before the cast, which would otherwise drop its high bits.
    if (size > UINT32_MAX || !image_decode_memory(data, static_cast<uint32_t>(size), &pixels, &w, &h)) {
        *problem = name + ": not a valid EIMG image: " + asset_failure_reason();
        return false;
    }
    font->rgba.assign(pixels, pixels + size_t(w) * size_t(h) * 4);
    font->width = w;
    font->height = h;
    // Freed as soon as the copy is made, so both returns below are covered.
    mem_free(pixels);
    if (w != font_cells * 8 || h < font_rows) {
        *problem = name + ": the font is " + std::to_string(w) + " x " + std::to_string(h) +
                   "; the show reads 127 cells of 8 x 6";
        return false;
    }
    return true;
}

bool textc_compile(const std::string& name, const uint8_t* data, size_t size, const TextsFont& font, TextsData* texts,
                   std::vector<std::string>* problems) {
    problems->clear();
    Problems p;
    Parsed parsed;
    parse(std::string(reinterpret_cast<const char*>(data), size), font, p, &parsed);
    check_pages(parsed, font, p);
    // check_pages reports lines that parse has already passed, so the list is out of file order.
    // The stable sort keeps problems of the same line in the order found.
    std::stable_sort(p.list.begin(), p.list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [line, message] : p.list) problems->push_back(name + ":" + std::to_string(line) + ": " + message);
    if (!problems->empty()) return false;
    // Having no problems means four pages of exactly twelve lines, so the indexing stays in range.
    // The caller's texts are untouched on failure.
    for (int page = 0; page < texts_pages; ++page)
        for (int k = 0; k < texts_page_lines; ++k) texts->pages[page][k] = parsed.page_texts[page][size_t(k)];
    texts->scroll = parsed.scroll;
    return true;
}

std::vector<uint8_t> textc_entry(const TextsData& t) {
    std::vector<uint8_t> out(texts_pages_size, 0);
    for (int page = 0; page < texts_pages; ++page) {
        for (int k = 0; k < texts_page_lines; ++k) {
            const std::string& line = t.pages[page][k];
            const size_t at = (size_t(page) * texts_page_lines + size_t(k)) * textpage_slot;
            // Copying at most 43 characters leaves the slot's last byte zero, which
            // textc_entry_read requires.
            std::copy(line.begin(), line.begin() + std::ptrdiff_t(std::min<size_t>(line.size(), textpage_slot - 1)),
                      out.begin() + std::ptrdiff_t(at));
        }
    }
    out.insert(out.end(), t.scroll.begin(), t.scroll.end());
    out.push_back(0);
    return out;
}

bool textc_entry_read(const uint8_t* data, size_t size, TextsData* texts) {
    // The size must exceed the pages by at least the scroll text's closing zero. That last zero
    // also bounds the string read at the end.
    if (data == nullptr || size <= texts_pages_size || data[size - 1] != 0) return false;
    for (int page = 0; page < texts_pages; ++page) {
        for (int k = 0; k < texts_page_lines; ++k) {
            const char* slot =
                reinterpret_cast<const char*>(data) + (size_t(page) * texts_page_lines + size_t(k)) * textpage_slot;
            if (slot[textpage_slot - 1] != 0) return false;
            texts->pages[page][k] = slot;
        }
    }
    texts->scroll.assign(reinterpret_cast<const char*>(data) + texts_pages_size);
    // Fails if a zero occurs before the last byte, as the string would then end early. On false,
    // texts may already be partly filled.
    return texts->scroll.size() == size - texts_pages_size - 1;
}

std::string textc_text_file(const TextsData& t) {
    std::string s = "# The texts of a kdx_intro program (kdx_remix --texts-of): four pages of twelve lines,\n"
                    "# each centred, at most 43 characters and 288 pixels wide, then the scroll text, whose\n"
                    "# lines end in '|' (not part of the text) and join into 424 characters.\n";
    for (int page = 0; page < texts_pages; ++page) {
        // (no empty line between the pages: it would be a thirteenth line of the one before)
        s += (page == 0 ? "\n== page: " : "== page: ") + std::to_string(page + 1) + "\n";
        for (const std::string& line : t.pages[page]) s += line + "\n";
    }
    s += "== scroll\n";
    // Pieces of 64 characters make 424 into six full lines and one of 40. The '|' protects spaces
    // at the end of a piece, and parse removes it again.
    for (size_t i = 0; i < t.scroll.size(); i += 64) s += t.scroll.substr(i, 64) + "|\n";
    return s;
}
