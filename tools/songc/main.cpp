// songc IN OUT [--info]: compiles a song source into a module image. A source is read
// up to 1 MiB (the show's song is 48 KB).
#include <cstdio>
#include <string>
#include <vector>

#include "songc.h"
#include "tools/common/song_scan.h"
#include "tools/common/tool_io.h"

namespace {

constexpr size_t songc_max_source = size_t(1) << 20;

int songc_main(int argc, char** argv) {
    if (argc < 3 || argc > 4 || (argc == 4 && std::string(argv[3]) != "--info"))
        return fail("usage: songc IN.song OUT.mod [--info]");
    std::vector<uint8_t> text;
    std::string error;
    if (!read_file(argv[1], songc_max_source, &text, &error)) return fail(error);
    SongcSong* song = new SongcSong();
    if (!songc_parse(std::string(text.begin(), text.end()), argv[1], song, &error)) {
        delete song;
        std::fprintf(stderr, "%s\n", error.c_str());  // "file:line: message", as compilers print it
        return 1;
    }
    std::vector<uint8_t> image = songc_write(*song);
    if (!write_file(argv[2], image.data(), image.size(), &error)) {
        delete song;
        return fail(error);
    }
    if (argc == 4) {
        SongScan scan;
        if (!song_scan(image.data(), static_cast<uint32_t>(image.size()), 1, 20.0 * 60.0, &scan, &error)) {
            delete song;
            return fail(error);
        }
        size_t sample_bytes = 0;
        for (const SongcSample& s : song->samples) sample_bytes += s.data.size();
        std::printf("title \"%s\": %zu positions, %zu bytes (%zu of samples), %.3f s per pass\n", song->title.c_str(),
                    song->order.size(), image.size(), sample_bytes, scan.seconds);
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

}  // namespace

int main(int argc, char** argv) { return tool_run("songc", argc, argv, songc_main); }
