// songc IN OUT [--info]: compiles a song source into a module image.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "songc.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4 || (argc == 4 && std::string(argv[3]) != "--info")) {
        std::fprintf(stderr, "usage: songc IN.song OUT.mod [--info]\n");
        return 1;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    SongcSong* song = new SongcSong();
    std::string error;
    if (!songc_parse(text.str(), argv[1], song, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        delete song;
        return 1;
    }
    std::vector<uint8_t> image = songc_write(*song);
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), (std::streamsize)image.size());
    if (!out) {
        std::fprintf(stderr, "%s: cannot write\n", argv[2]);
        delete song;
        return 1;
    }
    if (argc == 4) {
        size_t sample_bytes = 0;
        for (const SongcSample& s : song->samples) sample_bytes += s.data.size();
        std::printf("title \"%s\": %zu positions, %zu bytes (%zu of samples), %.1f s per pass\n", song->title.c_str(),
                    song->order.size(), image.size(), sample_bytes, songc_duration(*song));
        for (int i = 0; i < 31; ++i) {
            const SongcSample& s = song->samples[i];
            if (!s.defined) continue;
            std::printf("  sample %2d %-12s %5zu bytes  vol %2d  loop %u+%u\n", i + 1, s.name.c_str(), s.data.size(),
                        s.volume, s.loop_start, s.loop_length);
        }
    }
    delete song;
    return 0;
}
