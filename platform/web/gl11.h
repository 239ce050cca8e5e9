// The OpenGL 1.1 names the show's drawing code uses, for the web build: the types,
// the constants and each function as an inline call into the layer of wgl.h.
// gfx/gl.h includes this in place of the system's GL header when building for
// the browser. Main thread only.
#pragma once
#include <cstdint>

#include "platform/web/wgl.h"

using GLenum = uint32_t;
using GLbitfield = uint32_t;
using GLuint = uint32_t;
using GLint = int32_t;
using GLsizei = int32_t;
using GLfloat = float;
using GLdouble = double;
using GLubyte = uint8_t;

// These are the standard OpenGL values. The wrappers below pass them on unchanged, so the wgl_
// layer has to understand the same numbers.
#define GL_POINTS              0x0000
#define GL_LINES               0x0001
#define GL_LINE_STRIP          0x0003
#define GL_TRIANGLES           0x0004
#define GL_QUADS               0x0007
#define GL_DEPTH_BUFFER_BIT    0x00000100
#define GL_COLOR_BUFFER_BIT    0x00004000
#define GL_LEQUAL              0x0203
#define GL_GREATER             0x0204
#define GL_SRC_ALPHA           0x0302
#define GL_ONE_MINUS_SRC_ALPHA 0x0303
#define GL_DEPTH_TEST          0x0B71
#define GL_ALPHA_TEST          0x0BC0
#define GL_BLEND               0x0BE2
#define GL_MAX_TEXTURE_SIZE    0x0D33
#define GL_MAX_VIEWPORT_DIMS   0x0D3A
#define GL_TEXTURE_2D          0x0DE1
#define GL_UNSIGNED_BYTE       0x1401
#define GL_MODELVIEW           0x1700
#define GL_PROJECTION          0x1701
#define GL_RGBA                0x1908
#define GL_NEAREST             0x2600
#define GL_TEXTURE_MAG_FILTER  0x2800
#define GL_TEXTURE_MIN_FILTER  0x2801
#define GL_TEXTURE_WRAP_S      0x2802
#define GL_TEXTURE_WRAP_T      0x2803
#define GL_CLAMP               0x2900
#define GL_RGBA8               0x8058
#define GL_FLOAT               0x1406
#define GL_VERTEX_ARRAY        0x8074
#define GL_COLOR_ARRAY         0x8076

// The wrappers from here to glCopyTexSubImage2D hold no state and check nothing: the arguments go
// straight to the wgl_ call, and any rule about order, such as pairing glBegin with glEnd, is left
// to that layer.
inline void glBegin(GLenum mode) { wgl_begin(mode); }
inline void glEnd() { wgl_end(); }
// A 2D vertex is a 3D one at z 0, as OpenGL defines it, so the layer needs a single vertex entry.
inline void glVertex2f(GLfloat x, GLfloat y) { wgl_vertex3f(x, y, 0.0f); }
inline void glVertex3f(GLfloat x, GLfloat y, GLfloat z) { wgl_vertex3f(x, y, z); }
inline void glColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) { wgl_color4f(r, g, b, a); }
inline void glColor4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a) {
    // Scales bytes from 0..255 to 0..1, so 0 stays 0, 128 becomes about 0.502 and 255 becomes 1
    // within float rounding. Both colour calls thus reach the layer as floats.
    wgl_color4f(r * (1.0f / 255.0f), g * (1.0f / 255.0f), b * (1.0f / 255.0f), a * (1.0f / 255.0f));
}
inline void glTexCoord2f(GLfloat s, GLfloat t) { wgl_tex_coord2f(s, t); }
inline void glMatrixMode(GLenum mode) { wgl_matrix_mode(mode); }
inline void glLoadIdentity() { wgl_load_identity(); }
inline void glPushMatrix() { wgl_push_matrix(); }
inline void glPopMatrix() { wgl_pop_matrix(); }
inline void glOrtho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
    wgl_ortho(l, r, b, t, n, f);
}
inline void glFrustum(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
    wgl_frustum(l, r, b, t, n, f);
}
inline void glTranslatef(GLfloat x, GLfloat y, GLfloat z) { wgl_translatef(x, y, z); }
inline void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) { wgl_rotatef(angle, x, y, z); }
inline void glEnable(GLenum cap) { wgl_enable(cap); }
inline void glDisable(GLenum cap) { wgl_disable(cap); }
inline void glBlendFunc(GLenum source, GLenum destination) { wgl_blend_func(source, destination); }
inline void glAlphaFunc(GLenum func, GLfloat reference) { wgl_alpha_func(func, reference); }
inline void glDepthFunc(GLenum func) { wgl_depth_func(func); }
inline void glPointSize(GLfloat size) { wgl_point_size(size); }
inline void glClear(GLbitfield mask) { wgl_clear(mask); }
inline void glClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) { wgl_clear_color(r, g, b, a); }
inline void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) { wgl_viewport(x, y, width, height); }
inline void glGetIntegerv(GLenum name, GLint* values) { wgl_get_integerv(name, values); }
inline void glGenTextures(GLsizei count, GLuint* textures) { wgl_gen_textures(count, textures); }
inline void glDeleteTextures(GLsizei count, const GLuint* textures) { wgl_delete_textures(count, textures); }
inline void glBindTexture(GLenum target, GLuint texture) { wgl_bind_texture(target, texture); }
inline void glTexParameteri(GLenum target, GLenum name, GLint value) { wgl_tex_parameteri(target, name, value); }
inline void glTexImage2D(GLenum target, GLint level, GLint internal_format, GLsizei width, GLsizei height, GLint border,
                         GLenum format, GLenum type, const void* pixels) {
    wgl_tex_image_2d(target, level, internal_format, width, height, border, format, type, pixels);
}
inline void glCopyTexSubImage2D(GLenum target, GLint level, GLint x_offset, GLint y_offset, GLint x, GLint y,
                                GLsizei width, GLsizei height) {
    wgl_copy_tex_sub_image_2d(target, level, x_offset, y_offset, x, y, width, height);
}

