// Any bytes as a song in recipe form: refused with nothing allocated, or a module of the
// size its headers give, its samples synthesised.
#include <cstddef>
#include <cstdint>

#include "assets/assets.h"
#include "assets/synth.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    uint8_t* module = nullptr;
    uint32_t module_size = 0;
    if (!synth_song_decode(data, uint32_t(size), &module, &module_size)) {
        if (module != nullptr || module_size != 0) __builtin_trap();
        return 0;
    }
    uint32_t highest = 0;
    for (int p = 0; p < 128; ++p) highest = data[952 + p] > highest ? data[952 + p] : highest;
    uint32_t expected = 1084 + (highest + 1) * 1024;
    for (int i = 0; i < 31; ++i) expected += 2 * (uint32_t(data[42 + 30 * i]) << 8 | data[43 + 30 * i]);
    if (module_size != expected) __builtin_trap();
    mem_free(module);
    return 0;
}
