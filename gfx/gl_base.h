// GL context, the 320 x 256 canvas, textures and the quad primitives.
// Main thread only.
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

extern Texture canvas_texture;
extern Texture font_texture;  // may stay zero: text drawing then skips itself
extern Texture splash_texture;
extern Texture logo_texture;
extern bool gl_ready;
extern int32_t view_width;
extern int32_t view_height;

bool gl_init(PlatformWindow* window);
void gl_shutdown(PlatformWindow* window);
void gl_swap();  // present the back buffer (the timeline's last step)
void view_resize(int32_t width, int32_t height);
void blend_enable();
bool canvas_create();
void canvas_begin();
void canvas_present();
// Untextured, blended 1-pixel points in canvas space: glBegin(GL_POINTS) is open after it.
void points_begin();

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
