// Any text as a song source: the compiler either refuses it with a message or
// writes a module that the player accepts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "player/player.h"
#include "songc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<uint8_t> image;
    std::string error;
    if (songc_compile(text, "fuzz.song", &image, &error)) {
        if (!player_load(image.data(), uint32_t(image.size()))) __builtin_trap();
        player_unload();
    } else if (error.empty()) {
        __builtin_trap();  // a refusal always says why
    }
    return 0;
}
