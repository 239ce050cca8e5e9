// Any byte string as a packed stream: the first three bytes (little-endian) choose
// the declared unpacked size, the rest is the stream.
#include <cstddef>
#include <cstdint>

#include "assets/assets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint32_t unpacked = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2] & 0x0F) << 16;
    uint8_t* block = nullptr;
    if (stream_unpack(data + 3, uint32_t(size - 3), &block, unpacked)) {
        mem_free(block);
    } else if (block != nullptr) {
        __builtin_trap();  // a failed decode must hand out nothing
    }
    return 0;
}
