// GL 1.1 over OpenGL ES 2: matrix stacks and immediate mode on the CPU, one
// shader program, one streamed vertex buffer. Vertices are kept in clip space, so
// matrix changes never break a batch; a batch is drawn when a state the shader or
// the ES 2 context reads changes, when the primitive kind changes, when it is full,
// and before clears, viewport changes, texture uploads and copies. Uploading the
// vertices is most of a frame's cost in the browser, so the colour goes as four bytes,
// a quad as four vertices drawn through a fixed index buffer, and a vertex of the flat
// canvas (w = 1, no depth test) without its z and w, and without texture coordinates
// when texturing is off: 12 bytes for a star, 20 for a glyph's corner, 28 in perspective.
#include "platform/web/wgl.h"

#include <cmath>
#include <cstring>

namespace {

// The GL numbers the layer reads or passes on (equal in GL 1.1 and ES 2 where both have them).
enum : uint32_t {
    gl_points = 0x0000,
    gl_lines = 0x0001,
    gl_line_strip = 0x0003,
    gl_triangles = 0x0004,
    gl_quads = 0x0007,
    gl_greater = 0x0204,
    gl_modelview = 0x1700,
    gl_projection = 0x1701,
    gl_texture_2d = 0x0DE1,
    gl_blend = 0x0BE2,
    gl_alpha_test = 0x0BC0,
    gl_depth_test = 0x0B71,
    gl_texture_wrap_s = 0x2802,
    gl_texture_wrap_t = 0x2803,
    gl_clamp = 0x2900,
    gl_clamp_to_edge = 0x812F,
    gl_rgb = 0x1907,
    gl_rgba = 0x1908,
    gl_rgba8 = 0x8058,
    gl_float = 0x1406,
    gl_array_buffer = 0x8892,
    gl_element_array_buffer = 0x8893,
    gl_static_draw = 0x88E4,
    gl_unsigned_byte = 0x1401,
    gl_unsigned_short = 0x1403,
    gl_stream_draw = 0x88E0,
    gl_fragment_shader = 0x8B30,
    gl_vertex_shader = 0x8B31,
    gl_compile_status = 0x8B81,
    gl_link_status = 0x8B82,
    gl_less = 0x0201,
    gl_one = 1,
    gl_zero = 0,
};

constexpr int stack_depth = 16;
constexpr int size_slots = 8;          // textures whose size the layer knows: the show has five
constexpr int batch_capacity = 12288;  // vertices, a multiple of 4: whole primitives always fit
constexpr int index_count = batch_capacity / 4 * 6;

struct Vertex {
    float position[4];  // clip space
    uint8_t colour[4];  // GL's colour in bytes, as the colour buffer keeps it
    float texcoord[2];
};

// How a batch's vertices are laid out, in 4-byte words: x y z w colour s t (perspective
// or depth), x y colour s t (flat and textured), x y colour (flat, untextured).
enum Layout : int32_t { layout_flat = 3, layout_plane = 5, layout_full = 7 };
static_assert(sizeof(Vertex) == layout_full * 4, "a Vertex is the full layout");

struct TextureSize {
    uint32_t name;  // 0: a free slot (its size 0)
    float width, height;
};

struct Matrix {
    float m[16];  // column-major, as GL keeps it
};

// Triangles go as quads whose last two corners are one (the second triangle then has no area).
enum Kind : int32_t { kind_none = -1, kind_points = 0, kind_lines = 1, kind_quads = 2 };

struct WglState {
    const WglApi* api;
    uint32_t program;
    uint32_t buffer, index_buffer;
    int32_t uniform_texture, uniform_alpha_reference, uniform_point_size;
    Matrix stacks[2][stack_depth];
    int32_t top[2];
    int32_t mode_index;  // 0 model-view, 1 projection
    Matrix combined;     // projection x model-view, valid when !combined_dirty
    float viewport[4];   // x, y, width, height
    bool combined_dirty;
    uint8_t colour[4];
    float texcoord[2];
    // what the next batch is drawn with
    bool texture_on, alpha_test_on, blend_on, depth_on;
    float alpha_reference, point_size;
    uint32_t bound_texture;
    float texture_size[2];  // of the bound texture's image, 0 without one
    TextureSize sizes[size_slots];
    uint32_t blend_source, blend_destination, depth_function;
    // the open glBegin
    uint32_t begin_mode;
    bool inside;
    Vertex pending[4];
    int32_t pending_count;
    bool strip_started;
    // the batch
    Kind kind;
    Layout layout;
    int32_t count;  // vertices
    float batch[batch_capacity * layout_full];
    uint16_t indices[index_count];  // 0 1 2 0 2 3, 4 5 6 4 6 7, ...
};
WglState wgl;

const char vertex_source[] = "attribute vec4 p;attribute vec4 c;attribute vec2 t;uniform float z;"
                             "varying vec4 C;varying vec2 T;"
                             "void main(){gl_Position=p;gl_PointSize=z;C=c;T=t;}";
// x: the texture's size, 0 with texturing off. Textures are sampled nearest (the filter
// the show uses), at the centre of the texel under the pixel's centre: a sampler that
// rounds its coordinates to fewer bits would take a neighbour near a texel boundary.
const char fragment_source[] =
    "#ifdef GL_ES\nprecision highp float;\n#endif\n"
    "uniform sampler2D s;uniform vec2 x;uniform float a;varying vec4 C;varying vec2 T;"
    "void main(){vec4 k=C;if(x.x>0.)k*=texture2D(s,(floor(T*x)+.5)/x);if(k.a<=a)discard;gl_FragColor=k;}";

void matrix_identity(Matrix* m) {
    for (int i = 0; i < 16; i++) m->m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// a = a x b
void matrix_multiply(Matrix* a, const Matrix& b) {
    Matrix r;
    for (int c = 0; c < 4; c++)
        for (int row = 0; row < 4; row++) {
            float s = 0.0f;
            for (int k = 0; k < 4; k++) s += a->m[k * 4 + row] * b.m[c * 4 + k];
            r.m[c * 4 + row] = s;
        }
    *a = r;
}

Matrix& matrix_current() { return wgl.stacks[wgl.mode_index][wgl.top[wgl.mode_index]]; }

void matrix_apply(const Matrix& m) {
    matrix_multiply(&matrix_current(), m);
    wgl.combined_dirty = true;
}

void batch_draw() {
    if (wgl.count == 0) return;
    const WglApi* api = wgl.api;
    float on = wgl.texture_on ? 1.0f : 0.0f;
    api->uniform2f(wgl.uniform_texture, wgl.texture_size[0] * on, wgl.texture_size[1] * on);
    api->uniform1f(wgl.uniform_alpha_reference, wgl.alpha_test_on ? wgl.alpha_reference : -1.0f);
    api->uniform1f(wgl.uniform_point_size, wgl.point_size);
    const int32_t words = wgl.layout, stride = words * 4, flat = words == layout_full ? 0 : 8;
    api->vertex_attrib_pointer(0, words == layout_full ? 4 : 2, gl_float, 0, stride, nullptr);
    api->vertex_attrib_pointer(1, 4, gl_unsigned_byte, 1, stride, reinterpret_cast<const void*>(16 - flat));
    // flat and untextured: the coordinates read the position (the shader ignores them)
    api->vertex_attrib_pointer(2, 2, gl_float, 0, stride,
                               reinterpret_cast<const void*>(words == layout_flat ? 0 : 20 - flat));
    api->buffer_data(gl_array_buffer, long(stride) * wgl.count, wgl.batch, gl_stream_draw);
    if (wgl.kind == kind_quads)
        api->draw_elements(gl_triangles, wgl.count / 4 * 6, gl_unsigned_short, nullptr);
    else
        api->draw_arrays(wgl.kind == kind_points ? gl_points : gl_lines, 0, wgl.count);
    wgl.count = 0;
}

void vertex_make(Vertex* v, float x, float y, float z) {
    if (wgl.combined_dirty) {
        wgl.combined = wgl.stacks[1][wgl.top[1]];
        matrix_multiply(&wgl.combined, wgl.stacks[0][wgl.top[0]]);
        wgl.combined_dirty = false;
    }
    const float* m = wgl.combined.m;
    for (int row = 0; row < 4; row++) v->position[row] = m[row] * x + m[4 + row] * y + m[8 + row] * z + m[12 + row];
    for (int i = 0; i < 4; i++) v->colour[i] = wgl.colour[i];
    v->texcoord[0] = wgl.texcoord[0];
    v->texcoord[1] = wgl.texcoord[1];
}

// Appends one whole primitive of the given kind: its count vertices, in the smallest
// layout that keeps what GL would see (a clip-space z within the clip volume and without
// a depth test changes nothing).
void batch_add(Kind kind, const Vertex* v, int count) {
    Layout layout = wgl.texture_on ? layout_plane : layout_flat;
    for (int i = 0; i < count; i++)
        if (v[i].position[3] != 1.0f || wgl.depth_on || !(std::fabs(v[i].position[2]) <= 1.0f)) layout = layout_full;
    if (wgl.kind != kind || wgl.layout != layout || wgl.count + count > batch_capacity) {
        batch_draw();
        wgl.kind = kind;
        wgl.layout = layout;
    }
    // a Vertex is the full layout's words; the others leave out z and w, and s and t
    float* out = wgl.batch + wgl.count * layout;
    const int skip = layout == layout_full ? 0 : 2;
    for (int i = 0; i < count; i++, out += layout) {
        const char* words = reinterpret_cast<const char*>(&v[i]);
        std::memcpy(out, words, 8);
        std::memcpy(out + 2, words + (2 + skip) * 4, size_t(layout - 2) * 4);
    }
    wgl.count += count;
}

// GL puts a 1-pixel point on the pixel whose square holds its window position (a
// position on a pixel corner takes the pixel to the upper right); a WebGL rasteriser
// may cover a point's square by its own edge rule and take a neighbour. So the position
// is moved to that pixel's centre (a hair of tolerance for the transform's rounding).
void point_snap(Vertex* v) {
    float w = v->position[3];
    if (w <= 0.0f) return;  // clipped anyway
    for (int axis = 0; axis < 2; axis++) {
        float origin = wgl.viewport[axis], extent = wgl.viewport[axis + 2];
        if (extent <= 0.0f) return;
        float window = (v->position[axis] / w * 0.5f + 0.5f) * extent + origin;
        float centre = std::floor(window + 1.0f / 1024.0f) + 0.5f;
        v->position[axis] = ((centre - origin) / extent - 0.5f) * 2.0f;
    }
    v->position[2] /= w;
    v->position[3] = 1.0f;
}

// Where fixed-function GL puts an axis-aligned quad, the layer puts it too. GL covers the
// pixels whose centres lie inside the quad (a centre on the left or lower edge counts,
// on the right or upper one not) and samples each at its centre; a WebGL rasteriser
// snaps the corners to its own subpixel grid first, so a quad at a fractional position
// (a swaying band of the splash) may cover another column and read its texels one
// column over, dropping a glyph's stem. So a quad whose corners form a window-aligned
// rectangle of one colour and depth, its texture coordinates affine over it (every
// sprite, glyph and fill), is moved to the whole pixels it covers, its texture
// coordinates taken from the same affine map at the new corners: the pixel centres
// then see the values GL computes. Anything else (rotated, perspective) goes
// as it is. false: the quad covers no pixel centre and is dropped, as GL draws nothing.
bool quad_snap(Vertex* q) {
    float w[4][2], snapped[4][2];
    for (int i = 0; i < 4; i++) {
        if (q[i].position[3] != 1.0f || q[i].position[2] != q[0].position[2] ||
            std::memcmp(q[i].colour, q[0].colour, 4) != 0)
            return true;
        for (int a = 0; a < 2; a++) {
            // the first pixel centre at or past the edge, the edge on GL's subpixel grid of 1/256
            w[i][a] = (q[i].position[a] * 0.5f + 0.5f) * wgl.viewport[a + 2] + wgl.viewport[a];
            snapped[i][a] = std::ceil(std::nearbyint(w[i][a] * 256.0f) / 256.0f - 0.5f);
        }
    }
    // the corners next to corner 0 along x and along y
    const int next[2] = {w[1][1] == w[0][1] ? 1 : 3, w[1][1] == w[0][1] ? 3 : 1};
    if (w[next[0]][1] != w[0][1] || w[next[1]][0] != w[0][0] || w[2][0] != w[next[0]][0] || w[2][1] != w[next[1]][1])
        return true;
    for (int k = 0; k < 2; k++)
        if (q[0].texcoord[k] + q[2].texcoord[k] != q[1].texcoord[k] + q[3].texcoord[k]) return true;
    if (snapped[0][0] == snapped[next[0]][0] || snapped[0][1] == snapped[next[1]][1]) return false;
    for (int k = 0; k < 2; k++) {
        float gradient[2];  // per window pixel along x and y
        for (int a = 0; a < 2; a++)
            gradient[a] = (q[next[a]].texcoord[k] - q[0].texcoord[k]) / (w[next[a]][a] - w[0][a]);
        for (int i = 0; i < 4; i++)
            q[i].texcoord[k] += gradient[0] * (snapped[i][0] - w[i][0]) + gradient[1] * (snapped[i][1] - w[i][1]);
    }
    for (int i = 0; i < 4; i++)
        for (int a = 0; a < 2; a++)
            q[i].position[a] = (snapped[i][a] - wgl.viewport[a]) / wgl.viewport[a + 2] * 2.0f - 1.0f;
    return true;
}

// A state change that the batch so far must not see.
void state_change() { batch_draw(); }

bool shader_make(uint32_t type, const char* source, uint32_t* shader) {
    const WglApi* api = wgl.api;
    *shader = api->create_shader(type);
    api->shader_source(*shader, 1, &source, nullptr);
    api->compile_shader(*shader);
    int32_t ok = 0;
    api->get_shaderiv(*shader, gl_compile_status, &ok);
    return ok != 0;
}

float clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }  // NaN: 0

}  // namespace

