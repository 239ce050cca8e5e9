// Glyph and line measurement of the text pages, apart from the drawing so that the
// texts compiler (tools/textc) checks line widths with the show's own code. Pure
// functions of the decoded font pixels; any thread.
#include "fx/text_pages.h"

#include <cstddef>

static constexpr int font_cells = 127;
static constexpr int font_rows = 6;
static constexpr int space_advance = 4;

static bool font_pixel_set(const uint8_t* font, int32_t font_width, int x, int y) {
    return font[(size_t(y) * size_t(font_width) + size_t(x)) * 4 + 3] > 15;
}

// A space, or a byte beyond the font's 127 cells, only moves the pen.
static bool is_blank(uint8_t c) { return c == 32 || c >= 127; }

int textpage_glyph_extent(const uint8_t* font, int32_t font_width, int code, int* first, int* last) {
    int lo = -1, hi = -1;
    int cell = font_width / font_cells;
    if (code >= 0 && code < font_cells) {
        int x0 = code * cell;
        for (int y = 0; y < font_rows; y++)
            for (int col = 0; col < cell; col++) {
                if (!font_pixel_set(font, font_width, x0 + col, y)) continue;
                if (lo < 0 || col < lo) lo = col;
                if (col > hi) hi = col;
            }
    }
    if (lo < 0) {
        if (first) *first = 0;
        if (last) *last = -1;
        return 0;
    }
    if (first) *first = lo;
    if (last) *last = hi;
    return hi - lo + 1;
}

int textpage_line_width(const uint8_t* font, int32_t font_width, const char* line) {
    int sum = 0;
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(line); *p; p++) {
        if (is_blank(*p)) {
            sum += space_advance;
            continue;
        }
        int w = textpage_glyph_extent(font, font_width, *p, nullptr, nullptr);
        sum += w ? w : space_advance;
        if (p[1]) sum += 1;
    }
    return sum;
}
