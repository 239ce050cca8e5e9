// The delta form of a module, for a song that keeps its samples (a tracker's module): the
// bytes of each sample its mask names are stored as the differences of successive bytes,
// which pack smaller where a waveform moves smoothly. The form is the mask (4 bytes,
// little-endian, bit i for sample i + 1) followed by the module. asset_unpack turns it back
// into the module byte for byte; songc --delta writes it.
#pragma once
#include <cstdint>

#include "assets/module_format.h"

constexpr uint32_t module_delta_mask_bytes = 4;

// The samples' places as the player reads them: after the patterns (as many as the
// highest order entry names), each as long as its header says, cut at the end of the
// image. Calls visit(sample index, offset, bytes) for every sample that has bytes in it.
template <typename Visit>
void module_delta_samples(const uint8_t* module, uint32_t size, Visit visit) {
    if (size < module_patterns_at) return;
    uint32_t highest = 0;
    for (uint32_t p = 0; p < module_order_entries; ++p) {
        const uint32_t entry = module[module_orders_at + p];
        highest = entry > highest ? entry : highest;
    }
    uint64_t at = module_patterns_at + uint64_t(highest + 1) * module_pattern_bytes;
    for (uint32_t i = 0; i < module_samples && at < size; ++i) {
        const uint32_t h = module_sample_header_at(i) + module_sample_length_at;
        const uint64_t length = uint64_t(module[h] << 8 | module[h + 1]) * 2;
        const uint64_t end = at + length < size ? at + length : size;
        if (end > at) visit(i, uint32_t(at), uint32_t(end - at));
        at += length;
    }
}

// Undoes the differences of the samples mask names, in place (each byte the running sum).
void module_delta_decode_samples(uint8_t* module, uint32_t size, uint32_t mask);

// The form's block (size bytes, as stream_unpack gave it) becomes the module in place:
// the mask taken off the front, the samples summed. False when it is too short for a mask.
bool module_delta_decode(uint8_t* form, uint32_t size, uint32_t* module_size);