// The program and the vertex buffer.
static bool program_build(const WglApi* api) {
    uint32_t vs = 0, fs = 0;
    if (!shader_make(gl_vertex_shader, vertex_source, &vs)) return false;
    if (!shader_make(gl_fragment_shader, fragment_source, &fs)) return false;
    wgl.program = api->create_program();
    api->attach_shader(wgl.program, vs);
    api->attach_shader(wgl.program, fs);
    api->bind_attrib_location(wgl.program, 0, "p");
    api->bind_attrib_location(wgl.program, 1, "c");
    api->bind_attrib_location(wgl.program, 2, "t");
    api->link_program(wgl.program);
    int32_t ok = 0;
    api->get_programiv(wgl.program, gl_link_status, &ok);
    if (!ok) return false;
    api->use_program(wgl.program);
    wgl.uniform_texture = api->get_uniform_location(wgl.program, "x");
    wgl.uniform_alpha_reference = api->get_uniform_location(wgl.program, "a");
    wgl.uniform_point_size = api->get_uniform_location(wgl.program, "z");
    api->gen_buffers(1, &wgl.buffer);
    api->gen_buffers(1, &wgl.index_buffer);
    for (int q = 0; q < index_count / 6; q++) {
        static const uint16_t corners[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; i++) wgl.indices[q * 6 + i] = uint16_t(q * 4 + corners[i]);
    }
    api->bind_buffer(gl_element_array_buffer, wgl.index_buffer);
    api->buffer_data(gl_element_array_buffer, long(sizeof wgl.indices), wgl.indices, gl_static_draw);
    return true;
}

