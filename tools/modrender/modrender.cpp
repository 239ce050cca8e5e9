// modrender: renders a four-channel module through the show's own player and mixer
// to 44100 Hz 16-bit stereo, as WAV or headerless samples, or prints what the module
// holds and where its song ends (--info). See modrender_info for the options.
//
// Without --seconds the render stops when the song first comes back to an order
// position it has already entered (the player itself loops for ever), at most 20
// minutes. Positions are looked at every 1024 frames, as a device taking buffers of
// that size would see them. A pass of the sequencer without mixing finds that end
// first, so the header carries the final size, a pipe gets a complete WAV and the
// progress line knows the total. The sound is then mixed and written block by block:
// memory stays the same whatever the length.
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "player/player.h"
#include "sound/render.h"
#include "tools/common/song_scan.h"
#include "tools/common/tool_io.h"
#include "tools/common/tool_main.h"
#include "voicechip/paula.h"

namespace {

constexpr int32_t position_check_frames = 1024;  // one device buffer
constexpr int32_t block_frames = 16384;          // mixed and written at a time
constexpr double max_seconds = 20.0 * 60.0;
constexpr int max_loops = 1000;
// a module at its largest (every pattern and sample slot full) is 2.2 MB
constexpr size_t max_module_bytes = static_cast<size_t>(4) << 20;

const ToolInfo modrender_info = {
    "modrender", "modrender IN.mod OUT.wav|- [--seconds S] [--loops N] [--fade S] [--raw]\nmodrender IN.mod --info",
    "Renders a four-channel module to 44100 Hz 16-bit stereo, or prints what it holds and\n"
    "where its song ends. OUT.wav as - writes to standard output (for a pipe into sox or ffmpeg).\n"
    "  --seconds S  render exactly S seconds (above 0, at most 1200) instead of the song\n"
    "  --loops N    play the song N times round (1 to 1000; default 1): it ends when it comes\n"
    "               back to an order position it has played, looked at every 1024 frames\n"
    "  --fade S     after the song end, play S more seconds fading out linearly to silence\n"
    "               (0 to 1200); with --seconds, fade the last S seconds of the render\n"
    "  --raw        headerless little-endian samples, left then right, instead of WAV\n"
    "  --info       title, positions, patterns, samples, the song's length as the player\n"
    "               finds it and every E8x sync value with its time, position, row, channel\n"
    "A render lasts at most 1200 s in all. On a terminal a progress line shows on stderr.\n"};

struct Options {
    const char* in_path = nullptr;
    const char* out_path = nullptr;
    double seconds = 0.0;  // 0: the song
    double fade = 0.0;
    int loops = 0;  // 0: not given
    bool raw = false;
    bool info = false;
};

// The whole of text as a finite number in [low, high].
bool parse_number(const char* text, double low, double high, double* out) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(value) || value < low || value > high) return false;
    *out = value;
    return true;
}

uint64_t seconds_to_frames(double seconds) { return static_cast<uint64_t>(seconds * paula_output_rate + 0.5); }

// 0, or the exit code of a usage error already reported.
int parse_options(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--raw") {
            o->raw = true;
        } else if (arg == "--info") {
            o->info = true;
        } else if (arg == "--seconds" && has_value) {
            const char* v = argv[++i];
            if (!parse_number(v, 0.0, max_seconds, &o->seconds) || !(o->seconds > 0.0))
                return usage_error(std::string("--seconds wants a number above 0 and at most 1200, got \"") + v + "\"");
            if (seconds_to_frames(o->seconds) == 0)
                return usage_error(std::string("--seconds ") + v + " is less than one sound frame");
        } else if (arg == "--fade" && has_value) {
            const char* v = argv[++i];
            if (!parse_number(v, 0.0, max_seconds, &o->fade))
                return usage_error(std::string("--fade wants a number from 0 to 1200, got \"") + v + "\"");
        } else if (arg == "--loops" && has_value) {
            const char* v = argv[++i];
            // digits only: no sign, blanks, fraction or exponent
            const size_t digits = std::strspn(v, "0123456789");
            const long loops = digits > 0 && digits <= 4 && v[digits] == '\0' ? std::strtol(v, nullptr, 10) : 0;
            if (loops < 1 || loops > max_loops)
                return usage_error(std::string("--loops wants a whole number from 1 to 1000, got \"") + v + "\"");
            o->loops = static_cast<int>(loops);
        } else if (tool_is_option(argv[i])) {
            return usage_error("unknown option or missing value \"" + arg + "\"");
        } else if (!o->in_path) {
            o->in_path = argv[i];
        } else if (!o->out_path) {
            o->out_path = argv[i];
        } else {
            return usage_error("too many arguments");
        }
    }
    if (!o->in_path) return usage_error(argc == 1 ? "no arguments" : "missing IN.mod");
    if (o->info) {
        if (o->out_path || o->seconds > 0.0 || o->loops || o->fade > 0.0 || o->raw)
            return usage_error("--info renders nothing and takes only IN.mod");
        return 0;
    }
    if (!o->out_path) return usage_error("missing OUT.wav (or - for standard output)");
    if (o->seconds > 0.0 && o->loops) return usage_error("--seconds and --loops exclude each other");
    return 0;
}

