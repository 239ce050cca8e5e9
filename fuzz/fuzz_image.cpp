// Any byte string where an unpacked image asset would be.
#include <cstddef>
#include <cstdint>

#include "assets/assets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t* pixels = nullptr;
    int32_t w = 0, h = 0;
    if (image_decode_memory(data, uint32_t(size), &pixels, &w, &h)) {
        // touch the last pixel so a short block shows up under ASan
        volatile uint8_t last = pixels[size_t(w) * size_t(h) * 4 - 1];
        (void)last;
        mem_free(pixels);
    } else if (pixels != nullptr || w != 0 || h != 0) {
        __builtin_trap();
    }
    return 0;
}