bool wgl_init(const WglApi* api, bool fresh_context) {
    wgl.api = api;
    if ((fresh_context || wgl.program == 0) && !program_build(api)) {
        wgl.program = 0;
        return false;
    }
    // bound for good: nothing else draws in the context
    api->use_program(wgl.program);
    api->bind_buffer(gl_array_buffer, wgl.buffer);
    api->bind_buffer(gl_element_array_buffer, wgl.index_buffer);
    for (uint32_t i = 0; i < 3; i++) api->enable_vertex_attrib_array(i);  // laid out by each batch

    // the GL 1.1 defaults
    for (int s = 0; s < 2; s++) {
        matrix_identity(&wgl.stacks[s][0]);
        wgl.top[s] = 0;
    }
    wgl.mode_index = 0;
    wgl.combined_dirty = true;
    wgl.colour[0] = wgl.colour[1] = wgl.colour[2] = wgl.colour[3] = 255;
    wgl.texcoord[0] = wgl.texcoord[1] = 0.0f;
    wgl.texture_on = wgl.alpha_test_on = wgl.blend_on = wgl.depth_on = false;
    wgl.alpha_reference = 0.0f;
    wgl.point_size = 1.0f;
    wgl.bound_texture = 0;
    wgl.texture_size[0] = wgl.texture_size[1] = 0.0f;
    for (TextureSize& slot : wgl.sizes) slot = TextureSize{};
    wgl.blend_source = gl_one;
    wgl.blend_destination = gl_zero;
    wgl.depth_function = gl_less;
    wgl.inside = false;
    wgl.pending_count = 0;
    wgl.kind = kind_none;
    wgl.count = 0;
    api->disable(gl_blend);
    api->disable(gl_depth_test);
    api->blend_func(gl_one, gl_zero);
    api->depth_func(gl_less);
    api->bind_texture(gl_texture_2d, 0);
    return true;
}

