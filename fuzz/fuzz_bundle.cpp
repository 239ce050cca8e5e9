// Any byte string where a content block would be (a program's .kdxb, the site's
// content.bin): what bundle_open takes must describe only bytes inside the block, and each
// entry it hands out must be safe to unpack.
#include <cstddef>
#include <cstdint>

#include "assets/assets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    Bundle b = {reinterpret_cast<const uint8_t*>(1), 9, 9};
    if (!bundle_open(data, uint32_t(size), &b)) {
        if (b.data != nullptr || b.size != 0 || b.count != 0) __builtin_trap();
        return 0;
    }
    AssetEntry e;
    for (uint32_t i = 0; bundle_entry(&b, i, &e); ++i) {
        if (e.packed_data < data || e.packed_data + e.packed_size > data + size) __builtin_trap();
        // a name is terminated inside its row
        if (e.name[str_length(e.name)] != 0) __builtin_trap();
        uint8_t* block = nullptr;
        if (e.unpacked_size <= (1u << 20) && stream_unpack(e.packed_data, e.packed_size, &block, e.unpacked_size)) {
            volatile uint8_t last = block[e.unpacked_size - 1];
            (void)last;
        }
        mem_free(block);
    }
    return 0;
}
