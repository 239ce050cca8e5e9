// Optimal-parse encoder for the packed stream format that stream_unpack reads
// (ZX0 bitstream, version 2 semantics, non-classic).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Largest offset the encoder emits: (offset - 1) / 128 + 1 stays below the end marker's 256.
constexpr uint32_t zx0pack_max_offset = 255 * 128;

// Packs size bytes (size >= 1; an empty input has no stream and gives an empty result).
std::vector<uint8_t> zx0pack_compress(const uint8_t* data, size_t size);

// Reference greedy encoder over the same bitstream (longest match first); tests
// and the benchmark compare the optimal parse against it.
std::vector<uint8_t> zx0pack_compress_greedy(const uint8_t* data, size_t size);