// ---- the song's end -----------------------------------------------------------

// The frames a render of the loaded song lasts up to its end, loops times round: the
// render loop's ticks without mixing, looked at every position_check_frames frames
// (song_end_look); limit when it never ends. Leaves the player where it stopped.
uint64_t song_end_frames(int loops, uint64_t limit) {
    SongEnd end;
    song_end_begin(&end, loops);
    uint64_t frames = 0;
    while (frames < limit) {
        audio_skip(position_check_frames);
        frames += std::min<uint64_t>(position_check_frames, limit - frames);
        if (song_end_look(&end)) break;
    }
    return frames;
}

// ---- progress ------------------------------------------------------------------

struct Progress {
    bool shown = false;  // stderr is a terminal
    uint64_t total = 0;
    std::chrono::steady_clock::time_point start, last;
};

void progress_begin(Progress* p, uint64_t total) {
    p->shown = isatty(STDERR_FILENO) == 1;
    p->total = total;
    p->start = p->last = std::chrono::steady_clock::now();
}

void progress_update(Progress* p, uint64_t done) {
    if (!p->shown) return;
    const auto now = std::chrono::steady_clock::now();
    if (done < p->total && now - p->last < std::chrono::milliseconds(100)) return;
    p->last = now;
    const double elapsed = std::chrono::duration<double>(now - p->start).count();
    const double fraction = static_cast<double>(done) / static_cast<double>(p->total);
    const double left = fraction > 0.0 ? elapsed * (1.0 - fraction) / fraction : 0.0;
    std::fprintf(stderr, "\rmodrender: %3.0f%%  %.1f of %.1f s  %.1f s left ", 100.0 * fraction,
                 static_cast<double>(done) / paula_output_rate, static_cast<double>(p->total) / paula_output_rate,
                 left);
    if (done >= p->total) std::fputc('\n', stderr);
}

// Ends a progress line cut short so that an error gets a line of its own.
void progress_abandon(Progress* p) {
    if (p->shown) std::fputc('\n', stderr);
}

// ---- the render ------------------------------------------------------------------

// Scales the frames of block from frame `first` on by the fade that covers the last
// fade_frames of total: frame f gets (total - 1 - f) / fade_frames, down to 0 at the last
// frame. The factor stays below 1 and the division truncates towards zero, so no
// sample's magnitude ever grows.
void fade_block(int16_t* block, int32_t frames, uint64_t first, uint64_t total, uint64_t fade_frames) {
    const uint64_t fade_start = total - fade_frames;
    const int64_t divisor = static_cast<int64_t>(fade_frames);
    for (int32_t j = 0; j < frames; ++j) {
        const uint64_t f = first + static_cast<uint64_t>(j);
        if (f < fade_start) continue;
        const int64_t gain = static_cast<int64_t>(total - 1 - f);
        for (int c = 0; c < 2; ++c) {
            int16_t& s = block[2 * j + c];
            s = static_cast<int16_t>(static_cast<int64_t>(s) * gain / divisor);
        }
    }
}

// Mixes total frames of the loaded song (restarted) to out block by block.
bool render_song(ToolOutput* out, uint64_t total, uint64_t fade_frames, bool raw, std::string* error) {
    if (!raw) {
        uint8_t header[wav_header_bytes];
        if (!wav_header(static_cast<size_t>(total), paula_output_rate, header)) {
            *error = "more sound than a WAV file holds";
            return false;
        }
        if (!output_write(out, header, sizeof header)) return false;
    }
    std::vector<int16_t> block(static_cast<size_t>(block_frames) * 2);
    std::vector<uint8_t> bytes;
    if constexpr (std::endian::native != std::endian::little) bytes.resize(block.size() * 2);
    Progress progress;
    progress_begin(&progress, total);
    for (uint64_t done = 0; done < total;) {
        const int32_t n = static_cast<int32_t>(std::min<uint64_t>(block_frames, total - done));
        audio_render(block.data(), n);
        if (done + static_cast<uint64_t>(n) > total - fade_frames)
            fade_block(block.data(), n, done, total, fade_frames);
        bool ok;
        if constexpr (std::endian::native == std::endian::little) {
            ok = output_write(out, block.data(), static_cast<size_t>(n) * 4);
        } else {
            for (size_t i = 0; i < static_cast<size_t>(n) * 2; ++i) {
                bytes[2 * i] = static_cast<uint8_t>(block[i] & 0xFF);
                bytes[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(block[i]) >> 8);
            }
            ok = output_write(out, bytes.data(), static_cast<size_t>(n) * 4);
        }
        if (!ok) {
            progress_abandon(&progress);
            return false;
        }
        done += static_cast<uint64_t>(n);
        progress_update(&progress, done);
    }
    return true;
}

