// The content bundle's reader: every field is checked against the block before a row is
// handed out, so a damaged or foreign block is refused instead of read past. Called at
// start-up through content_bundle (main thread) and by the tools.
#include "assets/asset_fail.h"
#include "assets/assets.h"

// Reads a content block in place: numbers are put together byte by byte, so neither alignment nor
// the machine's byte order matters, and nothing is copied. bundle_open does the range checks once
// and fills a Bundle; bundle_entry then turns a row into pointers checking only the index, and
// bundle_find walks the rows through it. A Bundle must therefore come from bundle_open, and the
// block must stay unchanged in memory as long as the Bundle or its entries are used.
static uint32_t bundle_u16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
static uint32_t bundle_u32(const uint8_t* p) { return bundle_u16(p) | bundle_u16(p + 2) << 16; }
static uint64_t bundle_u64(const uint8_t* p) { return uint64_t(bundle_u32(p)) | uint64_t(bundle_u32(p + 4)) << 32; }

static uint64_t bundle_fnv(uint64_t h, const uint8_t* data, uint32_t from, uint32_t to) {
    for (uint32_t i = from; i < to; ++i) h = (h ^ data[i]) * 0x100000001b3ull;
    return h;
}

// Two chained runs skip bytes 16 to 23, since the stored hash cannot cover itself.
uint64_t bundle_hash(const uint8_t* data, uint32_t size) {
    if (data == nullptr || size < bundle_header_size) return 0;
    return bundle_fnv(bundle_fnv(0xcbf29ce484222325ull, data, 0, 16), data, bundle_header_size, size);
}

bool bundle_open(const uint8_t* data, uint32_t size, Bundle* bundle) {
    if (bundle == nullptr) return asset_fail("content: no place for the description");
    *bundle = Bundle{nullptr, 0, 0};
    if (data == nullptr || size < bundle_header_size) return asset_fail("content: shorter than its 24-byte header");
    if (data[0] != 'K' || data[1] != 'D' || data[2] != 'X' || data[3] != 'B')
        return asset_fail("content: not a content block (no KDXB magic)");
    if (bundle_u16(data + 4) != bundle_version) return asset_fail("content: a version this program does not read");
    if (bundle_u32(data + 8) != size) return asset_fail("content: its header gives another size than the block has");
    const uint32_t count = bundle_u16(data + 6);
    if (count == 0 || count > bundle_max_entries) return asset_fail("content: not 1 to 16 entries");
    // With count at most 16 this is at most 24 + 16 * 32 = 536, so it cannot overflow.
    const uint32_t table_end = bundle_header_size + count * bundle_row_size;
    if (table_end > size) return asset_fail("content: its directory runs past the block");
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* row = data + bundle_header_size + i * bundle_row_size;
        // A zero in the last name byte lets names_equal stop inside the row's 16 bytes.
        if (row[0] == 0 || row[bundle_name_size - 1] != 0)
            return asset_fail("content: an entry's name is empty or not terminated");
        const uint32_t offset = bundle_u32(row + 20), packed = bundle_u32(row + 24), unpacked = bundle_u32(row + 28);
        if (packed == 0 || unpacked == 0) return asset_fail("content: an entry of 0 bytes");
        // The order matters: size - offset would wrap if offset were past the end. In a block of
        // 1000 bytes, offset 900 allows 100 packed bytes and refuses 101.
        if (offset < table_end || offset > size || packed > size - offset)
            return asset_fail("content: an entry's bytes lie outside the block");
    }
    if (bundle_hash(data, size) != bundle_u64(data + 16))
        return asset_fail("content: its hash does not match (damaged)");
    *bundle = Bundle{data, size, count};
    return true;
}

// The entry's name and packed_data point into the block, so they are borrowed and never freed.
bool bundle_entry(const Bundle* bundle, uint32_t index, AssetEntry* entry) {
    if (bundle == nullptr || entry == nullptr || index >= bundle->count) return false;
    const uint8_t* row = bundle->data + bundle_header_size + index * bundle_row_size;
    *entry = AssetEntry{reinterpret_cast<const char*>(row), bundle_u32(row + 16), bundle->data + bundle_u32(row + 20),
                        bundle_u32(row + 24), bundle_u32(row + 28)};
    return true;
}

static bool names_equal(const char* a, const char* b) {
    size_t i = 0;
    for (; a[i] != 0 && a[i] == b[i]; ++i) {}
    return a[i] == b[i];
}

// A null entry just asks whether the name exists. The walk ends when bundle_entry refuses the
// index.
bool bundle_find(const Bundle* bundle, const char* name, AssetEntry* entry) {
    if (name == nullptr) return false;
    AssetEntry row;
    for (uint32_t i = 0; bundle_entry(bundle, i, &row); ++i) {
        if (!names_equal(row.name, name)) continue;
        if (entry != nullptr) *entry = row;
        return true;
    }
    return false;
}
