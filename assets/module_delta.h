// The delta form of a module, for a song that keeps its samples (a tracker's module): the
// bytes of each sample its mask names are stored as the differences of successive bytes,
// which pack smaller where a waveform moves smoothly. The form is the mask (4 bytes,
// little-endian, bit i for sample i + 1) followed by the module. asset_unpack turns it back
// into the module byte for byte; songc --delta writes it.
#pragma once
#include <cstdint>

constexpr uint32_t module_delta_mask_bytes = 4;

// The samples' places as the player reads them: after the patterns (as many as the
// highest order entry names), each as long as its header says, cut at the end of the
// image. Calls visit(sample index, offset, bytes) for every sample that has bytes in it.
template <typename Visit>
void module_delta_samples(const uint8_t* module, uint32_t size, Visit visit) {
    if (size < 1084) return;
    uint32_t highest = 0;
    for (uint32_t p = 0; p < 128; ++p) highest = module[952 + p] > highest ? module[952 + p] : highest;
    uint64_t at = 1084 + uint64_t(highest + 1) * 1024;
    for (uint32_t i = 0; i < 31 && at < size; ++i) {
        const uint32_t h = 20 + 30 * i;
        const uint64_t length = uint64_t(module[h + 22] << 8 | module[h + 23]) * 2;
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
