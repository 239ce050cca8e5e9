// Builds packed streams block by block, for hand-made decoder cases.
#pragma once
#include <cstdint>
#include <vector>

struct StreamBuilder {
    std::vector<uint8_t> bytes;
    size_t bit_index = 0;
    uint32_t mask = 0;
    bool pending_backtrack = false;  // the next bit goes into bit 0 of the offset byte

    void bit(uint32_t b) {
        if (pending_backtrack) {
            pending_backtrack = false;
            bytes.back() = uint8_t((bytes.back() & 0xFE) | (b & 1));
            return;
        }
        if (mask == 0) {
            bit_index = bytes.size();
            bytes.push_back(0);
            mask = 0x80;
        }
        if (b) bytes[bit_index] |= uint8_t(mask);
        mask >>= 1;
    }
    // Interlaced Elias gamma of v (v >= 1); data bits inverted when asked.
    void gamma(uint64_t v, uint32_t inverted = 0) {
        int top = 63;
        while (top > 0 && ((v >> top) & 1) == 0) --top;
        for (int k = top - 1; k >= 0; --k) {
            bit(0);
            bit(uint32_t((v >> k) & 1) ^ inverted);
        }
        bit(1);
    }
    // Block bodies; the caller writes the selector bits between them.
    StreamBuilder& literal(const std::vector<uint8_t>& data) {
        gamma(data.size());
        for (uint8_t b : data) bytes.push_back(b);
        return *this;
    }
    StreamBuilder& repeat(uint32_t n) {
        gamma(n);
        return *this;
    }
    // New-offset copy of n >= 2 bytes, with the high part given directly.
    StreamBuilder& copy_raw(uint64_t high, uint32_t low7, uint32_t n) {
        gamma(high, 1);
        bytes.push_back(uint8_t(low7 << 1));
        pending_backtrack = true;
        gamma(n - 1);
        return *this;
    }
    StreamBuilder& copy(uint32_t offset, uint32_t n) {
        return copy_raw((offset - 1) / 128 + 1, 127 - (offset - 1) % 128, n);
    }
    StreamBuilder& then_copy_last() {
        bit(0);
        return *this;
    }  // after a literal
    StreamBuilder& then_literal() {
        bit(0);
        return *this;
    }  // after a copy
    StreamBuilder& then_new() {
        bit(1);
        return *this;
    }
    std::vector<uint8_t> end() {
        bit(1);
        gamma(256, 1);
        return bytes;
    }
};
