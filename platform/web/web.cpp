// The web backend of the platform contract: the page's canvas is the one window, the
// page's events arrive as the contract's events through web_post, performance.now()
// is the counter, the WebGL context drawn through the GL 1.1 layer is the GL context,
// the Fullscreen API is the borderless full screen, and the sound device is the
// page's WebAudio path, which asks for 1024-frame buffers between frames.
// Everything runs on the page's one thread.
#include "platform/web/web.h"

#include "platform/web/wgl.h"

struct PlatformWindow {
    bool alive;
    bool visible;
};

// ---- what the page's script provides ----------------------------------------------

extern "C" {
WEB_IMPORT(now) double js_now();
WEB_IMPORT(fullscreen) void js_fullscreen(int32_t on);
WEB_IMPORT(audio_open) int32_t js_audio_open(uint32_t rate, int16_t* frames, int32_t frame_count);
WEB_IMPORT(audio_close) void js_audio_close();
WEB_IMPORT(audio_heard) double js_audio_heard();

WEB_IMPORT(createShader) uint32_t js_create_shader(uint32_t type);
WEB_IMPORT(shaderSource)
void js_shader_source(uint32_t shader, int32_t count, const char* const* text, const int32_t* lengths);
WEB_IMPORT(compileShader) void js_compile_shader(uint32_t shader);
WEB_IMPORT(getShaderiv) void js_get_shaderiv(uint32_t shader, uint32_t name, int32_t* value);
WEB_IMPORT(createProgram) uint32_t js_create_program();
WEB_IMPORT(attachShader) void js_attach_shader(uint32_t program, uint32_t shader);
WEB_IMPORT(bindAttribLocation) void js_bind_attrib_location(uint32_t program, uint32_t index, const char* name);
WEB_IMPORT(linkProgram) void js_link_program(uint32_t program);
WEB_IMPORT(getProgramiv) void js_get_programiv(uint32_t program, uint32_t name, int32_t* value);
WEB_IMPORT(useProgram) void js_use_program(uint32_t program);
WEB_IMPORT(getUniformLocation) int32_t js_get_uniform_location(uint32_t program, const char* name);
WEB_IMPORT(uniform1f) void js_uniform1f(int32_t location, float value);
WEB_IMPORT(uniform2f) void js_uniform2f(int32_t location, float x, float y);
WEB_IMPORT(genBuffers) void js_gen_buffers(int32_t count, uint32_t* buffers);
WEB_IMPORT(bindBuffer) void js_bind_buffer(uint32_t target, uint32_t buffer);
WEB_IMPORT(bufferData) void js_buffer_data(uint32_t target, long size, const void* data, uint32_t usage);
WEB_IMPORT(enableVertexAttribArray) void js_enable_vertex_attrib_array(uint32_t index);
WEB_IMPORT(vertexAttribPointer)
void js_vertex_attrib_pointer(uint32_t index, int32_t size, uint32_t type, uint8_t normalised, int32_t stride,
                              const void* offset);
WEB_IMPORT(drawArrays) void js_draw_arrays(uint32_t mode, int32_t first, int32_t count);
WEB_IMPORT(drawElements) void js_draw_elements(uint32_t mode, int32_t count, uint32_t type, const void* offset);
WEB_IMPORT(enable) void js_enable(uint32_t cap);
WEB_IMPORT(disable) void js_disable(uint32_t cap);
WEB_IMPORT(blendFunc) void js_blend_func(uint32_t source, uint32_t destination);
WEB_IMPORT(depthFunc) void js_depth_func(uint32_t func);
WEB_IMPORT(clear) void js_clear(uint32_t mask);
WEB_IMPORT(clearColor) void js_clear_color(float r, float g, float b, float a);
WEB_IMPORT(viewport) void js_viewport(int32_t x, int32_t y, int32_t width, int32_t height);
WEB_IMPORT(genTextures) void js_gen_textures(int32_t count, uint32_t* textures);
WEB_IMPORT(deleteTextures) void js_delete_textures(int32_t count, const uint32_t* textures);
WEB_IMPORT(bindTexture) void js_bind_texture(uint32_t target, uint32_t texture);
WEB_IMPORT(texParameteri) void js_tex_parameteri(uint32_t target, uint32_t name, int32_t value);
WEB_IMPORT(texImage2D)
void js_tex_image_2d(uint32_t target, int32_t level, int32_t internal_format, int32_t width, int32_t height,
                     int32_t border, uint32_t format, uint32_t type, const void* pixels);
WEB_IMPORT(getIntegerv) void js_get_integerv(uint32_t name, int32_t* values);
WEB_IMPORT(copyTexSubImage2D)
void js_copy_tex_sub_image_2d(uint32_t target, int32_t level, int32_t x_offset, int32_t y_offset, int32_t x, int32_t y,
                              int32_t width, int32_t height);
WEB_IMPORT(sin) double js_sin(double x);
WEB_IMPORT(cos) double js_cos(double x);

// The C library's sine and cosine, for the whole module (the effects' math_sin and
// math_cos, the GL layer's rotation), are the browser's Math.sin and Math.cos: the C
// library's own argument reduction and its tables are about 5 KB of the deflated module.
// The pictures need them only accurate, which the browser's are (within an ulp); the
// song's synthesis has its own, the same on every platform.
double sin(double x) { return js_sin(x); }
double cos(double x) { return js_cos(x); }
}

