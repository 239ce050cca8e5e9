// GL 1.1 over an OpenGL ES 2 (WebGL 1) context: the subset the show draws with,
// as wgl_ functions. Immediate-mode vertices are transformed on the CPU by the
// matrix stacks and batched; one shader program does modulated texturing, the
// alpha test and the point size. The layer reaches the ES 2 context only through
// the WglApi table, so the same code runs in the browser (the web backend fills it
// from WebGL) and in native tests (filled from an OSMesa context).
// Main thread only, with the context current from wgl_init on.
#pragma once
#include <cstdint>

// The ES 2 entry points the layer calls, with their C signatures.
struct WglApi {
    uint32_t (*create_shader)(uint32_t type);
    void (*shader_source)(uint32_t shader, int32_t count, const char* const* text, const int32_t* lengths);
    void (*compile_shader)(uint32_t shader);
    void (*get_shaderiv)(uint32_t shader, uint32_t name, int32_t* value);
    uint32_t (*create_program)();
    void (*attach_shader)(uint32_t program, uint32_t shader);
    void (*bind_attrib_location)(uint32_t program, uint32_t index, const char* name);
    void (*link_program)(uint32_t program);
    void (*get_programiv)(uint32_t program, uint32_t name, int32_t* value);
    void (*use_program)(uint32_t program);
    int32_t (*get_uniform_location)(uint32_t program, const char* name);
    void (*uniform1f)(int32_t location, float value);
    void (*uniform2f)(int32_t location, float x, float y);
    void (*gen_buffers)(int32_t count, uint32_t* buffers);
    void (*bind_buffer)(uint32_t target, uint32_t buffer);
    void (*buffer_data)(uint32_t target, long size, const void* data, uint32_t usage);
    void (*enable_vertex_attrib_array)(uint32_t index);
    void (*vertex_attrib_pointer)(uint32_t index, int32_t size, uint32_t type, uint8_t normalised, int32_t stride,
                                  const void* offset);
    void (*draw_arrays)(uint32_t mode, int32_t first, int32_t count);
    void (*draw_elements)(uint32_t mode, int32_t count, uint32_t type, const void* offset);
    void (*enable)(uint32_t cap);
    void (*disable)(uint32_t cap);
    void (*blend_func)(uint32_t source, uint32_t destination);
    void (*depth_func)(uint32_t func);
    void (*clear)(uint32_t mask);
    void (*clear_color)(float r, float g, float b, float a);
    void (*viewport)(int32_t x, int32_t y, int32_t width, int32_t height);
    void (*gen_textures)(int32_t count, uint32_t* textures);
    void (*delete_textures)(int32_t count, const uint32_t* textures);
    void (*bind_texture)(uint32_t target, uint32_t texture);
    void (*tex_parameteri)(uint32_t target, uint32_t name, int32_t value);
    void (*tex_image_2d)(uint32_t target, int32_t level, int32_t internal_format, int32_t width, int32_t height,
                         int32_t border, uint32_t format, uint32_t type, const void* pixels);
    void (*copy_tex_sub_image_2d)(uint32_t target, int32_t level, int32_t x_offset, int32_t y_offset, int32_t x,
                                  int32_t y, int32_t width, int32_t height);
    void (*get_integerv)(uint32_t name, int32_t* values);
};

// Resets the GL 1.1 state to its defaults, and builds the program and the vertex buffer
// in the current context when it is a fresh one (or nothing was built yet); false when
// the program does not compile or link. The table is kept, not copied.
bool wgl_init(const WglApi* api, bool fresh_context);
// Draws what is batched. Called before presenting or reading the frame; every call
// below that needs it flushes by itself.
void wgl_flush();

void wgl_begin(uint32_t mode);
void wgl_end();
void wgl_vertex3f(float x, float y, float z);
void wgl_color4f(float r, float g, float b, float a);
void wgl_tex_coord2f(float s, float t);

void wgl_matrix_mode(uint32_t mode);
void wgl_load_identity();
void wgl_push_matrix();
void wgl_pop_matrix();
void wgl_ortho(double left, double right, double bottom, double top, double near_plane, double far_plane);
void wgl_frustum(double left, double right, double bottom, double top, double near_plane, double far_plane);
void wgl_translatef(float x, float y, float z);
void wgl_rotatef(float angle, float x, float y, float z);

void wgl_enable(uint32_t cap);
void wgl_disable(uint32_t cap);
void wgl_blend_func(uint32_t source, uint32_t destination);
void wgl_alpha_func(uint32_t func, float reference);  // GL_GREATER, the one the show uses
void wgl_depth_func(uint32_t func);
void wgl_point_size(float size);
void wgl_clear(uint32_t mask);
void wgl_clear_color(float r, float g, float b, float a);
void wgl_viewport(int32_t x, int32_t y, int32_t width, int32_t height);
// The context's limits (GL_MAX_VIEWPORT_DIMS, GL_MAX_TEXTURE_SIZE), asked of the context as they are.
void wgl_get_integerv(uint32_t name, int32_t* values);

void wgl_gen_textures(int32_t count, uint32_t* textures);
void wgl_delete_textures(int32_t count, const uint32_t* textures);
void wgl_bind_texture(uint32_t target, uint32_t texture);
// Filters stay GL_NEAREST (the only one the show uses, and the one the layer samples with).
void wgl_tex_parameteri(uint32_t target, uint32_t name, int32_t value);
// Internal format GL_RGBA8 becomes ES 2's GL_RGBA; a texture made without pixels (a copy
// target for glCopyTexSubImage2D) is made GL_RGB, the page's colour buffer having no alpha.
void wgl_tex_image_2d(uint32_t target, int32_t level, int32_t internal_format, int32_t width, int32_t height,
                      int32_t border, uint32_t format, uint32_t type, const void* pixels);
void wgl_copy_tex_sub_image_2d(uint32_t target, int32_t level, int32_t x_offset, int32_t y_offset, int32_t x, int32_t y,
                               int32_t width, int32_t height);
