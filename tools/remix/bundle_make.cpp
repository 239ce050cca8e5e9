/*
 * Packs named pieces of data into one content block and takes such a block apart again.
 * bundle_part_pack compresses one piece and checks that it decodes; bundle_make then joins the
 * finished parts into a header, a table of fixed-size rows and the packed streams. bundle_parts
 * returns the parts still packed, so they can go back into bundle_make without being compressed
 * again. No state is kept between calls.
 */
#include "tools/remix/bundle_make.h"

#include <cstdio>
#include <cstring>

#include "assets/assets.h"
#include "tools/zx0pack/zx0pack.h"

namespace {

void put_u16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}
// Low half first, so 0x12345678 is stored as 78 56 34 12 on any host. The four bytes must already
// exist in out.
void put_u32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    put_u16(out, at, v & 0xFFFF);
    put_u16(out, at + 2, v >> 16);
}

}  // namespace

bool bundle_part_pack(const std::string& name, uint32_t kind, const std::vector<uint8_t>& data, BundlePart* part,
                      std::string* error) {
    // The comma expression sets the message, then returns false.
    if (data.empty()) return *error = name + ": no bytes to pack", false;
    if (data.size() > 0x7FFFFFFFu) return *error = name + ": too large for the content block", false;
    std::vector<uint8_t> packed = zx0pack_compress(data.data(), data.size());
    uint8_t* check = nullptr;
    // The stream is unpacked again and compared with the input; memcmp runs only after a
    // successful unpack, since check may otherwise hold nothing to read.
    bool same = stream_unpack(packed.data(), uint32_t(packed.size()), &check, uint32_t(data.size()));
    same = same && std::memcmp(check, data.data(), data.size()) == 0;
    mem_free(check);
    if (!same) return *error = name + ": internal error: the packed stream does not decode", false;
    *part = BundlePart{name, kind, std::move(packed), uint32_t(data.size())};
    return true;
}

bool bundle_make(const std::vector<BundlePart>& parts, std::vector<uint8_t>* block, std::string* error) {
    if (parts.empty() || parts.size() > bundle_max_entries)
        return *error = "a content block holds 1 to " + std::to_string(bundle_max_entries) + " parts", false;
    // Summed in 64 bits, so the total cannot wrap before the 4 GiB check below.
    const uint64_t table_end = bundle_header_size + uint64_t(parts.size()) * bundle_row_size;
    uint64_t size = table_end;
    for (const BundlePart& p : parts) {
        // A name shorter than its field leaves at least one zero byte after it in the row; a NUL
        // inside would end it early.
        if (p.name.empty() || p.name.size() >= bundle_name_size || p.name.find('\0') != std::string::npos)
            return *error = "'" + p.name + "': a part's name has 1 to 15 characters", false;
        if (p.packed.empty() || p.unpacked_size == 0) return *error = p.name + ": a part of 0 bytes", false;
        size += p.packed.size();
    }
    if (size > 0xFFFFFFFFu) return *error = "the content block would be above 4 GiB", false;
    // The caller's block is first touched here, so a refused call leaves it as it was.
    std::vector<uint8_t>& out = *block;
    out.assign(table_end, 0);
    std::memcpy(out.data(), "KDXB", 4);
    put_u16(out, 4, bundle_version);
    put_u16(out, 6, uint32_t(parts.size()));
    put_u32(out, 8, uint32_t(size));
    for (size_t i = 0; i < parts.size(); ++i) {
        const BundlePart& p = parts[i];
        const size_t row = bundle_header_size + i * bundle_row_size;
        std::memcpy(out.data() + row, p.name.data(), p.name.size());
        put_u32(out, row + 16, p.kind);
        // The stream starts at the current end of out: after a first part of 100 packed bytes, the
        // second has offset table_end + 100.
        put_u32(out, row + 20, uint32_t(out.size()));
        put_u32(out, row + 24, uint32_t(p.packed.size()));
        put_u32(out, row + 28, p.unpacked_size);
        out.insert(out.end(), p.packed.begin(), p.packed.end());
    }
    // Hashed last, with bytes 16 to 23 still zero; the result then fills them.
    const uint64_t h = bundle_hash(out.data(), uint32_t(out.size()));
    put_u32(out, 16, uint32_t(h));
    put_u32(out, 20, uint32_t(h >> 32));
    return true;
}

bool bundle_parts(const std::vector<uint8_t>& block, std::vector<BundlePart>* parts, std::string* error) {
    Bundle b;
    if (block.size() > 0xFFFFFFFFu || !bundle_open(block.data(), uint32_t(block.size()), &b))
        return *error = asset_failure_reason(), false;
    parts->clear();
    AssetEntry e;
    for (uint32_t i = 0; bundle_entry(&b, i, &e); ++i)
        parts->push_back(BundlePart{e.name, e.kind, std::vector<uint8_t>(e.packed_data, e.packed_data + e.packed_size),
                                    e.unpacked_size});
    return true;
}

std::string bundle_kind_name(uint32_t kind) {
    switch (kind) {
    case asset_kind_module: return "module";
    case asset_kind_image: return "image";
    case asset_kind_module_recipes: return "module_recipes";
    case asset_kind_module_delta: return "module_delta";
    case asset_kind_texts: return "texts";
    default: return std::to_string(kind);
    }
}

bool bundle_kind_parse(const std::string& text, uint32_t* kind) {
    for (uint32_t k : {uint32_t(asset_kind_module), uint32_t(asset_kind_image), uint32_t(asset_kind_module_recipes),
                       uint32_t(asset_kind_module_delta), uint32_t(asset_kind_texts)}) {
        if (text == bundle_kind_name(k)) return *kind = k, true;
    }
    // another kind by its number (1 to 255)
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    // At most three digits reach this, so stoi cannot throw; "300" fails the range check.
    const int k = std::stoi(text);
    if (k < 1 || k > 255) return false;
    return *kind = uint32_t(k), true;
}

// Gives 16 hex digits, all zero when the block is shorter than a header or too large for a 32-bit
// size.
std::string bundle_hash_text(const std::vector<uint8_t>& block) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx",
                  static_cast<unsigned long long>(block.size() >= bundle_header_size && block.size() <= 0xFFFFFFFFu
                                                      ? bundle_hash(block.data(), uint32_t(block.size()))
                                                      : 0));
    return text;
}
