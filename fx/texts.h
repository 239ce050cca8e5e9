// The show's words: four pages of twelve 44-byte lines and the zero-terminated scroll
// text, unpacked from the content's "texts" entry by texts_load at start-up (show_setup)
// and freed by texts_free at shutdown. Read by the text pages, the scroller and the
// timeline; main thread only.
#pragma once
#include <cstdint>

// The entry's layout: the pages' slots back to back, then the scroll text and its zero.
constexpr uint32_t texts_pages_size = 4 * 12 * 44;

struct Texts {
    const char (*pages)[12][44];  // four pages; null until loaded
    const char* scroll;           // "" until loaded
    uint8_t* block;               // the unpacked entry both point into
};
extern Texts texts;

// False (and nothing loaded) when the entry is missing, does not unpack, or breaks its
// layout: a slot without its zero, no scroll text or no zero at its end.
bool texts_load();
void texts_free();
