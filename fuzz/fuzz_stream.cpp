// Any byte string as a packed stream: the first two bytes choose the declared
// unpacked size, the rest is the stream.
#include <cstddef>
#include <cstdint>

#include "assets/assets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    uint32_t unpacked = (uint32_t(data[0]) << 8 | data[1]) * 4u + 1u;
    uint8_t* block = nullptr;
    if (stream_unpack(data + 2, uint32_t(size - 2), &block, unpacked)) {
        mem_free(block);
    } else if (block != nullptr) {
        __builtin_trap();  // a failed decode must hand out nothing
    }
    return 0;
}
