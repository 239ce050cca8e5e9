// Text pages, build side: each page's twelve lines are drawn with the bitmap font
// into a 288 x 96 RGBA raster (white glyphs, black shadow two pixels right and
// down), and every set pixel becomes one particle. Runs once inside show_setup.
#include "fx/text_pages_internal.h"

#include "assets/assets.h"
#include "fx/texts.h"
#include "gfx/gl_base.h"
#include "gfx/numeric.h"

// Turns the text pages into particle sets: decode the font, measure and draw a page's twelve lines
// into a temporary raster, then scan that raster twice, first to count the set pixels and find
// each band's edges, then to fill the particles. textpage_build_all needs texts.pages loaded and
// stops at the first page that fails; sets already built stay until textpage_free_all. The font
// and raster buffers live only inside textpage_build, so a finished set owns just its particle
// array.
constinit TextPagesState text_pages{};

static constexpr int font_cells = 127;
static constexpr int font_rows = 6;
static constexpr int space_advance = 4;
static constexpr int raster_bytes = textpage_width * textpage_height * 4;

// Same alpha threshold as the measuring code, so the columns drawn are the columns measured.
static bool font_pixel_set(const uint8_t* font, int32_t font_width, int x, int y) {
    return font[(size_t(y) * size_t(font_width) + size_t(x)) * 4 + 3] > 15;
}

// A space, or a byte beyond the font's 127 cells, only moves the pen.
static bool is_blank(uint8_t c) { return c == 32 || c >= 127; }

// The slot's length, or -1 when its 44 bytes hold no terminator.
static int slot_length(const char* slot) {
    for (int i = 0; i < textpage_slot; i++)
        if (slot[i] == 0) return i;
    return -1;
}

void textpage_draw_glyph(uint8_t* raster, const uint8_t* font, int32_t font_width, int code, int x, int y, uint8_t r,
                         uint8_t g, uint8_t b) {
    if (code == 32 || code < 0 || code >= font_cells) return;
    int first = 0, last = -1;
    if (textpage_glyph_extent(font, font_width, code, &first, &last) == 0) return;
    int x0 = code * (font_width / font_cells);
    for (int row = 0; row < font_rows; row++)
        for (int col = first; col <= last; col++) {
            if (!font_pixel_set(font, font_width, x0 + col, row)) continue;
            int px = x + col - first, py = y + row;
            // Clips pixel by pixel, because a shadow can leave the raster: the last line starts at
            // row 89, so its shadow covers rows 91 to 96 and row 96 is cut.
            if (px < 0 || px >= textpage_width || py < 0 || py >= textpage_height) continue;
            uint8_t* d = raster + (size_t(py) * textpage_width + size_t(px)) * 4;
            d[0] = r;
            d[1] = g;
            d[2] = b;
            d[3] = 255;
        }
}

void textpage_draw_line(uint8_t* raster, const uint8_t* font, int32_t font_width, const char* line, int y) {
    // Centred on the glyphs alone, without the shadow, and rounded down: a width of 101 gives x =
    // (288 - 101) / 2 = 93.
    int x = (textpage_width - textpage_line_width(font, font_width, line)) / 2;
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(line); *p; p++) {
        if (is_blank(*p)) {
            x += space_advance;
            continue;
        }
        int w = textpage_glyph_extent(font, font_width, *p, nullptr, nullptr);
        if (w == 0) {
            x += space_advance;
            continue;
        }
        // Shadow first, so the white glyph covers it where they overlap. The next glyph starts at
        // x + w + 1 and its shadow at x + w + 3, clear of the white already drawn.
        textpage_draw_glyph(raster, font, font_width, *p, x + 2, y + 2, 0, 0, 0);
        textpage_draw_glyph(raster, font, font_width, *p, x, y, 255, 255, 255);
        x += w + 1;
    }
}

bool textpage_raster(const char (*page)[textpage_slot], const uint8_t* font, int32_t font_width, uint8_t* raster) {
    if (!page || !font || !raster) return false;
    for (int k = 0; k < textpage_bands; k++) {
        const char* line = page[k];
        // Must come first: measuring and drawing read until a zero and would run on into the next
        // slot or past the page.
        if (slot_length(line) < 0) return false;  // more than 43 characters
        if (textpage_line_width(font, font_width, line) > textpage_width) return false;
        // Line k fills rows 8k + 1 to 8k + 6. Its shadow ends on row 8k + 8, just above the next
        // line's glyphs, and textpage_particles counts that row to band k + 1.
        textpage_draw_line(raster, font, font_width, line, 1 + 8 * k);
    }
    return true;
}

