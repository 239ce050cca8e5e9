// The same scenes drawn through the web backend's GL 1.1 layer.
#include <cstdint>

#include "platform/web/gl11.h"

namespace {
#include "tests/web/wgl_scenes.inc"
}  // namespace

void layer_scene_draw(int index) {
    scene_table[index]();
    wgl_flush();
}
