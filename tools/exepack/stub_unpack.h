// The stubs' decoder of the packed stream: the same bitstream as stream_unpack, without
// its bounds checks, because exepack decodes every payload through stream_unpack before
// it writes it. Small rather than fast; freestanding.
#pragma once
#include <cstdint>

inline void stub_unpack(const uint8_t* in, uint8_t* out) {
    uint32_t mask = 0, byte = 0, last_offset = 1;
    bool backtrack = false;
    auto bit = [&]() -> uint32_t {
        if (backtrack) {
            backtrack = false;
            return in[-1] & 1u;  // bit 0 of the offset byte opens the length
        }
        mask >>= 1;
        if (mask == 0) {
            mask = 0x80;
            byte = *in++;
        }
        return (byte & mask) != 0 ? 1u : 0u;
    };
    auto gamma = [&](uint32_t inverted) {
        uint32_t value = 1;
        while (bit() == 0) value = value * 2 + (bit() ^ inverted);
        return value;
    };
    auto copy = [&](uint32_t n) {
        for (; n != 0; --n, ++out) *out = out[-static_cast<int64_t>(last_offset)];
    };
    for (;;) {
        for (uint32_t n = gamma(0); n != 0; --n) *out++ = *in++;
        if (bit() == 0) {
            copy(gamma(0));
            if (bit() == 0) continue;
        }
        for (;;) {
            const uint32_t high = gamma(1);
            if (high == 256) return;
            last_offset = high * 128 - (*in++ >> 1);
            backtrack = true;
            copy(gamma(0) + 1);
            if (bit() == 0) break;
        }
    }
}
