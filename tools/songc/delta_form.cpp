// The delta form of a tracker's module (assets/module_delta.h), chosen as songc --delta
// and the remix tools store it: see songc.h.
#include <algorithm>
#include <cmath>

#include "assets/module_delta.h"
#include "assets/module_format.h"
#include "songc.h"
#include "tools/zx0pack/zx0pack.h"

namespace {

// Order-0 entropy of bytes, in bits: what a sample costs as it is against as differences.
double songc_entropy(const uint8_t* bytes, uint32_t n) {
    // Each byte value costs its count times the negative log2 of its share: the four bytes 1 1 2 2
    // come to 2 + 2 = 4 bits. Unused values are skipped, as log2(0) is not finite.
    uint32_t counts[256] = {};
    for (uint32_t k = 0; k < n; ++k) ++counts[bytes[k]];
    double bits = 0;
    for (uint32_t c : counts)
        if (c != 0) bits -= c * std::log2(double(c) / n);
    return bits;
}

std::vector<uint8_t> with_mask(uint32_t m, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> f(module_delta_mask_bytes + bytes.size());
    // The mask goes in lowest byte first, so sample 9's bit ends up as bit 1 of f[1].
    for (uint32_t i = 0; i < module_delta_mask_bytes; ++i) f[i] = uint8_t(m >> (8 * i));
    std::copy(bytes.begin(), bytes.end(), f.begin() + module_delta_mask_bytes);
    return f;
}

}  // namespace

bool songc_delta_form(const std::vector<uint8_t>& module, std::vector<uint8_t>* form, SongcDeltaInfo* info,
                      std::string* error) {
    if (module.size() < module_patterns_at)
        return *error = std::to_string(module.size()) + " bytes, too short for a module (1,084 bytes of header)", false;
    const uint32_t size = uint32_t(module.size());
    std::vector<uint8_t> coded = module;
    uint32_t mask = 0;
    int samples = 0;
    module_delta_samples(module.data(), size, [&](uint32_t i, uint32_t at, uint32_t bytes) {
        ++samples;
        // The first byte stays as it is and each later one becomes its difference from the one
        // before, modulo 256: 10 13 12 turns into 10 3 255. Reading from module, not coded, keeps
        // the differences from building on each other.
        for (uint32_t k = bytes; k-- > 1;) coded[at + k] = uint8_t(module[at + k] - module[at + k - 1]);
        if (songc_entropy(&coded[at], bytes) < songc_entropy(&module[at], bytes)) {
            mask |= 1u << i;
        } else {
            // The bit stays clear, so the bytes must be the plain ones again.
            std::copy(module.begin() + at, module.begin() + at + bytes, coded.begin() + at);
        }
    });
    std::vector<uint8_t> chosen = with_mask(mask, coded), plain = with_mask(0, module);
    const size_t packed_plain = zx0pack_compress(plain.data(), plain.size()).size();
    size_t packed = mask != 0 ? zx0pack_compress(chosen.data(), chosen.size()).size() : packed_plain;
    // Entropy does not see the repeats that ZX0 finds, so the real packed sizes have the last
    // word, and a tie goes to the plain form.
    if (packed >= packed_plain) {
        chosen = plain;
        packed = packed_plain;
        mask = 0;
    }
    // the show's own decoder must give the module back
    std::vector<uint8_t> check = chosen;
    // The decoder works in place, hence the copy. The module then lies at the front of the buffer,
    // which stays longer than it by the mask bytes.
    uint32_t check_size = 0;
    if (!module_delta_decode(check.data(), uint32_t(check.size()), &check_size) || check_size != size ||
        !std::equal(module.begin(), module.end(), check.begin()))
        return *error = "internal error: the delta form does not decode to the module", false;
    *form = std::move(chosen);
    if (info != nullptr) *info = SongcDeltaInfo{__builtin_popcount(mask), samples, packed, packed_plain};
    return true;
}
