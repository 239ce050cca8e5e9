// modrender: renders a four-channel module through the show's own player and mixer
// to 44100 Hz 16-bit stereo, as WAV or headerless samples.
//
//   modrender IN.mod OUT.wav [--seconds S] [--raw]
//
// Without --seconds the render stops when the song first comes back to an order
// position it has already entered (the player itself loops for ever), at most 20 minutes.
// Positions are looked at between render calls, as a device would see them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "player/player.h"
#include "sound/render.h"
#include "tools/common/tool_io.h"

namespace {

constexpr int32_t render_call_frames = 1024;  // one device buffer
constexpr double max_seconds = 20.0 * 60.0;
// a module at its largest (every pattern and sample slot full) is 2.2 MB
constexpr size_t max_module_bytes = size_t(4) << 20;

int modrender_main(int argc, char** argv) {
    const char* in_path = nullptr;
    const char* out_path = nullptr;
    double seconds = -1.0;
    bool raw = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--raw") == 0) {
            raw = true;
        } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            char* end = nullptr;
            seconds = std::strtod(argv[++i], &end);
            if (!end || *end || !(seconds > 0.0) || seconds > max_seconds)
                return fail(std::string("--seconds wants a number above 0 and at most 1200, got \"") + argv[i] + "\"");
            if (uint64_t(seconds * platform_audio_rate + 0.5) == 0)
                return fail(std::string("--seconds ") + argv[i] + " is less than one sound frame");
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return fail(std::string("unknown option \"") + argv[i] +
                        "\"; usage: modrender IN.mod OUT.wav [--seconds S] [--raw]");
        } else if (!in_path) {
            in_path = argv[i];
        } else if (!out_path) {
            out_path = argv[i];
        } else {
            return fail("usage: modrender IN.mod OUT.wav [--seconds S] [--raw]");
        }
    }
    if (!in_path || !out_path) return fail("usage: modrender IN.mod OUT.wav [--seconds S] [--raw]");

    std::vector<uint8_t> image;
    std::string error;
    if (!read_file(in_path, max_module_bytes, &image, &error)) return fail(error);
    if (!output_possible(out_path, &error)) return fail(error);  // before minutes of rendering
    if (image.empty() || !player_load(image.data(), (uint32_t)image.size()))
        return fail(std::string(in_path) + ": not a four-channel module the player accepts");
    player_restart();

    const uint64_t target_frames =
        seconds > 0.0 ? (uint64_t)(seconds * platform_audio_rate + 0.5) : (uint64_t)(max_seconds * platform_audio_rate);
    std::vector<int16_t> samples;
    std::vector<int16_t> buffer(render_call_frames * 2);
    bool entered[128] = {};
    entered[0] = true;
    uint32_t last_entries = sequencer.position_entries;
    uint64_t frames = 0;
    const bool progress = target_frames > 5ull * platform_audio_rate;
    uint64_t next_report = platform_audio_rate;
    while (frames < target_frames) {
        audio_render(buffer.data(), render_call_frames);
        const uint64_t take = std::min<uint64_t>(render_call_frames, target_frames - frames);
        samples.insert(samples.end(), buffer.begin(), buffer.begin() + take * 2);
        frames += take;
        if (progress && frames >= next_report) {
            std::fprintf(stderr, "\rmodrender: %.0f s rendered", (double)frames / platform_audio_rate);
            next_report += platform_audio_rate * 10;
        }
        if (seconds > 0.0) continue;
        // A move to an order position (a jump to the same one included) since the last
        // call: the song has come round when that position was entered before.
        if (sequencer.position_entries != last_entries) {
            last_entries = sequencer.position_entries;
            const uint16_t position = song_handle->published_order_position.load(std::memory_order_relaxed) & 127;
            if (entered[position]) break;
            entered[position] = true;
        }
    }
    if (progress) std::fprintf(stderr, "\rmodrender: %.1f s rendered\n", (double)frames / platform_audio_rate);
    player_unload();

    bool ok;
    if (raw) {
        // little-endian samples, as the WAV data and the raw form expect
        std::vector<uint8_t> bytes(samples.size() * 2);
        for (size_t i = 0; i < samples.size(); ++i) {
            bytes[2 * i] = static_cast<uint8_t>(samples[i] & 0xFF);
            bytes[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(samples[i]) >> 8);
        }
        ok = write_file(out_path, bytes.data(), bytes.size(), &error);
    } else {
        ok = write_wav(out_path, samples.data(), size_t(frames), platform_audio_rate, &error);
    }
    if (!ok) return fail(error);
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return tool_run("modrender", argc, argv, modrender_main); }
