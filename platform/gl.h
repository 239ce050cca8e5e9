// The platform's OpenGL 1.1 header, for the folders that draw (through gfx/gl.h): the
// system's GL/gl.h, with the calling convention and import it wants on Windows, or the
// web layer's GL 1.1 names over WebGL (platform/web/gl11.h).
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
