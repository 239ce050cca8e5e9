// Any bytes as a module for songc --from-mod: refused with a one-line reason, or written
// back as a song source that compiles to exactly those bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "songc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string source, error;
    if (!songc_from_module(data, size, "fuzz.mod", &source, &error)) {
        // a refusal says why in one line; the converter's own proof never fails
        if (error.empty() || error.find('\n') != std::string::npos) __builtin_trap();
        if (error.find("the written source") != std::string::npos) __builtin_trap();
        return 0;
    }
    std::vector<uint8_t> back;
    if (!songc_compile(source, "fuzz.song", &back, &error)) __builtin_trap();
    if (back.size() != size || !std::equal(back.begin(), back.end(), data)) __builtin_trap();
    return 0;
}
