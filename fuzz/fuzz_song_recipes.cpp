// Any bytes as a song in recipe form: refused with nothing allocated, or a module of the
// size its headers give, its samples synthesised.
#include <cstddef>
#include <cstdint>

#include "assets/assets.h"
#include "assets/module_format.h"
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
    for (uint32_t p = 0; p < module_order_entries; ++p)
        highest = data[module_orders_at + p] > highest ? data[module_orders_at + p] : highest;
    uint32_t expected = module_patterns_at + (highest + 1) * module_pattern_bytes;
    for (uint32_t i = 0; i < module_samples; ++i) {
        const uint8_t* length = data + module_sample_header_at(i) + module_sample_length_at;
        expected += 2 * (uint32_t(length[0]) << 8 | length[1]);
    }
    if (module_size != expected) __builtin_trap();
    mem_free(module);
    return 0;
}