namespace {

const WglApi web_gl = {
    js_create_shader,
    js_shader_source,
    js_compile_shader,
    js_get_shaderiv,
    js_create_program,
    js_attach_shader,
    js_bind_attrib_location,
    js_link_program,
    js_get_programiv,
    js_use_program,
    js_get_uniform_location,
    js_uniform1f,
    js_uniform2f,
    js_gen_buffers,
    js_bind_buffer,
    js_buffer_data,
    js_enable_vertex_attrib_array,
    js_vertex_attrib_pointer,
    js_draw_arrays,
    js_draw_elements,
    js_enable,
    js_disable,
    js_blend_func,
    js_depth_func,
    js_clear,
    js_clear_color,
    js_viewport,
    js_gen_textures,
    js_delete_textures,
    js_bind_texture,
    js_tex_parameteri,
    js_tex_image_2d,
    js_copy_tex_sub_image_2d,
    js_get_integerv,
};

constexpr int queue_slots = 64;
constexpr double step_rate = 60.0;

struct WebState {
    PlatformWindow window;
    bool context;           // the layer was set up on the page's context
    bool context_fresh;     // the page's context was lost and restored: its objects are gone
    int32_t width, height;  // the canvas
    bool stepped;
    double (*show_time)();  // the stepped mode's clock of the frame being presented
    int64_t step_ticks;
    PlatformEvent queue[queue_slots];
    int32_t queue_head, queue_count;
    // sound
    PlatformAudioFill fill;
    uint32_t rate;
    int16_t staging[platform_audio_frames * 2];
    // the stepped mode's device: frames a capture would have played and rendered
    double music_start;
    int64_t rendered;
};
WebState web;

void web_queue(const PlatformEvent& event) {
    if (web.queue_count == queue_slots) return;
    web.queue[(web.queue_head + web.queue_count) % queue_slots] = event;
    web.queue_count++;
}

// The stepped mode's device: after each shown frame, what has played by its end is rendered
// in whole buffers (the capture tool's rule), and thrown away.
void web_step_sound(double time) {
    if (!web.fill) return;
    if (web.music_start < 0) web.music_start = time;
    double due = (time + 1.0 / step_rate - web.music_start) * double(web.rate);
    int64_t target = int64_t(due + 0.5);
    while (web.rendered < target) {
        web.fill(web.staging, platform_audio_frames);
        web.rendered += platform_audio_frames;
    }
}

}  // namespace

void web_setup(int32_t width, int32_t height, double (*show_time)()) {
    web.width = width > 0 ? width : 1;
    web.height = height > 0 ? height : 1;
    web.show_time = show_time;
    web.stepped = show_time != nullptr;
}

void web_resize(int32_t width, int32_t height) {
    web.width = width > 0 ? width : 1;
    web.height = height > 0 ? height : 1;
    if (web.window.alive) web_queue(PlatformEvent{event_size, false, false, 0, web.width, web.height, &web.window});
}

void web_post(PlatformEvent event) {
    event.window = &web.window;
    if (web.window.alive) web_queue(event);
}

// The page's default processing is the browser's: nothing comes back to the show.
void web_events_pump() {
    while (web.queue_count > 0) {
        PlatformEvent event = web.queue[web.queue_head];
        web.queue_head = (web.queue_head + 1) % queue_slots;
        web.queue_count--;
        if (event.window->alive) app_event(&event);
    }
}

PlatformAudioFill web_audio_fill() { return web.fill; }

