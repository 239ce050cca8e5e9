// The delta form's decoder (module_delta.h): asset_unpack, at start-up, for a tracker's
// module built in (main thread).
#include "assets/module_delta.h"

void module_delta_decode_samples(uint8_t* module, uint32_t size, uint32_t mask) {
    module_delta_samples(module, size, [&](uint32_t i, uint32_t at, uint32_t bytes) {
        if ((mask >> i & 1) == 0) return;
        uint8_t sum = 0;
        for (uint32_t k = 0; k < bytes; ++k) module[at + k] = sum = uint8_t(sum + module[at + k]);
    });
}

bool module_delta_decode(uint8_t* form, uint32_t size, uint32_t* module_size) {
    if (size < module_delta_mask_bytes) return false;
    const uint32_t mask =
        uint32_t(form[0]) | uint32_t(form[1]) << 8 | uint32_t(form[2]) << 16 | uint32_t(form[3]) << 24;
    *module_size = size - module_delta_mask_bytes;
    for (uint32_t k = 0; k < *module_size; ++k) form[k] = form[k + module_delta_mask_bytes];  // overlapping, downwards
    module_delta_decode_samples(form, *module_size, mask);
    return true;
}