void wgl_flush() { batch_draw(); }

void wgl_begin(uint32_t mode) {
    if (wgl.inside) return;
    wgl.inside = true;
    wgl.begin_mode = mode;
    wgl.pending_count = 0;
    wgl.strip_started = false;
}

// An unfinished primitive is dropped, as GL does.
void wgl_end() { wgl.inside = false; }

void wgl_vertex3f(float x, float y, float z) {
    if (!wgl.inside) return;
    Vertex* p = wgl.pending;
    switch (wgl.begin_mode) {
    case gl_points:
        vertex_make(&p[0], x, y, z);
        point_snap(&p[0]);
        batch_add(kind_points, p, 1);
        break;
    case gl_lines:
        vertex_make(&p[wgl.pending_count++], x, y, z);
        if (wgl.pending_count == 2) {
            batch_add(kind_lines, p, 2);
            wgl.pending_count = 0;
        }
        break;
    case gl_line_strip:
        // kept as separate segments: p[0] is the previous vertex
        vertex_make(&p[1], x, y, z);
        if (wgl.strip_started) batch_add(kind_lines, p, 2);
        p[0] = p[1];
        wgl.strip_started = true;
        break;
    case gl_triangles:
        vertex_make(&p[wgl.pending_count++], x, y, z);
        if (wgl.pending_count == 3) {
            p[3] = p[2];
            batch_add(kind_quads, p, 4);
            wgl.pending_count = 0;
        }
        break;
    case gl_quads:
        vertex_make(&p[wgl.pending_count++], x, y, z);
        if (wgl.pending_count == 4 && quad_snap(p)) batch_add(kind_quads, p, 4);
        if (wgl.pending_count == 4) wgl.pending_count = 0;
        break;
    default: break;
    }
}

