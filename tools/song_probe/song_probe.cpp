// song_probe: the built-in song as the program's start-up makes it (asset_unpack, which
// synthesises the samples from their recipes), printed as "SIZE FNV-1A-64". Cross-built
// into the Windows build and run under Wine by the tests, which compare it with the
// module songc wrote on the host: the same bytes on both.
#include <cstdio>

#include "assets/assets.h"

int main() {
    uint8_t* song = nullptr;
    uint32_t size = 0;
    if (!asset_unpack("song.mod", &song, &size)) {
        std::fputs("song_probe: the built-in song does not unpack\n", stderr);
        return 1;
    }
    uint64_t hash = 0xcbf29ce484222325u;
    for (uint32_t i = 0; i < size; ++i) hash = (hash ^ song[i]) * 0x100000001b3u;
    mem_free(song);
    std::printf("%u %08x%08x\n", size, unsigned(hash >> 32), unsigned(hash));
    return 0;
}