// ---- window ---------------------------------------------------------------------------

// The canvas fills the page whatever size is asked for; the page has one.
PlatformWindow* platform_window_create(const char*, const char*, int32_t, int32_t) {
    if (web.window.alive) return nullptr;
    web.window = PlatformWindow{true, false};
    web.queue_count = 0;
    return &web.window;
}

void platform_window_destroy(PlatformWindow* window) {
    if (!window || !window->alive) return;
    const PlatformEvent destroyed = {event_destroy, false, false, 0, 0, 0, window};
    app_event(&destroyed);
    window->alive = false;
    window->visible = false;
}

void platform_window_show(PlatformWindow* window) {
    if (window && window->alive) window->visible = true;
}

bool platform_window_minimised(PlatformWindow*) { return false; }  // a hidden page gets no frames at all

bool platform_client_size(PlatformWindow* window, int32_t* width, int32_t* height) {
    if (!window || !window->alive || !width || !height) return false;
    *width = web.width;
    *height = web.height;
    return true;
}

// Full screen needs the page's user gesture: the start is one (a click or a key), and so
// is Alt+Enter. The test mode keeps its fixed canvas.
bool platform_fullscreen(PlatformWindow* window, bool on) {
    if (!window || !window->alive) return false;
    if (!web.stepped) js_fullscreen(on ? 1 : 0);
    if (!on) window->visible = true;
    return true;
}

void platform_window_icon(PlatformWindow*, const uint8_t*, int32_t, int32_t) {}  // the page's icon is its own

// ---- time -----------------------------------------------------------------------

bool platform_counter(int64_t* ticks) {
    if (!ticks) return false;
    *ticks = web.stepped ? web.step_ticks : int64_t(js_now() * 1000.0);
    return true;
}

bool platform_counter_frequency(int64_t* ticks_per_second) {
    if (!ticks_per_second) return false;
    *ticks_per_second = web.stepped ? int64_t(step_rate) : 1000000;
    return true;
}

void platform_sleep_ms(uint32_t) {}  // the page's frames pace the loop

// ---- GL ----------------------------------------------------------------------

// The page made its WebGL context (no alpha, 16-bit depth or more, no antialiasing) before
// the module started; the layer's program is built once (again after the context was
// restored) and its state reset each time.
bool platform_gl_create(PlatformWindow* window) {
    if (!window || !window->alive || web.context) return false;
    if (!wgl_init(&web_gl, web.context_fresh)) return false;  // the page's one context
    web.context = true;
    web.context_fresh = false;
    return true;
}

void web_context_restored() { web.context_fresh = true; }

void platform_gl_swap(PlatformWindow* window) {
    wgl_flush();
    if (!web.stepped) return;
    if (window->visible) web_step_sound(web.show_time());
    web.step_ticks++;
}

void platform_gl_delete(PlatformWindow*) { web.context = false; }

// ---- sound ----------------------------------------------------------------------

bool platform_audio_open(uint32_t rate, PlatformAudioFill fill) {
    if (!fill || web.fill) return false;
    web.fill = fill;
    web.rate = rate;
    web.music_start = -1.0;
    web.rendered = 0;
    if (web.stepped) return true;
    if (js_audio_open(rate, web.staging, platform_audio_frames)) return true;
    web.fill = nullptr;
    return false;
}

void platform_audio_close() {
    if (!web.fill) return;
    if (!web.stepped) js_audio_close();
    web.fill = nullptr;
}

// Called by the page's audio path when a buffer is due: renders 1024 frames into the
// staging buffer it was given at open; false (and silence) once the device is closed.
WEB_EXPORT(audio_fill) int32_t web_audio_buffer() {
    if (!web.fill) {
        for (int16_t& s : web.staging) s = 0;
        return 0;
    }
    web.fill(web.staging, platform_audio_frames);
    web.rendered += platform_audio_frames;
    return 1;
}

// The page's audio clock says how much of the stream has reached the output: the audio
// context's time since the stream's first frame was due, less the output's latency,
// never more than was rendered. The stepped mode plays what it renders, like the
// capture tool.
int64_t platform_audio_frames_played() {
    if (!web.fill) return 0;
    if (web.stepped) return web.rendered;
    double heard = js_audio_heard();
    if (!(heard > 0.0)) return 0;
    int64_t frames = int64_t(heard);
    return frames < web.rendered ? frames : web.rendered;
}
