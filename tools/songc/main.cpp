// songc IN OUT [--info]: compiles a song source into a module image. A source is read
// up to 16 MiB (the show's song is 48 KB): what --from-mod writes for the largest module
// it reads (4 MiB of samples in hex come to about 9.7 MB).
// songc --recipes IN.song OUT: the song as the show stores it, the module without its
// sample bytes plus their recipes, which the show synthesises at start-up.
// songc --check IN.mod OUT.mod: takes a tracker's module as the song instead: refused
// with the loader's reason when the player would not load it, and warned about (one
// line each) when it never pulses the logo (E81) or flashes the scroller (E82), or when
// a sync command sits on a looping sample, whose loop its smoothing rewrites as it
// plays, or a silenced note comes back without a new one (song_check.h). A module is
// read up to 4 MiB.
// songc --from-mod IN.mod OUT.song: the module written back as a song source (samples as
// hex blocks) that compiles to the same bytes, for editing a tracker's module as text.
// songc --delta IN.mod OUT.delta: the module's delta form (assets/module_delta.h), in which
// the build stores a tracker's module.
#include <cstdio>
#include <string>
#include <vector>

#include "song_check.h"
#include "songc.h"
#include "tools/common/song_scan.h"
#include "tools/common/tool_io.h"
#include "tools/common/tool_main.h"

namespace {

constexpr size_t songc_max_source = size_t(16) << 20;
constexpr size_t songc_max_module = size_t(4) << 20;

int songc_check(const char* in, const char* out) {
    std::vector<uint8_t> image;
    std::string error;
    if (!read_file(in, songc_max_module, &image, &error)) return fail(error);
    SongCheck check;
    if (!song_check(image.data(), image.size(), &check)) return fail(std::string(in) + ": " + check.refusal);
    for (const std::string& w : check.warnings) std::fprintf(stderr, "%s: warning: %s\n", in, w.c_str());
    if (!write_file(out, image.data(), image.size(), &error)) return fail(error);
    std::printf("%s: %zu bytes, %.3f s per pass, %zu sync commands\n", in, image.size(), check.seconds, check.syncs);
    return 0;
}

int songc_from_mod(const char* in, const char* out) {
    std::vector<uint8_t> image;
    std::string error, source;
    if (!read_file(in, songc_max_module, &image, &error)) return fail(error);
    if (!output_possible(out, &error)) return fail(error);
    if (!songc_from_module(image.data(), image.size(), in, &source, &error))
        return fail(std::string(in) + ": " + error);
    if (source.size() > songc_max_source)
        return fail(std::string(in) + ": its source would be " + std::to_string(source.size()) +
                    " bytes, more than the " + std::to_string(songc_max_source) + " songc reads");
    if (!write_text_file(out, source, &error)) return fail(error);
    std::printf("%s -> %s: %zu bytes of source\n", in, out, source.size());
    return 0;
}

// The module's delta form (songc_delta_form): each sample whose differences have the
// lower entropy is stored as differences; when the whole form does not pack smaller than
// the module as it is, no sample is (the form's mask is then 0).
int songc_delta(const char* in, const char* out) {
    std::vector<uint8_t> module, form;
    std::string error;
    if (!read_file(in, songc_max_module, &module, &error)) return fail(error);
    SongcDeltaInfo info;
    if (!songc_delta_form(module, &form, &info, &error)) return fail(std::string(in) + ": " + error);
    if (!write_file(out, form.data(), form.size(), &error)) return fail(error);
    std::printf("%s: %d of %d samples as differences, packed %zu bytes (%zu with none)\n", in, info.differenced,
                info.samples, info.packed, info.packed_plain);
    return 0;
}

// songc IN OUT [--info], and --recipes: the source compiled, written as a module or in
// the recipe form, with --info what it holds and how long it plays.
int songc_compile_file(const char* in, const char* out, bool recipes, bool info) {
    std::vector<uint8_t> text;
    std::string error;
    if (!read_file(in, songc_max_source, &text, &error)) return fail(error);
    SongcSong* song = new SongcSong();
    if (!songc_parse(std::string(text.begin(), text.end()), in, song, &error)) {
        delete song;
        std::fprintf(stderr, "%s\n", error.c_str());  // "file:line: message", as compilers print it
        return 1;
    }
    for (const std::string& w : song->warnings) std::fprintf(stderr, "%s\n", w.c_str());
    std::vector<uint8_t> image = recipes ? songc_write_recipes(*song) : songc_write(*song);
    if (!write_file(out, image.data(), image.size(), &error)) {
        delete song;
        return fail(error);
    }
    if (info) {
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

int songc_recipes(const char* in, const char* out) { return songc_compile_file(in, out, true, false); }

// The modes named by their first argument, each taking IN and OUT.
struct SongcMode {
    const char* option;
    int (*run)(const char* in, const char* out);
};
const SongcMode songc_modes[] = {
    {"--recipes", songc_recipes},
    {"--check", songc_check},
    {"--from-mod", songc_from_mod},
    {"--delta", songc_delta},
};

int songc_main(int argc, char** argv) {
    const std::string first = argc > 1 ? argv[1] : "";
    for (const SongcMode& mode : songc_modes) {
        if (first != mode.option) continue;
        if (!tool_plain_arguments(argc - 1, argv + 1, 2)) return usage_error_arguments(argc, argv, 2, {mode.option});
        return mode.run(argv[2], argv[3]);
    }
    const bool info = argc == 4 && std::string(argv[3]) == "--info";
    if (!tool_plain_arguments(info ? 3 : argc, argv, 2)) return usage_error_arguments(argc, argv, 2, {"--info"});
    return songc_compile_file(argv[1], argv[2], false, info);
}

const ToolInfo songc_info = {
    "songc",
    "songc IN.song OUT.mod [--info]\n"
    "songc --recipes IN.song OUT\n"
    "songc --check IN.mod OUT.mod\n"
    "songc --from-mod IN.mod OUT.song\n"
    "songc --delta IN.mod OUT.delta",
    "Compiles a song source (tracker-like text, synthesised samples) into a module;\n"
    "--info prints its samples and how long one pass plays. Problems are \"file:line: message\".\n"
    "  --recipes    write the song as the show stores it: the module without its sample\n"
    "               bytes plus their recipes, synthesised when the show starts\n"
    "  --check      take a tracker's module as the song: refused with the player's reason,\n"
    "               warned about when no E81 or E82 plays, a sync sits on a looping sample\n"
    "               or a note silenced while it sounds comes back without a new note\n"
    "  --from-mod   write a module back as a song source that compiles to the same bytes\n"
    "  --delta      write a module in the delta form the show stores a tracker's module in\n"
    "               (the samples that pack smaller as differences of successive bytes)\n"};

}  // namespace

int main(int argc, char** argv) { return tool_run(songc_info, argc, argv, songc_main); }
