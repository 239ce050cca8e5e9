// The EIMG indexed image: 16-byte header, RGBA palette, 4- or 8-bit indices,
// expanded to RGBA pixels top row first.
#include "assets/asset_fail.h"
#include "assets/assets.h"

static uint32_t read_u16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
static uint32_t read_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Called by image_decode at start-up (main thread), by the picture tools and the fuzzer.
bool image_decode_memory(const uint8_t* data, uint32_t size, uint8_t** pixels, int32_t* width, int32_t* height) {
    if (pixels == nullptr || width == nullptr || height == nullptr) return asset_fail("image: no place for the pixels");
    *pixels = nullptr;
    *width = 0;
    *height = 0;
    if (data == nullptr || size < 16) return asset_fail("image: shorter than its 16-byte header");
    if (data[0] != 'E' || data[1] != 'I' || data[2] != 'M' || data[3] != 'G') return asset_fail("image: not EIMG");
    const uint32_t w = read_u16(data + 4), h = read_u16(data + 6), depth = data[8];
    const uint32_t count = read_u16(data + 10), data_size = read_u32(data + 12);
    if (w == 0 || h == 0) return asset_fail("image: zero width or height");
    if (depth != 4 && depth != 8) return asset_fail("image: depth not 4 or 8");
    // An empty palette has no entry 0 to show for any index.
    if (count == 0) return asset_fail("image: empty palette");
    const uint64_t needed = 16ull + 4ull * count + data_size;
    if (needed > size) return asset_fail("image: palette and data reach past its end");
    const uint32_t pixel_count = w * h;  // at most 65535^2, fits
    const uint64_t minimum = depth == 8 ? uint64_t(pixel_count) : (uint64_t(pixel_count) + 1) / 2;
    if (data_size < minimum) return asset_fail("image: fewer pixel bytes than its size needs");
    uint8_t* out = static_cast<uint8_t*>(mem_alloc(size_t(pixel_count) * 4));
    if (out == nullptr) return asset_fail("image: out of memory");
    const uint8_t* palette = data + 16;
    const uint8_t* indices = palette + 4 * count;
    for (uint32_t i = 0; i < pixel_count; ++i) {
        uint32_t v = depth == 8 ? indices[i] : (i & 1u) == 0 ? indices[i / 2] >> 4 : indices[i / 2] & 15u;
        if (v >= count) v = 0;
        mem_copy(out + size_t(i) * 4, palette + v * 4, 4);
    }
    *pixels = out;
    *width = int32_t(w);
    *height = int32_t(h);
    return true;
}
