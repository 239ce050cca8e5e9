// Benchmarks that draw: a hidden headless window with the show's GL set-up done
// (show_setup: context, textures, text pages), made once per process.
#pragma once
#include <cstdio>

#include "gfx/gl.h"
#include "gfx/gl_base.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "show/show.h"

// False (with a line on stderr naming the benchmark) when no GL context can be made.
inline bool bench_gl_window(const char* who) {
    headless_reset();
    PlatformWindow* window = platform_window_create("KDXReplayWindow", "kdx_intro", 640, 512);
    if (!window || !show_setup(window)) {
        std::fprintf(stderr, "%s: no GL context\n", who);
        return false;
    }
    return true;
}

inline const char* bench_gl_renderer() {
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return renderer ? renderer : "?";
}
