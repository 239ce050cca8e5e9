// placeholder: compiles and links until the real piece lands
#include "gfx/gl_base.h"

Texture canvas_texture, font_texture, splash_texture, logo_texture;
bool gl_ready = false;
int32_t view_width = 640, view_height = 512;
bool gl_init(PlatformWindow*) { return false; }
void gl_shutdown(PlatformWindow*) {}
void gl_swap() {}
void view_resize(int32_t, int32_t) {}
void blend_enable() {}
bool canvas_create() { return true; }
void canvas_begin() {}
void canvas_present() {}
CanvasPlacement canvas_placement(int32_t, int32_t) { return {}; }
bool texture_load(const char*, Texture*) { return false; }
void texture_release(Texture*) {}
void draw_sprite(const Texture*, bool, float, float, float, float, float, float, float, float, float) {}
void draw_sprite_region(const Texture*, float, float, float, float, float, float, float, float, float, float, float, float) {}
void fill_rect(float, float, float, float, float, float, float, float, float) {}
