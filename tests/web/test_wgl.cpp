// The web backend's GL 1.1 layer against fixed-function GL: each scene is drawn once
// by OSMesa's own GL 1.1 pipeline and once through the layer on the same context's
// OpenGL 2 entry points, and the pictures must agree.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gfx/gl.h"
#include "platform/headless/headless.h"
#include "platform/web/wgl.h"
#include "tools/common/tool_io.h"

// Draws each scene twice in one headless GL context, first with fixed-function GL and then through
// the layer, and compares the two pictures pixel by pixel. The functions declared here come from
// two sources that compile the same scene list against different GL headers. The context is made
// once and shared, so state left by the layer has to be put back to GL's defaults before the next
// reference drawing.
int reference_scene_count();
void reference_scene_draw(int index);
void layer_scene_draw(int index);

namespace {

constexpr int width = 320, height = 256;
// Looked up by scene index, so the order must follow scene_table in wgl_scenes.inc; the test
// compares only the counts.
const char* const scene_names[] = {"quads_blend", "textured",     "points_lines", "alpha_test",
                                   "perspective", "copy_present", "fractional"};

// Clears *ok on a missing entry point and never sets it, so one flag can gather the result of a
// whole run of lookups.
template <typename F>
void load(F* f, const char* name, bool* ok) {
    *f = reinterpret_cast<F>(headless_gl_proc(name));
    if (!*f) *ok = false;
}

bool api_load(WglApi* a) {
    bool ok = true;
    load(&a->create_shader, "glCreateShader", &ok);
    load(&a->shader_source, "glShaderSource", &ok);
    load(&a->compile_shader, "glCompileShader", &ok);
    load(&a->get_shaderiv, "glGetShaderiv", &ok);
    load(&a->create_program, "glCreateProgram", &ok);
    load(&a->attach_shader, "glAttachShader", &ok);
    load(&a->bind_attrib_location, "glBindAttribLocation", &ok);
    load(&a->link_program, "glLinkProgram", &ok);
    load(&a->get_programiv, "glGetProgramiv", &ok);
    load(&a->use_program, "glUseProgram", &ok);
    load(&a->get_uniform_location, "glGetUniformLocation", &ok);
    load(&a->uniform1f, "glUniform1f", &ok);
    load(&a->uniform2f, "glUniform2f", &ok);
    load(&a->gen_buffers, "glGenBuffers", &ok);
    load(&a->bind_buffer, "glBindBuffer", &ok);
    load(&a->buffer_data, "glBufferData", &ok);
    load(&a->enable_vertex_attrib_array, "glEnableVertexAttribArray", &ok);
    load(&a->vertex_attrib_pointer, "glVertexAttribPointer", &ok);
    load(&a->draw_arrays, "glDrawArrays", &ok);
    load(&a->draw_elements, "glDrawElements", &ok);
    load(&a->enable, "glEnable", &ok);
    load(&a->disable, "glDisable", &ok);
    load(&a->blend_func, "glBlendFunc", &ok);
    load(&a->depth_func, "glDepthFunc", &ok);
    load(&a->clear, "glClear", &ok);
    load(&a->clear_color, "glClearColor", &ok);
    load(&a->viewport, "glViewport", &ok);
    load(&a->gen_textures, "glGenTextures", &ok);
    load(&a->delete_textures, "glDeleteTextures", &ok);
    load(&a->bind_texture, "glBindTexture", &ok);
    load(&a->tex_parameteri, "glTexParameteri", &ok);
    load(&a->tex_image_2d, "glTexImage2D", &ok);
    load(&a->copy_tex_sub_image_2d, "glCopyTexSubImage2D", &ok);
    load(&a->get_integerv, "glGetIntegerv", &ok);
    return ok;
}

struct Harness {
    PlatformWindow* window = nullptr;
    WglApi api{};
    bool ready = false;
};

// Builds the window and context on the first call and returns the same ones afterwards. If the
// window exists but a later step failed, nothing is tried again: ready stays false and the test is
// skipped.
Harness& harness() {
    static Harness h;
    if (h.window) return h;
    headless_reset();
    headless_screen_set(width, height);
    h.window = platform_window_create("KDXReplayWindow", "wgl", width, height);
    // The order matters: entry points are looked up only once the context has been created.
    h.ready = h.window && platform_gl_create(h.window) && api_load(&h.api);
    return h;
}

// Fixed-function state back to GL's defaults after the layer ran (its program is unbound).
void reference_defaults(const WglApi& api) {
    reinterpret_cast<void (*)(uint32_t)>(headless_gl_proc("glUseProgram"))(0);
    // Fetched by name because api_load does not fill in this function. Arrays left enabled by the
    // layer would otherwise still be read by the fixed-function drawing.
    for (uint32_t i = 0; i < 3; i++)
        reinterpret_cast<void (*)(uint32_t)>(headless_gl_proc("glDisableVertexAttribArray"))(i);
    // While a buffer is bound, GL takes array pointers as offsets into it, so both targets are
    // released.
    api.bind_buffer(0x8892, 0);
    api.bind_buffer(0x8893, 0);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_TEXTURE_2D);
    glBlendFunc(GL_ONE, GL_ZERO);
    glDepthFunc(GL_LESS);
    glColor4f(1, 1, 1, 1);
    glPointSize(1.0f);
}

