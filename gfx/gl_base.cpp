// GL context, the 320 x 256 canvas, textures, the quad, point and text primitives.
// Main thread only: the context is current there from gl_context_open to gl_shutdown.
#include "gfx/gfx_internal.h"

#include "assets/assets.h"
#include "gfx/gl.h"
#include "gfx/numeric.h"
#include "platform/platform.h"

#ifndef GL_RGBA8
// Sets up the GL context and textures, and gives the drawing code a fixed-size canvas that is
// scaled to the window. gl_context_open comes before gl_textures_create, which needs the current
// context and the texture limit read there. Canvas drawing goes to the lower left corner of the
// back buffer; canvas_present copies that corner into a texture, clears the buffer and draws the
// texture enlarged, and gl_swap shows it. The context, textures and view size are shared through
// gl_base, and the primitives set the GL state they need rather than restore what was there.
#define GL_RGBA8 0x8058
#endif
#ifndef GL_CLAMP
#define GL_CLAMP 0x2900
#endif

// The view size starts at 640 x 512, twice the canvas, until view_resize stores the real one.
constinit GlBase gl_base = {false, nullptr, 0, 0, 0, {}, {}, {}, {}, false, 640, 512};

const Texture* gl_font_texture() { return &gl_base.font_texture; }
const Texture* gl_splash_texture() { return &gl_base.splash_texture; }
const Texture* gl_logo_texture() { return &gl_base.logo_texture; }
bool gl_ready() { return gl_base.gl_ready; }

// Acts on the bound texture, so call it after glBindTexture. The min filter must not be left at
// GL's default, which expects mipmaps: only level 0 is uploaded, and the texture would count as
// incomplete.
static void texture_parameters() {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
}

bool gl_context_open(PlatformWindow* window) {
    // Stored before the context is made, so that gl_shutdown can clean up after a failed attempt
    // too.
    gl_base.window = window;
    gl_base.context = platform_gl_create(window);
    if (!gl_base.context) return false;
    // A window can grow past what the rasteriser handles (llvmpipe crashes drawing into
    // one wider than its 16384): the shell draws no frame then, and no texture is larger.
    GLint dims[2] = {0, 0}, texture_size = 0;
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture_size);
    gl_base.max_view_width = dims[0];
    gl_base.max_view_height = dims[1];
    gl_base.max_texture_size = texture_size;
    blend_enable();
    glEnable(GL_TEXTURE_2D);
    gl_base.gl_ready = true;
    return true;
}

bool gl_textures_create(PlatformWindow* window) {
    int32_t width = 0, height = 0;
    platform_client_size(window, &width, &height);
    view_resize(width, height);
    if (!canvas_create()) return false;
    // A font that fails to load is tolerated, since draw_text then draws nothing; canvas, splash
    // and logo are required. After a failure the textures already made stay for gl_shutdown to
    // release.
    if (!texture_load("font.png", &gl_base.font_texture)) texture_release(&gl_base.font_texture);
    if (!texture_load("splash.png", &gl_base.splash_texture)) return false;
    return texture_load("kdx.png", &gl_base.logo_texture);
}

bool gl_context_exists() { return gl_base.context; }

void gl_shutdown(PlatformWindow*) {
    // Textures go first, while their context still exists. Afterwards the names, context flag and
    // window are cleared, so a second call does nothing.
    if (gl_base.context) {
        texture_release(&gl_base.font_texture);
        texture_release(&gl_base.splash_texture);
        texture_release(&gl_base.logo_texture);
        texture_release(&gl_base.canvas_texture);
    }
    // also what a failed platform_gl_create made
    if (gl_base.window) platform_gl_delete(gl_base.window);
    gl_base.context = false;
    gl_base.window = nullptr;
    gl_base.gl_ready = false;
}

// Called by timeline_frame as its last drawing step.
void gl_swap() {
    if (gl_base.context) platform_gl_swap(gl_base.window);
}

