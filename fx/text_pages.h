// The four text pages made of particles, build side: each page is rasterised with
// the bitmap font once in show_setup, and every set pixel becomes one particle.
// Called by show_setup and show_shutdown (and the animation reads the sets); main
// thread only.
#pragma once
#include <cstdint>

struct Particle {
    float scatter_x, scatter_y;  // a point on a ring around the canvas centre
    float target_x, target_y;    // canvas position of its raster pixel
    float delay;                 // band x 0.35
    float band_fraction;         // 0 at the band's leftmost set column, 1 at its rightmost
    uint8_t colour[4];           // R, G, B, A of the raster pixel
};

struct ParticleSet {
    int count;
    int rows;             // 8-pixel bands, 12 once built
    Particle* particles;  // count entries in raster order, mem_alloc'd at start-up
};

constexpr int textpage_width = 288;
constexpr int textpage_height = 96;
constexpr int textpage_bands = 12;
constexpr int textpage_slot = 44;      // bytes per line slot, terminator included
constexpr int textpage_origin_x = 16;  // canvas position of raster pixel (0, 0)
constexpr int textpage_origin_y = 112;

// Called by show_setup once the textures are loaded: builds the four pages. False at
// the first page that fails.
bool textpage_build_all();
// Called by show_shutdown while the GL context exists: frees the four pages.
void textpage_free_all();
// Rasterises one page of twelve slots with the font asset and builds its set.
bool textpage_build(const char (*page)[textpage_slot], ParticleSet* set);
// The same with font pixels already decoded (RGBA, top row first, at least six
// rows, width a multiple of 127) into a zeroed 288 x 96 RGBA raster.
bool textpage_raster(const char (*page)[textpage_slot], const uint8_t* font, int32_t font_width, uint8_t* raster);

// Width of the glyph of code c, with its first and last set column in the cell;
// an empty glyph has width 0, first 0 and last -1.
int textpage_glyph_extent(const uint8_t* font, int32_t font_width, int code, int* first, int* last);
// Measured width of a line: the gap after the last glyph is not counted.
int textpage_line_width(const uint8_t* font, int32_t font_width, const char* line);
void textpage_draw_glyph(uint8_t* raster, const uint8_t* font, int32_t font_width, int code, int x, int y, uint8_t r,
                         uint8_t g, uint8_t b);
// Draws the line centred at raster row y: black shadow 2 pixels right and down,
// then the white glyphs.
void textpage_draw_line(uint8_t* raster, const uint8_t* font, int32_t font_width, const char* line, int y);

// One particle per set raster pixel (alpha above 15), in raster order; the set is
// emptied first and stays empty when an allocation fails.
bool textpage_particles(const uint8_t* raster, ParticleSet* set);
void textpage_ring_point(float* x, float* y);
void textpage_free(ParticleSet* set);  // show_shutdown, for each of the four sets