// Client arrays over the immediate mode above: the forms the show draws its points with
// (two GL_FLOAT coordinates and four GL_UNSIGNED_BYTE colour components per vertex,
// packed), replayed by glDrawArrays as glColor4ub and glVertex2f calls.
struct WglClientArrays {
    // An array is read only when its flag is on and its pointer is set. The two are changed
    // separately, so enabling, disabling and setting pointers may come in any order before the
    // draw.
    bool vertices_on, colours_on;
    // Borrowed from the caller and not copied: the data must stay alive and in place until the
    // last glDrawArrays that reads it, and changes made to it before a draw show up in that draw.
    const GLfloat* vertices;
    const GLubyte* colours;
};
// An inline variable, so every source file that includes this header shares one set of arrays.
// With a static one, a pointer set in one file would be unseen by a draw in another.
inline WglClientArrays wgl_client_arrays = {false, false, nullptr, nullptr};
// Array names other than these two are ignored without an error.
inline void glEnableClientState(GLenum array) {
    if (array == GL_VERTEX_ARRAY) wgl_client_arrays.vertices_on = true;
    if (array == GL_COLOR_ARRAY) wgl_client_arrays.colours_on = true;
}
// Only the flag is cleared. The pointer stays, so enabling the array again without a new pointer
// call reads the old address.
inline void glDisableClientState(GLenum array) {
    if (array == GL_VERTEX_ARRAY) wgl_client_arrays.vertices_on = false;
    if (array == GL_COLOR_ARRAY) wgl_client_arrays.colours_on = false;
}
// Size, type and stride are ignored, and glDrawArrays assumes two packed floats per vertex. Data
// with three coordinates or with gaps would be accepted here and then read from the wrong places.
inline void glVertexPointer(GLint, GLenum, GLsizei, const void* pointer) {
    wgl_client_arrays.vertices = static_cast<const GLfloat*>(pointer);
}
// As with the vertices, the layout arguments are dropped: four bytes in the order red, green,
// blue, alpha are assumed for each vertex.
inline void glColorPointer(GLint, GLenum, GLsizei, const void* pointer) {
    wgl_client_arrays.colours = static_cast<const GLubyte*>(pointer);
}
inline void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    const WglClientArrays& a = wgl_client_arrays;
    // Without vertices there is nothing to draw, and leaving before glBegin means no primitive is
    // left open.
    if (!a.vertices_on || !a.vertices) return;
    glBegin(mode);
    // first counts vertices, not array elements: first 2 and count 3 visit vertices 2, 3 and 4,
    // which are floats 4 to 9 and colour bytes 8 to 19. A count of zero or less yields an empty
    // glBegin and glEnd pair.
    for (GLint i = first; i < first + count; ++i) {
        // The colour must come before its vertex, because immediate mode gives a vertex the colour
        // current at that moment. With no colour array, all the vertices take the colour set
        // before the draw.
        if (a.colours_on && a.colours)
            glColor4ub(a.colours[4 * i], a.colours[4 * i + 1], a.colours[4 * i + 2], a.colours[4 * i + 3]);
        glVertex2f(a.vertices[2 * i], a.vertices[2 * i + 1]);
    }
    glEnd();
}
