// The scenes drawn by the system's fixed-function GL (OSMesa).
#include <cstdint>

#include "gfx/gl.h"

namespace {
#include "tests/web/wgl_scenes.inc"
}  // namespace

int reference_scene_count() { return int(sizeof scene_table / sizeof scene_table[0]); }
void reference_scene_draw(int index) { scene_table[index](); }