std::vector<uint8_t> picture(Harness& h) {
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    headless_read_pixels(h.window, rgba.data());
    return rgba;
}

// A picture that cannot be written fails the test but does not stop it, so the remaining scenes
// are still compared.
void picture_save(const std::vector<uint8_t>& rgba, const std::string& name) {
    std::string error;
    if (!write_png(name, rgba.data(), width, height, false, -1, &error)) ADD_FAILURE() << error;
}

}  // namespace

// The pictures agree within the rounding of colours to bytes: no pixel differs by more
// than 24 levels in a channel, and the scene drew something.
TEST(WglLayer, ScenesMatchFixedFunction) {
    Harness& h = harness();
    if (!h.ready) GTEST_SKIP() << "no OSMesa context with OpenGL 2 entry points";
    ASSERT_EQ(reference_scene_count(), int(sizeof scene_names / sizeof scene_names[0]));
    for (int i = 0; i < reference_scene_count(); i++) {
        SCOPED_TRACE(scene_names[i]);
        reference_defaults(h.api);
        reference_scene_draw(i);
        std::vector<uint8_t> expected = picture(h);

        ASSERT_TRUE(wgl_init(&h.api, i == 0));
        h.api.enable(0x8642);  // desktop GL takes gl_PointSize only when asked to
        layer_scene_draw(i);
        std::vector<uint8_t> got = picture(h);

        int differing = 0, lit = 0, off = 0, most = 0;
        // Each pixel is judged by its worst colour channel, leaving alpha out. Differences of 10,
        // 0 and 25 make it 25, which counts in both off and differing; with 24 it would count only
        // in off.
        for (size_t p = 0; p < expected.size(); p += 4) {
            int worst = 0;
            for (int c = 0; c < 3; c++) worst = std::max(worst, std::abs(int(expected[p + c]) - int(got[p + c])));
            if (worst > 24) differing++;
            if (worst > 0) off++;
            most = std::max(most, worst);
            if (expected[p] + expected[p + 1] + expected[p + 2] > 30) lit++;
        }
        std::printf("%-13s %6d lit, %4d differing, %5d off by at most %d levels\n", scene_names[i], lit, differing, off,
                    most);
        // Guards against two blank pictures agreeing: more than 819 of the 81920 reference pixels
        // must have channels that add up to over 30.
        EXPECT_GT(lit, width * height / 100);
        EXPECT_EQ(differing, 0) << differing << " pixels differ";
        // Setting the environment variable, whatever its value, saves the pictures of matching
        // scenes too, for example wgl_textured_fixed.png and wgl_textured_layer.png.
        if (differing > 0 || std::getenv("KDX_WGL_PICTURES")) {
            std::string base = std::string("wgl_") + scene_names[i];
            picture_save(expected, base + "_fixed.png");
            picture_save(got, base + "_layer.png");
        }
    }
}
