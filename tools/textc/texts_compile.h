// The show's texts file checked against its font and turned into data: what textc, the
// build and the remix tools share. Bytes in, data or problems out, no file I/O: every
// caller reports a texts file with the same words. Single-threaded per call.
//
// The texts file:
//   # ...            comment lines, before the first section only
//   == page[: NOTE]  a text page: the next twelve lines, as they appear (empty ones too)
//   == scroll        the scroll text: each line ends in '|', which is dropped (so that the
//                    spaces before it stay visible); the lines join without a separator
// The file holds four pages, then the scroll text. Each page line is at most 43 characters
// and 288 pixels wide in the font, without a space at either end; every character is
// printable ASCII with a glyph in the font; the scroll text is exactly 424 characters.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fx/texts.h"

constexpr int texts_pages = 4;
constexpr int texts_page_lines = 12;
// the scroller's pass of 71.04 s (the timeline wraps after 16 pixels a character)
constexpr size_t texts_scroll_length = 424;

// A font the texts are measured with: the decoded RGBA pixels of its 127 cells of 8 x 6.
struct TextsFont {
    std::vector<uint8_t> rgba;
    int32_t width = 0, height = 0;
};

struct TextsData {
    std::string pages[texts_pages][texts_page_lines];
    std::string scroll;
};

// The EIMG font's bytes (name labels the problem) decoded into *font; false with the one
// problem in *problem ("NAME: reason") when it is no EIMG image or not the show's font.
bool textc_font(const std::string& name, const uint8_t* data, size_t size, TextsFont* font, std::string* problem);

// The texts file's bytes (name labels the problems) checked against font into *texts;
// false with every problem of the file in *problems, one line each, "NAME:LINE: message",
// in the order of their lines.
bool textc_compile(const std::string& name, const uint8_t* data, size_t size, const TextsFont& font, TextsData* texts,
                   std::vector<std::string>* problems);

// The texts' entry of the content block (fx/texts.h): the pages' 44-byte slots back to
// back, each line zero-padded, then the scroll text and its zero.
std::vector<uint8_t> textc_entry(const TextsData& texts);
// An entry read back; false when it breaks that layout (a slot without its zero, no zero
// at the end, a zero inside the scroll text).
bool textc_entry_read(const uint8_t* data, size_t size, TextsData* texts);
// A texts file that compiles back to the same texts (a page's "== page: N", its twelve
// lines, the scroll text in lines of 64 characters ending in '|').
std::string textc_text_file(const TextsData& texts);
