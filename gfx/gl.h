// The one place that includes the OpenGL 1.1 header: for gfx/, fx/ and show/, the
// only folders that draw, on the main thread where the context is current.
#pragma once
#if defined(_WIN32)
#ifndef APIENTRY
#define APIENTRY __stdcall
#endif
#ifndef WINGDIAPI
#define WINGDIAPI __declspec(dllimport)
#endif
#endif
#include <GL/gl.h>
