// Any byte string as a picture source for eimgpack_convert: the first byte picks a PNG or
// a text picture and the role, the rest is the file. What it accepts must decode.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "tools/eimgpack/eimg_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const EimgRole roles[] = {EimgRole::any, EimgRole::font, EimgRole::splash, EimgRole::logo};
    const std::string name = data[0] & 1 ? "in.png" : "in.txt";
    std::vector<uint8_t> eimg;
    std::vector<std::string> problems;
    if (!eimgpack_convert(name, data + 1, size - 1, roles[(data[0] >> 1) & 3], &eimg, &problems)) {
        if (problems.size() != 1 || !eimg.empty()) __builtin_trap();
        return 0;
    }
    uint8_t* pixels = nullptr;
    int32_t w = 0, h = 0;
    if (!image_decode_memory(eimg.data(), uint32_t(eimg.size()), &pixels, &w, &h)) __builtin_trap();
    mem_free(pixels);
    return 0;
}