// The viewport, and canvas pixels with y down as the projection.
static void canvas_projection(int32_t width, int32_t height) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom and top are passed swapped, which makes y grow downward. The units stay canvas pixels
    // whatever the viewport: in one 640 wide, x = 160 lands on window pixel 320.
    glOrtho(0, canvas_width, canvas_height, 0, 0, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void view_resize(int32_t width, int32_t height) {
    // A window can report a zero client size; glOrtho in canvas_present rejects an empty range.
    if (width <= 0) width = 1;
    if (height <= 0) height = 1;
    gl_base.view_width = width;
    gl_base.view_height = height;
    canvas_projection(width, height);
}

void blend_enable() {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

bool gl_view_fits(int32_t width, int32_t height) {
    return (gl_base.max_view_width <= 0 || width <= gl_base.max_view_width) &&
           (gl_base.max_view_height <= 0 || height <= gl_base.max_view_height);
}

// Whether the driver takes a texture of this size (it said nothing: assume it does).
static bool texture_fits(int32_t width, int32_t height) {
    return gl_base.max_texture_size <= 0 || (width <= gl_base.max_texture_size && height <= gl_base.max_texture_size);
}

bool canvas_create() {
    texture_release(&gl_base.canvas_texture);
    if (!texture_fits(canvas_width, canvas_height)) return false;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    texture_parameters();
    // No pixels are passed, so this only reserves storage; the contents are undefined until
    // canvas_present copies into it.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, canvas_width, canvas_height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl_base.canvas_texture = Texture{name, canvas_width, canvas_height};
    return true;
}

// Puts the viewport on the lower left 320 x 256 pixels of the back buffer, the area canvas_present
// copies. It is needed again after canvas_present or perspective_begin, which leave other
// projections behind.
void canvas_begin() { canvas_projection(canvas_width, canvas_height); }

static void points_state() {
    // With texturing left on, the points would be coloured by whichever texture was last bound.
    glDisable(GL_TEXTURE_2D);
    blend_enable();
    glPointSize(1.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Leaves glBegin open: the caller sends the vertices and must close with glEnd, as starfield_draw
// does.
void points_begin() {
    points_state();
    glBegin(GL_POINTS);
}

// Takes two floats and four colour bytes per point, tightly packed. glDrawArrays reads them during
// the call, so the caller may reuse both arrays afterwards. The state is set even for an empty
// batch.
void points_draw(const float* positions, const uint8_t* colours, int count) {
    points_state();
    if (count <= 0) return;
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, positions);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours);
    glDrawArrays(GL_POINTS, 0, count);
    // Left enabled, the arrays would make a later array draw read pointers that may no longer be
    // valid.
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

CanvasPlacement canvas_placement(int32_t view_w, int32_t view_h) {
    float sx = float(view_w) / float(canvas_width);
    float sy = float(view_h) * (1.0f / float(canvas_height));
    float m = sy < sx ? sy : sx;
    float scale = math_floor(m);
    // A view smaller than the canvas would get scale 0, so it keeps the fraction: 240 x 256 gives
    // 0.75, size 240 x 192, at y = 32.
    if (scale < 1.0f) scale = m;
    float dw = scale * float(canvas_width), dh = scale * float(canvas_height);
    CanvasPlacement p;
    p.x = math_floor((float(view_w) - dw) * 0.5f);
    p.y = math_floor((float(view_h) - dh) * 0.5f);
    p.width = dw;
    p.height = dh;
    p.scale = scale;
    return p;
}

void canvas_present() {
    glBindTexture(GL_TEXTURE_2D, gl_base.canvas_texture.name);
    // Must run before the clear below, which wipes the drawn canvas. Copied row 0 is the bottom
    // row, the same orientation as texture_load produces.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, canvas_width, canvas_height);
    glViewport(0, 0, gl_base.view_width, gl_base.view_height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // From here the units are window pixels, as canvas_placement returns them.
    glOrtho(0, gl_base.view_width, gl_base.view_height, 0, 0, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    // glClear ignores the viewport, so this also blackens the borders around the scaled picture.
    glClear(GL_COLOR_BUFFER_BIT);
    CanvasPlacement p = canvas_placement(gl_base.view_width, gl_base.view_height);
    // Drawn opaque, with the quad of draw_sprite: a back buffer with alpha bits holds
    // less than 1 wherever something was blended, which must not darken the picture.
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    glBindTexture(GL_TEXTURE_2D, gl_base.canvas_texture.name);
    glLoadIdentity();
    glTranslatef(p.x, p.y, 0);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex2f(0, 0);
    glTexCoord2f(1, 1);
    glVertex2f(p.width, 0);
    glTexCoord2f(1, 0);
    glVertex2f(p.width, p.height);
    glTexCoord2f(0, 0);
    glVertex2f(0, p.height);
    glEnd();
    blend_enable();
}

bool texture_load(const char* asset_name, Texture* texture) {
    if (!texture) return false;
    // Released first, so after any failure below the texture is empty and the draw functions skip
    // it.
    texture_release(texture);
    uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    if (!image_decode(asset_name, &pixels, &width, &height)) return false;
    if (!texture_fits(width, height)) {
        mem_free(pixels);
        return false;
    }
    // Computed in size_t, so that a large image does not overflow 32-bit arithmetic.
    size_t row = size_t(width) * 4;
    uint8_t* flipped = static_cast<uint8_t*>(mem_alloc(row * size_t(height)));
    if (!flipped) {
        mem_free(pixels);
        return false;
    }
    // texture row 0 is the image's bottom row
    for (int32_t i = 0; i < height; i++)
        mem_copy(flipped + size_t(i) * row, pixels + size_t(height - 1 - i) * row, row);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    texture_parameters();
    // GL copies the pixels during the call, so both buffers can be freed right after. Four-byte
    // pixels also keep each row on GL's default four-byte alignment.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, flipped);
    *texture = Texture{name, width, height};
    mem_free(flipped);
    mem_free(pixels);
    return true;
}

void texture_release(Texture* texture) {
    if (!texture) return;
    // Name 0 means no texture, so releasing an empty one makes no GL call; any other name needs
    // the context current.
    if (texture->name != 0) {
        GLuint name = texture->name;
        glDeleteTextures(1, &name);
    }
    *texture = Texture{0, 0, 0};
}

// Texturing and blending on, the colour, the texture bound, model-view identity.
static void textured_begin(const Texture* texture, float r, float g, float b, float a) {
    glEnable(GL_TEXTURE_2D);
    blend_enable();
    glColor4f(r, g, b, a);
    glBindTexture(GL_TEXTURE_2D, texture->name);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void draw_sprite(const Texture* texture, bool centred, float x, float y, float w, float h, float angle, float r,
                 float g, float b, float a) {
    if (!texture || texture->name == 0) return;
    float x0 = 0, y0 = 0, x1 = w, y1 = h;
    // The corners are placed around the origin, so the sprite turns about its middle; otherwise it
    // turns about its top left corner.
    if (centred) {
        x0 = -w / 2;
        y0 = -h / 2;
        x1 = w / 2;
        y1 = h / 2;
    }
    textured_begin(texture, r, g, b, a);
    // GL applies the later call to the vertices first: the sprite rotates about its own origin and
    // then moves to x, y. In the other order it would swing around the canvas corner. With y down,
    // a positive angle turns clockwise on screen.
    glTranslatef(x, y, 0);
    glRotatef(angle, 0, 0, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex2f(x0, y0);
    glTexCoord2f(1, 1);
    glVertex2f(x1, y0);
    glTexCoord2f(1, 0);
    glVertex2f(x1, y1);
    glTexCoord2f(0, 0);
    glVertex2f(x0, y1);
    glEnd();
}

void draw_sprite_region(const Texture* texture, float x, float y, float w, float h, float s0, float t0, float s1,
                        float t1, float r, float g, float b, float a) {
    // On false no glBegin was made, so quads_end must not be called.
    if (!quads_begin_textured(texture, r, g, b, a)) return;
    quad_textured(x, y, w, h, s0, t0, s1, t1);
    quads_end();
}

void fill_rect(float x, float y, float w, float h, float angle, float r, float g, float b, float a) {
    glDisable(GL_TEXTURE_2D);
    blend_enable();
    glColor4f(r, g, b, a);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The rectangle turns about its top left corner, which stays at x, y.
    glTranslatef(x, y, 0);
    glRotatef(angle, 0, 0, 1);
    glBegin(GL_QUADS);
    glVertex2f(0, 0);
    glVertex2f(w, 0);
    glVertex2f(w, h);
    glVertex2f(0, h);
    glEnd();
}

// True means a batch is open: send quads, then call quads_end. Between glBegin and glEnd GL
// accepts little besides vertex data, so texture or blend changes need a new batch.
bool quads_begin_textured(const Texture* texture, float r, float g, float b, float a) {
    if (!texture || texture->name == 0) return false;
    textured_begin(texture, r, g, b, a);
    glBegin(GL_QUADS);
    return true;
}

void quads_begin_flat(float r, float g, float b, float a) {
    glDisable(GL_TEXTURE_2D);
    blend_enable();
    glColor4f(r, g, b, a);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBegin(GL_QUADS);
}

void quad_textured(float x, float y, float w, float h, float s0, float t0, float s1, float t1) {
    // The upper edge takes t1 and the lower edge t0, because texture row 0 is the image's bottom
    // row.
    glTexCoord2f(s0, t1);
    glVertex2f(x, y);
    glTexCoord2f(s1, t1);
    glVertex2f(x + w, y);
    glTexCoord2f(s1, t0);
    glVertex2f(x + w, y + h);
    glTexCoord2f(s0, t0);
    glVertex2f(x, y + h);
}

// The corners fill_rect reaches through its translation: exact for the whole-pixel
// rectangles the batches take.
void quad_flat(float x, float y, float w, float h) {
    glVertex2f(x, y);
    glVertex2f(x + w, y);
    glVertex2f(x + w, y + h);
    glVertex2f(x, y + h);
}

void quads_end() { glEnd(); }

// Unlike the sprite functions it leaves the matrices alone, so the text is placed by whichever
// projection and model-view the caller has set, and z counts under a perspective.
void draw_text(const char* text, float x, float y, float z, float r, float g, float b, float a) {
    if (gl_base.font_texture.name == 0 || !text || !text[0]) return;
    float fw = float(gl_base.font_texture.width);
    float t = 6.0f / float(gl_base.font_texture.height);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The test cuts only the font's transparent texels (so they leave the depth buffer
    // alone); under modulation it also sees the colour's alpha, so any threshold above
    // 0 would swallow faint text: a fade-in and the far end of a trail.
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.0f);
    glBindTexture(GL_TEXTURE_2D, gl_base.font_texture.name);
    glColor4f(r, g, b, a);
    glBegin(GL_QUADS);
    for (int i = 0; text[i]; i++) {
        // Where char is signed, a byte above 127 would come out negative and give a texture
        // position left of the font.
        int c = uint8_t(text[i]);
        if (c > 126) c = 32;
        // Cells are eight pixels wide: code 65 covers pixels 520 to 528.
        float s0 = float(8 * c) / fw, s1 = float(8 * c + 8) / fw;
        // Positions come from the index, so characters are evenly spaced whatever their glyph
        // widths, and a space takes its place like the rest.
        float x0 = x + text_char_advance * float(i), x1 = x0 + text_glyph_width;
        float y1 = y + text_glyph_height;
        glTexCoord2f(s0, t);
        glVertex3f(x0, y, z);
        glTexCoord2f(s1, t);
        glVertex3f(x1, y, z);
        glTexCoord2f(s1, 0.0f);
        glVertex3f(x1, y1, z);
        glTexCoord2f(s0, 0.0f);
        glVertex3f(x0, y1, z);
    }
    glEnd();
    // No other primitive here touches the alpha test, so left on it would carry over into their
    // drawing.
    glDisable(GL_ALPHA_TEST);
}

void perspective_begin(float fov, float aspect, float near_plane, float far_plane) {
    // fov is the full vertical angle in degrees; half of it in radians gives the frustum's top
    // edge. With fov 90, near plane 1 and aspect 1.25, the tangent is 1, top is 1 and right is
    // 1.25.
    float half = fov * 0.5f * 0.017453292f;
    double s = math_sin(half), c = math_cos(half);
    // The tangent has no value where the cosine is 0; 1 stands in, as for a 90 degree fov.
    float tangent = c != 0.0 ? float(s / c) : 1.0f;
    float top = near_plane * tangent;
    float right = top * aspect;
    glViewport(0, 0, canvas_width, canvas_height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Here y grows upward, opposite to the canvas projection. glFrustum requires both plane
    // distances to be positive and different.
    glFrustum(-right, right, -top, top, near_plane, far_plane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}
