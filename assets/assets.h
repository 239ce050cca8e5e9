// Packed assets: the program's memory and string routines, the built-in asset
// directory, the compressed stream decoder and the indexed image format.
#pragma once
#include <cstddef>
#include <cstdint>

// All heap memory of the program goes through these (one heap, used at start-up only).
void* mem_alloc(size_t n);  // n = 0 allocates 1 byte; null on failure
void* mem_alloc_zeroed(size_t count, size_t size);
void mem_free(void* block);  // null is ignored
void* mem_copy(void* dst, const void* src, size_t n);
void* mem_fill(void* dst, int value, size_t n);
size_t str_length(const char* text);
uint32_t mem_alloc_count();  // allocations made so far (soak and tests)

// A module asset is stored as the module itself; for a song whose samples are synthesised,
// as its recipe form (synth.h); for a tracker's module, as its delta form (module_delta.h).
// asset_unpack turns either form into the module.
enum : uint32_t {
    asset_kind_module = 1,
    asset_kind_image = 2,
    asset_kind_module_recipes = 3,
    asset_kind_module_delta = 4
};

struct AssetEntry {
    const char* name;
    uint32_t kind;
    const uint8_t* packed_data;
    uint32_t packed_size;
    uint32_t unpacked_size;
};

// The four rows, searched in order: "font.png", "song.mod", "splash.png", "kdx.png".
extern const AssetEntry asset_directory[4];

// Looks a name up and decodes it into a new block the caller frees with mem_free: a
// module in recipe form comes out as the module, its samples synthesised.
bool asset_unpack(const char* name, uint8_t** data, uint32_t* size);
// Why the last failed asset_unpack, stream_unpack or image_decode_memory failed, one
// line. Only the tools' build of the decoders records it (assets_reasons,
// assets_codec_reasons); the show's build has no reasons and does not ask.
const char* asset_failure_reason();

// Strict stream decoder: true only when the end marker arrives with the output full
// and every packed byte consumed.
bool stream_unpack(const uint8_t* packed, uint32_t packed_size, uint8_t** block, uint32_t unpacked_size);

// Decodes an image asset by name into RGBA pixels, top row first (caller frees).
bool image_decode(const char* name, uint8_t** pixels, int32_t* width, int32_t* height);
// The same from bytes already unpacked (tools and fuzzing feed it directly).
bool image_decode_memory(const uint8_t* data, uint32_t size, uint8_t** pixels, int32_t* width, int32_t* height);
