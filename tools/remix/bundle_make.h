// Making content bundles (the layout assets/assets.h reads): each part packed with the
// show's stream packer and checked through its decoder, then laid out behind the
// header and the directory. Used by bundlec (the build) and kdx_remix, so a remixed
// program carries the block a build of the same content carries.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct BundlePart {
    std::string name;  // at most 15 bytes
    uint32_t kind = 0;
    std::vector<uint8_t> packed;  // the packed stream
    uint32_t unpacked_size = 0;
};

// data packed as one part; false with a one-line reason when it is empty, above the
// format's 32-bit sizes, or (an internal fault) does not decode back to itself.
bool bundle_part_pack(const std::string& name, uint32_t kind, const std::vector<uint8_t>& data, BundlePart* part,
                      std::string* error);
// The block of these parts, in this order; false with a one-line reason for a name the
// directory cannot hold, a part of 0 bytes, more than 16 parts or a block above 4 GiB.
bool bundle_make(const std::vector<BundlePart>& parts, std::vector<uint8_t>* block, std::string* error);
// The parts of an open block, packed as they are, in its order.
bool bundle_parts(const std::vector<uint8_t>& block, std::vector<BundlePart>* parts, std::string* error);
// kind names as the build and the tools print them: module, module_recipes, module_delta, image, texts (else a number,
// which parse takes too: 1 to 255)
std::string bundle_kind_name(uint32_t kind);
bool bundle_kind_parse(const std::string& text, uint32_t* kind);
// The header's hash as 16 hexadecimal digits.
std::string bundle_hash_text(const std::vector<uint8_t>& block);
