// The four-channel module image, named once: its byte layout and the rules by which
// the player's loader refuses an image. Read by the loader (player/song.cpp), by the
// decoders of the song's stored forms here (song_recipes.cpp, module_delta.h) and by
// everything that writes or inspects modules: songc, song_scan, modrender and the tests'
// module builder. Words are 16-bit big-endian units; a word count times 2 is a byte count.
#pragma once
#include <cstdint>

constexpr uint32_t module_title_bytes = 20;  // at 0
constexpr uint32_t module_samples = 31;
constexpr uint32_t module_sample_headers_at = 20;
constexpr uint32_t module_sample_header_bytes = 30;
// Inside a sample header: the name (22 bytes at 0), then these fields.
constexpr uint32_t module_sample_name_bytes = 22;
constexpr uint32_t module_sample_length_at = 22;       // word count
constexpr uint32_t module_sample_finetune_at = 24;     // low nibble
constexpr uint32_t module_sample_volume_at = 25;       // byte, not clamped
constexpr uint32_t module_sample_loop_start_at = 26;   // word count
constexpr uint32_t module_sample_loop_length_at = 28;  // word count
constexpr uint32_t module_song_length_at = 950;        // positions played, 1 to 129
constexpr uint32_t module_restart_at = 951;            // ignored by playback
constexpr uint32_t module_orders_at = 952;
constexpr uint32_t module_order_entries = 128;
constexpr uint32_t module_signature_at = 1080;   // 4 bytes
constexpr uint32_t module_patterns_at = 1084;    // patterns 0 to the highest order entry
constexpr uint32_t module_pattern_bytes = 1024;  // 64 rows x 4 channels x 4 bytes
constexpr uint32_t module_cell_bytes = 4;
constexpr uint32_t module_min_size = module_patterns_at + module_pattern_bytes;  // 2108
constexpr uint32_t module_highest_pattern = 99;
constexpr uint32_t module_max_song_length = 129;

// The signatures the loader takes at module_signature_at, as big-endian words.
constexpr uint32_t module_signature_word(const char (&tag)[5]) {
    return uint32_t(uint8_t(tag[0])) << 24 | uint32_t(uint8_t(tag[1])) << 16 | uint32_t(uint8_t(tag[2])) << 8 |
           uint8_t(tag[3]);
}
constexpr uint32_t module_signatures[5] = {module_signature_word("M.K."), module_signature_word("M!K!"),
                                           module_signature_word("NSMS"), module_signature_word("LARD"),
                                           module_signature_word("PATT")};

constexpr uint32_t module_sample_header_at(uint32_t sample_index) {  // 0 to 30
    return module_sample_headers_at + module_sample_header_bytes * sample_index;
}
constexpr uint32_t module_cell_at(uint32_t pattern, uint32_t row, uint32_t channel) {
    return module_patterns_at + pattern * module_pattern_bytes + (row * 4 + channel) * module_cell_bytes;
}

// The loader's refusals, written once, in the order module_parse meets them: size and
// signature first (module_validate), then, after the sample headers, the song length
// and the order list. fail(reason, a, b) is called for the first rule the image breaks,
// with a printf format that names the rule and takes its two values, and its result is
// returned; true when the image passes. The loader's fail ignores its arguments and
// returns false, so the show holds none of the texts; song_refusal (tools/common)
// formats them.
template <typename Fail>
bool module_check_size_and_signature(const uint8_t* image, uint32_t size, Fail fail) {
    if (!image || size < module_min_size) return fail("%u bytes, shorter than a module's 2108", size, 0u);
    const uint8_t* tag = image + module_signature_at;
    const uint32_t word = uint32_t(tag[0]) << 24 | uint32_t(tag[1]) << 16 | uint32_t(tag[2]) << 8 | tag[3];
    for (uint32_t signature : module_signatures)
        if (word == signature) return true;
    return fail("no four-channel signature (M.K., M!K!, NSMS, LARD, PATT) at byte 1080", 0u, 0u);
}

// The song length and the order list (after size and signature). On the way it finds
// the highest entry, which gives the number of patterns the image holds (when asked).
template <typename Fail>
bool module_check_orders(const uint8_t* image, Fail fail, uint32_t* highest = nullptr) {
    const uint32_t length = image[module_song_length_at];
    if (length == 0 || length > module_max_song_length) return fail("song length %u, not 1 to 129", length, 0u);
    uint32_t top = 0;
    for (uint32_t p = 0; p < module_order_entries; ++p) {
        const uint32_t entry = image[module_orders_at + p];
        if (entry > module_highest_pattern) return fail("order entry %u names pattern %u, above 99", p, entry);
        top = entry > top ? entry : top;
    }
    if (highest) *highest = top;
    return true;
}
