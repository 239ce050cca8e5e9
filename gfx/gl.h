// The one place that includes the OpenGL 1.1 header: for gfx/, fx/ and show/, the
// only folders that draw, on the main thread where the context is current. The web
// build gets the GL 1.1 layer's names over WebGL instead of the system's header.
#pragma once
#if defined(__EMSCRIPTEN__)
#include "platform/web/gl11.h"
#else
#if defined(_WIN32)
#ifndef APIENTRY
#define APIENTRY __stdcall
#endif
#ifndef WINGDIAPI
#define WINGDIAPI __declspec(dllimport)
#endif
#endif
#include <GL/gl.h>
#endif