bool textpage_build(const char (*page)[textpage_slot], ParticleSet* set) {
    if (!page || !set) return false;
    uint8_t* font = nullptr;
    int32_t width = 0, height = 0;
    if (!image_decode("font.png", &font, &width, &height)) return false;
    // The glyph readers take rows 0 to 5, so a shorter image would be read past its end.
    if (height < font_rows || width % font_cells != 0) {
        mem_free(font);
        return false;
    }
    // Zeroed because drawing writes only set pixels; alpha 0 is what keeps the others from
    // becoming particles.
    uint8_t* raster = static_cast<uint8_t*>(mem_alloc_zeroed(raster_bytes, 1));
    if (!raster) {
        mem_free(font);
        return false;
    }
    bool ok = textpage_raster(page, font, width, raster) && textpage_particles(raster, set);
    mem_free(raster);
    mem_free(font);
    return ok;
}

void textpage_ring_point(float* x, float* y) {
    // The canvas corners lie about 205 from its centre, so this radius puts the point outside the
    // canvas at any angle. Radius is drawn before angle; swapping them changes what the shared
    // generator gives.
    float r = rand_range(220.0f, 250.0f);
    float a = rand_range(0.0f, 6.2831855f);
    *x = float(math_cos(a) * r + canvas_width / 2.0);
    *y = float(math_sin(a) * r + canvas_height / 2.0);
}

// The pointer is freed as found, so a set must be zeroed or built before it gets here.
void textpage_free(ParticleSet* set) {
    if (!set) return;
    mem_free(set->particles);
    set->particles = nullptr;
    set->count = 0;
    set->rows = 0;
}

bool textpage_particles(const uint8_t* raster, ParticleSet* set) {
    if (!set) return false;
    textpage_free(set);
    if (!raster) return false;
    int* leftmost = static_cast<int*>(mem_alloc(textpage_bands * sizeof(int)));
    int* rightmost = static_cast<int*>(mem_alloc(textpage_bands * sizeof(int)));
    if (!leftmost || !rightmost) {
        mem_free(leftmost);
        mem_free(rightmost);
        return false;
    }
    for (int b = 0; b < textpage_bands; b++) {
        // Start values that the first set pixel replaces. A band without pixels keeps them, but
        // the second pass reads only bands that have some.
        leftmost[b] = textpage_width;
        rightmost[b] = 0;
    }
    int count = 0;
    for (int row = 0; row < textpage_height; row++)
        for (int col = 0; col < textpage_width; col++) {
            if (raster[(size_t(row) * textpage_width + size_t(col)) * 4 + 3] <= 15) continue;
            count++;
            int band = row / 8;
            if (col < leftmost[band]) leftmost[band] = col;
            if (col > rightmost[band]) rightmost[band] = col;
        }
    Particle* particles = static_cast<Particle*>(mem_alloc(size_t(count) * sizeof(Particle)));
    if (!particles) {
        mem_free(leftmost);
        mem_free(rightmost);
        return false;
    }
    set->particles = particles;
    set->count = count;
    set->rows = textpage_bands;
    Particle* p = particles;
    for (int row = 0; row < textpage_height; row++)
        for (int col = 0; col < textpage_width; col++) {
            const uint8_t* px = raster + (size_t(row) * textpage_width + size_t(col)) * 4;
            // Must stay the same test as in the counting pass, because that count sized the array
            // being filled.
            if (px[3] <= 15) continue;
            int band = row / 8;
            textpage_ring_point(&p->scatter_x, &p->scatter_y);
            p->target_x = float(col + textpage_origin_x);
            p->target_y = float(row + textpage_origin_y);
            p->delay = float(band) * 0.35f;
            // A band with one set column would divide by zero; span 1 gives fraction 0. With edges
            // 40 and 240, column 90 gives 50 / 200 = 0.25.
            int span = rightmost[band] > leftmost[band] ? rightmost[band] - leftmost[band] : 1;
            p->band_fraction = float(col - leftmost[band]) / float(span);
            for (int c = 0; c < 4; c++) p->colour[c] = px[c];
            p++;
        }
    mem_free(leftmost);
    mem_free(rightmost);
    return true;
}

void textpage_free_all() {
    for (ParticleSet& set : text_pages.page_sets) textpage_free(&set);
}

bool textpage_build_all() {
    if (texts.pages == nullptr) return false;
    for (int i = 0; i < 4; i++)
        if (!textpage_build(texts.pages[i], &text_pages.page_sets[i])) return false;
    return true;
}
