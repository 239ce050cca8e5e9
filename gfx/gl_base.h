// GL context, the 320 x 256 canvas, textures, the quad, point and text primitives.
// Called by the effects (fx/), the show (show/) and the shell's event handler
// app_event (view_resize, gl_ready); main thread only, where the context is current.
#pragma once
#include <cstdint>

struct PlatformWindow;

constexpr int canvas_width = 320;
constexpr int canvas_height = 256;

struct Texture {
    uint32_t name;  // GL texture object, 0 = none
    int32_t width;
    int32_t height;
};

// The picture textures for the effects that draw them; the font's may stay zero (text
// drawing then skips itself).
const Texture* gl_font_texture();
const Texture* gl_splash_texture();
const Texture* gl_logo_texture();
// Whether the context is current (from gl_context_open to gl_shutdown): the shell draws
// and resizes only then.
bool gl_ready();

// Start-up, called by show_setup in this order with the starfield seeded between:
// the window's GL context, made current (sets gl_ready) ...
bool gl_context_open(PlatformWindow* window);
// ... then the view size, the canvas and the font, splash and logo textures (a missing
// font is no failure). Each is false at the first step that fails and undoes nothing.
bool gl_textures_create(PlatformWindow* window);
bool gl_context_exists();
// Releases the textures and the context when one exists, and what a failed start-up
// made of it, on the window gl_context_open was given; clears gl_ready.
void gl_shutdown(PlatformWindow* window);
void gl_swap();  // present the back buffer (the timeline's last step)
void view_resize(int32_t width, int32_t height);
// Whether the driver's maximum viewport takes a window of this size (asked once, when the
// context is made; true when the driver did not say). The shell draws no frame otherwise.
bool gl_view_fits(int32_t width, int32_t height);
void blend_enable();
bool canvas_create();
void canvas_begin();
void canvas_present();
// Untextured, blended 1-pixel points in canvas space: glBegin(GL_POINTS) is open after it.
void points_begin();
// The same points from arrays, in one call: count x, y pairs and R, G, B, A bytes.
void points_draw(const float* positions, const uint8_t* colours, int count);

// Where canvas_present puts the canvas in a view of the given size.
struct CanvasPlacement {
    float x, y, width, height, scale;
};
CanvasPlacement canvas_placement(int32_t view_w, int32_t view_h);

bool texture_load(const char* asset_name, Texture* texture);
void texture_release(Texture* texture);

void draw_sprite(const Texture* texture, bool centred, float x, float y, float w, float h, float angle, float r,
                 float g, float b, float a);
void draw_sprite_region(const Texture* texture, float x, float y, float w, float h, float s0, float t0, float s1,
                        float t1, float r, float g, float b, float a);
void fill_rect(float x, float y, float w, float h, float angle, float r, float g, float b, float a);

// Many quads of one colour in one glBegin(GL_QUADS): the same state and the same
// vertices as one draw_sprite_region or unrotated fill_rect per quad, so the same
// pixels, for a fraction of the calls. quads_begin_textured/quads_begin_flat open
// the batch (nothing is drawn without a texture), quads_end closes it.
bool quads_begin_textured(const Texture* texture, float r, float g, float b, float a);
void quads_begin_flat(float r, float g, float b, float a);
void quad_textured(float x, float y, float w, float h, float s0, float t0, float s1, float t1);
void quad_flat(float x, float y, float w, float h);
void quads_end();

// Bitmap text in model space: one quad per character, glyphs of the font texture's
// 8-pixel cells (codes above 126 show as a space); nothing without the font.
constexpr float text_char_advance = 0.086f;
constexpr float text_glyph_width = 0.085f;
constexpr float text_glyph_height = 0.105f;
void draw_text(const char* text, float x, float y, float z, float r, float g, float b, float a);
// A perspective projection over the canvas viewport (fov in degrees), model-view identity.
void perspective_begin(float fov, float aspect, float near_plane, float far_plane);