void wgl_color4f(float r, float g, float b, float a) {
    const float c[4] = {r, g, b, a};
    for (int i = 0; i < 4; i++) wgl.colour[i] = uint8_t(clamp01(c[i]) * 255.0f + 0.5f);
}

void wgl_tex_coord2f(float s, float t) {
    wgl.texcoord[0] = s;
    wgl.texcoord[1] = t;
}

void wgl_matrix_mode(uint32_t mode) {
    if (mode == gl_modelview) wgl.mode_index = 0;
    if (mode == gl_projection) wgl.mode_index = 1;
}

void wgl_load_identity() {
    matrix_identity(&matrix_current());
    wgl.combined_dirty = true;
}

// Overflow and underflow leave the stack as it is (GL's stack errors).
void wgl_push_matrix() {
    int32_t& top = wgl.top[wgl.mode_index];
    if (top + 1 >= stack_depth) return;
    wgl.stacks[wgl.mode_index][top + 1] = wgl.stacks[wgl.mode_index][top];
    top++;
}

void wgl_pop_matrix() {
    int32_t& top = wgl.top[wgl.mode_index];
    if (top == 0) return;
    top--;
    wgl.combined_dirty = true;
}

void wgl_ortho(double l, double r, double b, double t, double n, double f) {
    if (l == r || b == t || n == f) return;
    Matrix m;
    matrix_identity(&m);
    m.m[0] = float(2.0 / (r - l));
    m.m[5] = float(2.0 / (t - b));
    m.m[10] = float(-2.0 / (f - n));
    m.m[12] = float(-(r + l) / (r - l));
    m.m[13] = float(-(t + b) / (t - b));
    m.m[14] = float(-(f + n) / (f - n));
    matrix_apply(m);
}