int render_main(const Options& o, const std::vector<uint8_t>& image) {
    const uint32_t size = static_cast<uint32_t>(image.size());
    const uint64_t limit = seconds_to_frames(max_seconds);
    uint64_t total = 0;
    if (o.seconds > 0.0) {
        total = seconds_to_frames(o.seconds);
    } else {
        player_restart();
        total = std::min(song_end_frames(o.loops > 0 ? o.loops : 1, limit) + seconds_to_frames(o.fade), limit);
        // the pass moved the song on and may have rewritten sample bytes (E8x, EFx)
        if (!player_load(image.data(), size)) return fail("the player refused the module on its second load");
    }
    const uint64_t fade_frames = std::min(seconds_to_frames(o.fade), total);
    player_restart();

    ToolOutput out;
    std::string error;
    // "-": standard output carries nothing but the sound here (progress and errors go to stderr)
    const bool opened =
        std::strcmp(o.out_path, "-") == 0 ? output_open_stdout(&out, &error) : output_open(&out, o.out_path, &error);
    if (!opened) return fail(error);
    if (!render_song(&out, total, fade_frames, o.raw, &error)) {
        output_abort(&out);
        return fail(error.empty() ? std::string("cannot write ") + o.out_path + ": " + std::strerror(out.error_number)
                                  : error);
    }
    player_unload();
    if (!output_finish(&out, &error)) return fail(error);
    return 0;
}

// ---- --info --------------------------------------------------------------------

// bytes [at, at + n) of the header as text: cut at the first NUL, trailing blanks
// dropped, anything unprintable as '.'.
std::string header_text(const std::vector<uint8_t>& image, size_t at, size_t n) {
    std::string text;
    for (size_t i = at; i < at + n && i < image.size() && image[i] != 0; ++i)
        text += image[i] >= 0x20 && image[i] < 0x7F ? static_cast<char>(image[i]) : '.';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

int info_main(const std::vector<uint8_t>& image, const char* in_path) {
    const uint32_t size = static_cast<uint32_t>(image.size());
    std::printf("title \"%s\"\n", header_text(image, 0, module_title_bytes).c_str());
    const Song& song = *player_song();
    std::printf("positions %u\n", static_cast<unsigned>(song.song_length));
    uint16_t highest = 0;
    for (uint16_t entry : song.order_list) highest = std::max(highest, entry);
    std::printf("patterns %u\n", highest + 1u);
    for (int i = 0; i < 31; ++i) {
        const SampleSlot& slot = song.samples[i];
        const std::string name = header_text(image, module_sample_header_at(i), module_sample_name_bytes);
        if (slot.length == 0 && name.empty()) continue;
        std::printf("sample %d \"%s\" length %u", i + 1, name.c_str(), static_cast<unsigned>(slot.length));
        if (slot.loop_length > 2)
            std::printf(" loop %u %u", static_cast<unsigned>(slot.loop_start), static_cast<unsigned>(slot.loop_length));
        else
            std::printf(" loop none");
        const int finetune = slot.finetune < 8 ? slot.finetune : slot.finetune - 16;
        std::printf(" volume %u finetune %d\n", static_cast<unsigned>(slot.volume), finetune);
    }
    player_unload();

    SongScan scan;
    std::string error;
    if (!song_scan(image.data(), size, 1, max_seconds, &scan, &error)) return fail(std::string(in_path) + ": " + error);
    if (scan.ended)
        std::printf("length %.3f s %llu frames\n", scan.seconds, static_cast<unsigned long long>(scan.frames));
    else
        std::printf("length none within %.0f s\n", max_seconds);
    for (const SongSync& s : scan.syncs)
        std::printf("sync %u at %.3f s %llu frames position %u row %u channel %u\n", static_cast<unsigned>(s.value),
                    s.seconds, static_cast<unsigned long long>(s.frame), static_cast<unsigned>(s.order_position),
                    static_cast<unsigned>(s.row), static_cast<unsigned>(s.channel) + 1);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) return fail("cannot write to standard output");
    return 0;
}

int modrender_main(int argc, char** argv) {
    Options o;
    if (const int code = parse_options(argc, argv, &o)) return code;
    std::vector<uint8_t> image;
    std::string error;
    if (!read_file(o.in_path, max_module_bytes, &image, &error)) return fail(error);
    const bool to_stdout = !o.info && std::strcmp(o.out_path, "-") == 0;
    if (!o.info && !(to_stdout ? output_stdout_possible(&error) : output_possible(o.out_path, &error)))
        return fail(error);
    if (image.empty() || !player_load(image.data(), static_cast<uint32_t>(image.size())))
        return fail(std::string(o.in_path) + ": not a four-channel module the player accepts");
    return o.info ? info_main(image, o.in_path) : render_main(o, image);
}

}  // namespace

int main(int argc, char** argv) { return tool_run(modrender_info, argc, argv, modrender_main); }
