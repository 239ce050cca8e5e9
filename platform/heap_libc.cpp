// The heap of every program but the Windows exe: the C library's.
#include <cstdlib>

#include "platform/platform.h"

void* platform_heap_alloc(size_t bytes, bool zeroed) { return zeroed ? std::calloc(1, bytes) : std::malloc(bytes); }

void platform_heap_free(void* block) { std::free(block); }
