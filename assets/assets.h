// Packed assets: the program's memory and string routines, the content bundle with its
// directory of assets, the compressed stream decoder and the indexed image format.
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
// asset_unpack turns either form into the module. The texts are the pages and the scroll
// text (fx/texts.h).
enum : uint32_t {
    asset_kind_module = 1,
    asset_kind_image = 2,
    asset_kind_module_recipes = 3,
    asset_kind_module_delta = 4,
    asset_kind_texts = 5,
};

// One packed asset: a row of the content's directory.
struct AssetEntry {
    const char* name;  // compared exactly (case-sensitive)
    uint32_t kind;     // asset_kind_*; informational, lookups do not read it
    const uint8_t* packed_data;
    uint32_t packed_size;
    uint32_t unpacked_size;
};

// The content bundle: every asset of the show ("font.png", "song.mod", "splash.png",
// "kdx.png", "texts") in one block, which a finished program carries where a tool can
// replace it. Little-endian, byte-aligned:
//   0  4  "KDXB"                8  4  size of the whole block
//   4  2  version (1)          12  4  0
//   6  2  entry count (1-16)   16  8  FNV-1a 64 of every byte but these 8
//   24    count rows of 32 bytes: name (16 bytes, zero-padded, terminated), kind, offset
//         of the packed stream from the block's start, packed size, unpacked size
// then the packed streams. bundle_open checks all of it before anything is read.
constexpr uint32_t bundle_header_size = 24;
constexpr uint32_t bundle_row_size = 32;
constexpr uint32_t bundle_max_entries = 16;
constexpr uint32_t bundle_name_size = 16;
constexpr uint16_t bundle_version = 1;

struct Bundle {
    const uint8_t* data;
    uint32_t size;
    uint32_t count;
};

// Checks a block (magic, version, sizes, every row inside the block, the hash) and
// describes it in *bundle; false (and a zeroed *bundle) when any of it is wrong.
bool bundle_open(const uint8_t* data, uint32_t size, Bundle* bundle);
// Row i of an open bundle; false past the last one.
bool bundle_entry(const Bundle* bundle, uint32_t index, AssetEntry* entry);
// The first row with exactly that name; false when none has it.
bool bundle_find(const Bundle* bundle, const char* name, AssetEntry* entry);
// FNV-1a 64 of the block without its hash field (the value the header holds).
uint64_t bundle_hash(const uint8_t* data, uint32_t size);

// The record a finished program keeps beside its content (in the generated content
// source): where the block starts and how long it is. A tool that replaces the block
// finds the record by its magic and writes the new size; the show reads both fields
// through a volatile access, so no compiler folds the build's values into the code.
struct ContentRecord {
    uint8_t magic[8];  // content_record_magic
    const uint8_t* data;
    uint32_t size;
    uint32_t reserved;
};
inline constexpr uint8_t content_record_magic[8] = {'K', 'D', 'X', 'C', 'S', 'I', 'Z', 'E'};
// Defined by the generated content source: the program's own block (the web build's has
// none: its page supplies the block).
extern const ContentRecord content_record;

// A block the host hands over instead of the program's own (the web page's, a tool's):
// size bytes to fill before the first lookup. Null when the allocation fails. Main
// thread, at start-up; the block lives to the end of the program.
uint8_t* content_supply(uint32_t size);
// The content the show runs with: the supplied block, else the program's own, opened
// (and so checked) on the first call. Null when it is missing or damaged: every lookup
// then fails, and the show ends with exit code 1 at its first one.
const Bundle* content_bundle();

// Looks a name up in the content and decodes it into a new block the caller frees
// with mem_free: a module in recipe form comes out as the module, its samples synthesised.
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
