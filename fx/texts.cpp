// The texts from the content, checked once so that every reader can rely on zero-terminated
// lines and a zero-terminated scroll text.
#include "fx/texts.h"

#include "assets/assets.h"

Texts texts = {nullptr, "", nullptr};

// Called by show_setup before the text pages are built.
bool texts_load() {
    texts_free();
    uint8_t* block = nullptr;
    uint32_t size = 0;
    if (!asset_unpack("texts", &block, &size)) return false;
    bool ok = size > texts_pages_size + 1 && block[size - 1] == 0;
    for (uint32_t slot = 0; ok && slot < texts_pages_size / 44; ++slot) ok = block[slot * 44 + 43] == 0;
    if (!ok) {
        mem_free(block);
        return false;
    }
    texts = Texts{reinterpret_cast<const char(*)[12][44]>(block),
                  reinterpret_cast<const char*>(block + texts_pages_size), block};
    return true;
}

// Called by show_shutdown, and by texts_load before it loads again.
void texts_free() {
    mem_free(texts.block);
    texts = Texts{nullptr, "", nullptr};
}
