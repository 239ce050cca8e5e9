// The heap of the Windows exe: the process heap (the exe has no C runtime start-up).
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/platform.h"

void* platform_heap_alloc(size_t bytes, bool zeroed) {
    return HeapAlloc(GetProcessHeap(), zeroed ? HEAP_ZERO_MEMORY : 0, bytes);
}

void platform_heap_free(void* block) { HeapFree(GetProcessHeap(), 0, block); }
