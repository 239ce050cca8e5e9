// The program's heap and byte routines. The heap is the platform's
// (platform_heap_alloc: the C library's, or the process heap on Windows).
#include "assets/assets.h"
#include "platform/platform.h"

// Every allocation is counted, so the soak and the tests can show that nothing is
// allocated once the show runs (main thread only, like the allocations).
static struct { uint32_t allocations; } memory;
uint32_t mem_alloc_count() { return memory.allocations; }

// The heap routines are called at start-up and shutdown by every subsystem, on the
// main thread only; the byte and string routines by anyone, on any thread.
void* mem_alloc(size_t n) {
    ++memory.allocations;
    return platform_heap_alloc(n == 0 ? 1 : n, false);
}

void* mem_alloc_zeroed(size_t count, size_t size) {
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    size_t n = count * size;
    ++memory.allocations;
    return platform_heap_alloc(n == 0 ? 1 : n, true);
}

void mem_free(void* block) {
    if (block != nullptr) platform_heap_free(block);
}

void* mem_copy(void* dst, const void* src, size_t n) {
    uint8_t* d = static_cast<uint8_t*>(dst);
    const uint8_t* s = static_cast<const uint8_t*>(src);
    for (size_t i = 0; i < n; ++i) d[i] = s[i];
    return dst;
}

void* mem_fill(void* dst, int value, size_t n) {
    uint8_t* d = static_cast<uint8_t*>(dst);
    const uint8_t v = static_cast<uint8_t>(value);
    for (size_t i = 0; i < n; ++i) d[i] = v;
    return dst;
}

size_t str_length(const char* text) {
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}
