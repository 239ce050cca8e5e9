// The one header of OpenGL 1.1 for gfx/, fx/ and show/, the only folders that draw, on
// the main thread where the context is current. Which header that is (the system's, or
// the web build's layer over WebGL) is the platform's choice.
#pragma once
#include "platform/gl.h"