void wgl_frustum(double l, double r, double b, double t, double n, double f) {
    if (l == r || b == t || n == f || n <= 0 || f <= 0) return;
    Matrix m;
    for (float& v : m.m) v = 0.0f;
    m.m[0] = float(2.0 * n / (r - l));
    m.m[5] = float(2.0 * n / (t - b));
    m.m[8] = float((r + l) / (r - l));
    m.m[9] = float((t + b) / (t - b));
    m.m[10] = float(-(f + n) / (f - n));
    m.m[11] = -1.0f;
    m.m[14] = float(-2.0 * f * n / (f - n));
    matrix_apply(m);
}

void wgl_translatef(float x, float y, float z) {
    Matrix m;
    matrix_identity(&m);
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    matrix_apply(m);
}

void wgl_rotatef(float angle, float x, float y, float z) {
    float length = std::sqrt(x * x + y * y + z * z);
    if (length == 0.0f) return;
    x /= length;
    y /= length;
    z /= length;
    // (in double: the module's sine and cosine are the page's, web.cpp)
    double radians = double(angle) * (3.14159265358979323846 / 180.0);
    float c = float(std::cos(radians)), s = float(std::sin(radians)), k = 1.0f - c;
    Matrix m;
    matrix_identity(&m);
    m.m[0] = x * x * k + c;
    m.m[1] = y * x * k + z * s;
    m.m[2] = x * z * k - y * s;
    m.m[4] = x * y * k - z * s;
    m.m[5] = y * y * k + c;
    m.m[6] = y * z * k + x * s;
    m.m[8] = x * z * k + y * s;
    m.m[9] = y * z * k - x * s;
    m.m[10] = z * z * k + c;
    matrix_apply(m);
}

static void capability_set(uint32_t cap, bool on) {
    bool* flag = nullptr;
    bool context_state = false;  // ES 2 has it too
    switch (cap) {
    case gl_texture_2d: flag = &wgl.texture_on; break;
    case gl_alpha_test: flag = &wgl.alpha_test_on; break;
    case gl_blend:
        flag = &wgl.blend_on;
        context_state = true;
        break;
    case gl_depth_test:
        flag = &wgl.depth_on;
        context_state = true;
        break;
    default: return;
    }
    if (*flag == on) return;
    state_change();
    *flag = on;
    if (!context_state) return;
    if (on)
        wgl.api->enable(cap);
    else
        wgl.api->disable(cap);
}

void wgl_enable(uint32_t cap) { capability_set(cap, true); }
void wgl_disable(uint32_t cap) { capability_set(cap, false); }

void wgl_blend_func(uint32_t source, uint32_t destination) {
    if (source == wgl.blend_source && destination == wgl.blend_destination) return;
    state_change();
    wgl.blend_source = source;
    wgl.blend_destination = destination;
    wgl.api->blend_func(source, destination);
}

void wgl_alpha_func(uint32_t func, float reference) {
    if (func != gl_greater) return;
    reference = clamp01(reference);
    if (reference == wgl.alpha_reference) return;
    state_change();
    wgl.alpha_reference = reference;
}

