// Strict decoder of the packed stream (ZX0 bitstream, version 2 semantics).
// Every read is bounded, every back-reference is checked against the bytes
// written so far, and a stream is good only when the end marker arrives with
// the output full and the input consumed.
#include "assets/asset_fail.h"
#include "assets/assets.h"

namespace {

// Expands one packed stream into a new buffer whose size the caller knows beforehand.
// stream_unpack allocates the buffer and sets up a BitReader, which carries the input and output
// positions through every helper; decode then moves between literal runs, copies at the last
// offset and copies at a new one. Flag bits and whole bytes share one input, with the current flag
// byte held in bit_byte while read_byte takes the next byte, so reads must keep the stream's
// order. A false from any helper ends the decoding, and the buffer is freed.
struct BitReader {
    const uint8_t* input;
    uint32_t input_size;
    uint32_t input_position;
    uint8_t* output;
    uint32_t output_capacity;
    uint32_t output_length;
    int32_t bit_mask;
    uint32_t bit_byte;
    bool backtrack;
    uint32_t last_byte;
};

bool read_byte(BitReader& r, uint32_t& byte) {
    if (r.input_position >= r.input_size) return asset_fail("stream: ends before its end marker");
    byte = r.input[r.input_position++];
    r.last_byte = byte;
    return true;
}

// After a backtrack the bit comes from last_byte, and bit_mask stays put, so the current flag byte
// goes on where it stopped. Otherwise bits come highest first, and a new byte is loaded when the
// mask runs out.
bool read_bit(BitReader& r, uint32_t& bit) {
    if (r.backtrack) {
        r.backtrack = false;
        bit = r.last_byte & 1u;
        return true;
    }
    r.bit_mask >>= 1;
    if (r.bit_mask == 0) {
        r.bit_mask = 0x80;
        if (!read_byte(r, r.bit_byte)) return false;
    }
    bit = (r.bit_byte & uint32_t(r.bit_mask)) != 0 ? 1u : 0u;
    return true;
}

// Interlaced Elias gamma: a 1 ends the value, a 0 is followed by the next bit.
bool read_gamma(BitReader& r, uint32_t inverted, uint32_t& value) {
    // The leading 1 is implied. Bits 0 1 0 0 1 give 1, 3, 6 and stop at 6; with inverted set the
    // same bits give 1, 2, 5.
    value = 1;
    for (;;) {
        uint32_t bit = 0;
        if (!read_bit(r, bit)) return false;
        if (bit == 1) return true;
        if (!read_bit(r, bit)) return false;
        value = value * 2u + (bit ^ inverted);
    }
}

bool append_byte(BitReader& r, uint8_t byte) {
    if (r.output_length >= r.output_capacity) return asset_fail("stream: gives more bytes than expected");
    r.output[r.output_length++] = byte;
    return true;
}

bool copy_from_offset(BitReader& r, uint32_t offset, uint32_t count) {
    if (offset == 0 || offset > r.output_length) return asset_fail("stream: a back-reference before the start");
    // Copies one byte at a time because the source may overlap the output: after "AB", offset 2
    // and count 4 append "ABAB".
    for (uint32_t i = 0; i < count; ++i) {
        if (!append_byte(r, r.output[r.output_length - offset])) return false;
    }
    return true;
}

bool decode(BitReader& r) {
    uint32_t last_offset = 1;
    // The first block is literals with no flag bit before it.
    enum { literal_block, last_offset_copy, new_offset_copy } block = literal_block;
    for (;;) {
        uint32_t n = 0, bit = 0;
        switch (block) {
        case literal_block:
            if (!read_gamma(r, 0, n)) return false;
            for (uint32_t i = 0; i < n; ++i) {
                uint32_t byte = 0;
                if (!read_byte(r, byte)) return false;
                if (!append_byte(r, uint8_t(byte))) return false;
            }
            if (!read_bit(r, bit)) return false;
            // A 0 never means literals here, as two literal runs in a row would be one; after a
            // copy it does.
            block = bit == 0 ? last_offset_copy : new_offset_copy;
            break;
        case last_offset_copy:
            if (!read_gamma(r, 0, n)) return false;
            if (!copy_from_offset(r, last_offset, n)) return false;
            if (!read_bit(r, bit)) return false;
            block = bit == 0 ? literal_block : new_offset_copy;
            break;
        case new_offset_copy: {
            uint32_t m = 0, low = 0;
            if (!read_gamma(r, 1, m)) return false;
            if (m == 256) {
                if (r.output_length != r.output_capacity) return asset_fail("stream: gives fewer bytes than expected");
                if (r.input_position != r.input_size) return asset_fail("stream: bytes after its end marker");
                return true;
            }
            if (!read_byte(r, low)) return false;
            // With m = 2 and low = 11 the offset is 256 - 5 = 251; bit 0 is 1, so the length gamma
            // ends at once with n = 1 and two bytes are copied.
            last_offset = m * 128u - (low >> 1);
            r.backtrack = true;  // bit 0 of the offset byte opens the length gamma
            if (!read_gamma(r, 0, n)) return false;
            if (!copy_from_offset(r, last_offset, n + 1u)) return false;
            if (!read_bit(r, bit)) return false;
            block = bit == 0 ? literal_block : new_offset_copy;
            break;
        }
        }
    }
}

}  // namespace

// Called at start-up through asset_unpack (main thread) and by the packer tools.
bool stream_unpack(const uint8_t* packed, uint32_t packed_size, uint8_t** block, uint32_t unpacked_size) {
    if (block == nullptr) return asset_fail("stream: no place for the block");
    *block = nullptr;
    if (packed == nullptr || packed_size == 0 || unpacked_size == 0) return asset_fail("stream: empty");
    uint8_t* out = static_cast<uint8_t*>(mem_alloc(unpacked_size));
    if (out == nullptr) return asset_fail("stream: out of memory");
    // A bit_mask of 0 makes the first read_bit load a byte.
    BitReader r = {packed, packed_size, 0, out, unpacked_size, 0, 0, 0, false, 0};
    if (!decode(r)) {
        mem_free(out);
        return false;
    }
    *block = out;
    return true;
}