void wgl_depth_func(uint32_t func) {
    if (func == wgl.depth_function) return;
    state_change();
    wgl.depth_function = func;
    wgl.api->depth_func(func);
}

void wgl_point_size(float size) {
    if (size <= 0.0f || size == wgl.point_size) return;
    state_change();
    wgl.point_size = size;
}

void wgl_clear(uint32_t mask) {
    state_change();
    wgl.api->clear(mask);
}

void wgl_clear_color(float r, float g, float b, float a) { wgl.api->clear_color(r, g, b, a); }

void wgl_viewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    state_change();
    wgl.viewport[0] = float(x);
    wgl.viewport[1] = float(y);
    wgl.viewport[2] = float(width);
    wgl.viewport[3] = float(height);
    wgl.api->viewport(x, y, width, height);
}

void wgl_get_integerv(uint32_t name, int32_t* values) { wgl.api->get_integerv(name, values); }

void wgl_gen_textures(int32_t count, uint32_t* textures) { wgl.api->gen_textures(count, textures); }

// The slot of a texture's size: its own, else a free one (name 0, size 0), else the last
// (more textures than the show makes).
static TextureSize* texture_slot(uint32_t name) {
    TextureSize* slot = &wgl.sizes[size_slots - 1];
    for (int i = size_slots - 1; i >= 0; i--) {
        if (wgl.sizes[i].name == name) return &wgl.sizes[i];
        if (wgl.sizes[i].name == 0) slot = &wgl.sizes[i];
    }
    return slot;
}

static void texture_size_take(uint32_t name) {
    const TextureSize* slot = texture_slot(name);
    wgl.texture_size[0] = slot->name == name ? slot->width : 0.0f;
    wgl.texture_size[1] = slot->name == name ? slot->height : 0.0f;
}

void wgl_delete_textures(int32_t count, const uint32_t* textures) {
    state_change();
    for (int32_t i = 0; i < count; i++) {
        TextureSize* slot = texture_slot(textures[i]);
        if (slot->name == textures[i]) *slot = TextureSize{};
        if (textures[i] == wgl.bound_texture) wgl.bound_texture = 0;
    }
    texture_size_take(wgl.bound_texture);
    wgl.api->delete_textures(count, textures);
}

void wgl_bind_texture(uint32_t target, uint32_t texture) {
    if (texture == wgl.bound_texture) return;
    state_change();
    wgl.bound_texture = texture;
    texture_size_take(texture);
    wgl.api->bind_texture(target, texture);
}

void wgl_tex_parameteri(uint32_t target, uint32_t name, int32_t value) {
    state_change();
    if ((name == gl_texture_wrap_s || name == gl_texture_wrap_t) && value == int32_t(gl_clamp))
        value = int32_t(gl_clamp_to_edge);
    wgl.api->tex_parameteri(target, name, value);
}

void wgl_tex_image_2d(uint32_t target, int32_t level, int32_t internal_format, int32_t width, int32_t height,
                      int32_t border, uint32_t format, uint32_t type, const void* pixels) {
    state_change();
    if (internal_format == int32_t(gl_rgba8)) internal_format = int32_t(gl_rgba);
    // No pixels: a copy target. ES 2 copies only the components the colour buffer has, and
    // the page's has no alpha, so it is made RGB (its alpha then reads as 1).
    if (!pixels && format == gl_rgba) internal_format = int32_t(format = gl_rgb);
    wgl.api->tex_image_2d(target, level, internal_format, width, height, border, format, type, pixels);
    if (level != 0 || wgl.bound_texture == 0) return;
    *texture_slot(wgl.bound_texture) = TextureSize{wgl.bound_texture, float(width), float(height)};
    texture_size_take(wgl.bound_texture);
}

void wgl_copy_tex_sub_image_2d(uint32_t target, int32_t level, int32_t x_offset, int32_t y_offset, int32_t x, int32_t y,
                               int32_t width, int32_t height) {
    state_change();
    wgl.api->copy_tex_sub_image_2d(target, level, x_offset, y_offset, x, y, width, height);
}
