// kdx_capture OUT_DIR [--fps N] [--seconds S | --escape-at T] [--at T1,T2,...] [--size WxH] [--video FILE.mp4]
//
// Runs the show (the program through headless_run, the timeline, the effects) on the headless backend with a
// fixed frame step and no sound card. The sound device is pumped in lockstep with the
// frames: by each frame exactly the frames a device would have played since the music
// start have been rendered. Writes numbered PNG frames (all, or those nearest the --at
// times), sound.wav (from show time 0, silent before the music starts) and, when
// ffmpeg is installed, a video (H.264 High, yuv420p, AAC at 320 kbps, its index first
// so that it plays while it loads). Ends after --seconds by pressing Escape the way a
// viewer does, so the exit fade is part of the capture. With --escape-at T, Escape is
// pressed at show time T and the capture ends with the show itself: its last frame is
// the fade's last one and the exit code is the show's.
//
// kdx_capture OUT_DIR --soak --seconds S runs the show without keeping frames or sound
// and reports, at the end, whether it stayed flat and on schedule: allocations after the
// first frame, heap in use and resident memory after a fixed warm-up of 420 s (not judged
// in a shorter soak), and the periods of the page cycle, the
// scroller and the backdrop in frame time (exit code 1 when one is off).
//
// kdx_capture --dump-assets DIR writes the built-in song (song.mod) and the decoded
// pictures (font.png, splash.png, kdx.png, RGBA) for tests that compare against them.
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "assets/assets.h"
#include "platform/headless/headless.h"
#include "platform/nearest_frame.h"
#include "shell/shell.h"
#include "show/timeline.h"
#include "tools/common/tool_io.h"
#include "tools/common/tool_main.h"
#include "tools/kdx_capture/soak.h"
#include "voicechip/paula.h"

namespace {

struct Options {
    std::string out_dir;
    int fps = 60;
    double seconds = -1;
    double escape_at = -1;  // Escape at this show time; the show then ends by itself
    std::vector<double> at;
    int width = 640, height = 512;
    std::string video;
    bool soak = false;
};

struct Capture {
    Options opt;
    double step = 1.0 / 60;
    int32_t frame_index = -1;  // shown frames; the start-up frame is not one
    std::vector<uint8_t> pixels, previous;
    double previous_time = -1;
    int32_t previous_index = -1;
    size_t next_at = 0;
    int32_t written = 0;      // PNG files written
    int32_t last_saved = -1;  // the frame index last written (nearest times may share one)
    FILE* video_pipe = nullptr;
    std::string video_temp;
    double music_start = -1;
    std::vector<int16_t> sound;  // rendered from the music start on
    int64_t sound_played = 0;    // frames a device would have played so far
    int64_t sound_rendered = 0;
    bool exit_requested = false;
    double exit_time = 0;
    bool close_posted = false;
    double last_time = 0;
    bool failed = false;  // a frame, the sound or the video could not be written
};
Capture cap;

// Show times (--seconds, --at) longer than a day of show are taken for a typing slip.
constexpr double max_show_seconds = 86400;

// A finite time from 0 (or above 0 when !allow_zero) to a day, with nothing after the number.
bool parse_time(const std::string& text, bool allow_zero, double* out) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != 0 || !std::isfinite(v) || v < 0 || (v == 0 && !allow_zero) || v > max_show_seconds)
        return false;
    *out = v;
    return true;
}

// A decimal integer from lo to hi, with nothing after it; end is where it stops (the whole
// text when null).
bool parse_int(const char* text, long lo, long hi, int* out, const char** end = nullptr) {
    char* stop = nullptr;
    errno = 0;
    const long v = std::strtol(text, &stop, 10);
    if (stop == text || errno != 0 || v < lo || v > hi || (end == nullptr && *stop != 0)) return false;
    if (end != nullptr) *end = stop;
    *out = int(v);
    return true;
}

bool parse_list(const char* text, std::vector<double>* out) {
    std::string s(text);
    size_t pos = 0;
    while (pos <= s.size()) {
        size_t comma = s.find(',', pos);
        double v = 0;
        if (!parse_time(s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos), true, &v))
            return false;
        out->push_back(v);
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return !out->empty();
}

bool parse_size(const char* text, int* width, int* height) {
    const char* x = nullptr;
    return parse_int(text, 1, 8192, width, &x) && *x == 'x' && parse_int(x + 1, 1, 8192, height);
}

// false with the usage error's message in *error
bool parse_args(int argc, char** argv, Options* o, std::string* error) {
    const auto bad = [error](const std::string& message) {
        *error = message;
        return false;
    };
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        bool has_value = i + 1 < argc;
        const std::string value = has_value ? argv[i + 1] : "";
        if (a == "--fps" && has_value) {
            // the show steps at most 0.1 s a frame: fewer frames a second would be slow motion
            if (!parse_int(argv[++i], 10, 1000, &o->fps))
                return bad("--fps wants a whole number of frames a second from 10 to 1000, got \"" + value + "\"");
        } else if (a == "--seconds" && has_value) {
            if (!parse_time(argv[++i], false, &o->seconds))
                return bad("--seconds wants a time above 0 and at most a day, got \"" + value + "\"");
        } else if (a == "--escape-at" && has_value) {
            if (!parse_time(argv[++i], true, &o->escape_at))
                return bad("--escape-at wants a time from 0 to a day, got \"" + value + "\"");
        } else if (a == "--at" && has_value) {
            if (!parse_list(argv[++i], &o->at))
                return bad("--at wants times from 0 to a day separated by commas, got \"" + value + "\"");
        } else if (a == "--size" && has_value) {
            if (!parse_size(argv[++i], &o->width, &o->height))
                return bad("--size wants WxH, each from 1 to 8192, got \"" + value + "\"");
        } else if (a == "--soak") {
            o->soak = true;
        } else if (a == "--video" && has_value) {
            o->video = argv[++i];
        } else if (tool_is_option(argv[i])) {
            return bad("unknown option or missing value \"" + a + "\"");
        } else if (o->out_dir.empty()) {
            o->out_dir = a;
        } else {
            return bad("too many arguments");
        }
    }
    if (o->out_dir.empty()) return bad(argc == 1 ? "no arguments" : "missing OUT_DIR");
    // the show ends at the Escape of its own: no second end, and a soak needs its length
    if (o->escape_at >= 0 && o->seconds >= 0) return bad("--escape-at and --seconds exclude each other");
    if (o->escape_at >= 0 && o->soak) return bad("--soak runs for --seconds, not to --escape-at");
    std::sort(o->at.begin(), o->at.end());
    if (o->escape_at >= 0) o->seconds = o->escape_at;
    if (o->seconds < 0) o->seconds = o->at.empty() ? 20.0 : o->at.back() + 0.25;
    return true;
}

// A failed write ends the capture: the show is asked to close and the exit code is 1.
void note_failure(const std::string& error) {
    std::fprintf(stderr, "\nkdx_capture: %s\n", error.c_str());
    cap.failed = true;
}

void save_frame(const uint8_t* rgba, int32_t index, double time) {
    if (cap.failed || index == cap.last_saved) return;
    cap.last_saved = index;
    char name[96];
    std::snprintf(name, sizeof name, "/frame_%06d_t%08.3f.png", index, time);
    std::string error;
    if (!write_png(cap.opt.out_dir + name, rgba, cap.opt.width, cap.opt.height, false, 3, &error))
        note_failure(error);
    else
        cap.written++;
}

// The device's part: what it has played by the end of this frame, rendered 1024 frames at a time.
void capture_sound(double time) {
    if (!headless_audio_is_open()) return;
    if (cap.music_start < 0) cap.music_start = time;
    double rate = double(headless_audio_rate());
    int64_t target = int64_t(std::llround((time + cap.step - cap.music_start) * rate));
    int16_t block[platform_audio_frames * 2];
    while (cap.sound_rendered < target) {
        if (!headless_audio_pump(block)) break;
        cap.sound_rendered += platform_audio_frames;
        if (!cap.opt.soak) cap.sound.insert(cap.sound.end(), block, block + platform_audio_frames * 2);
    }
    cap.sound_played = target;
}

// Runs after each presented frame, inside timeline_frame (main thread).
void capture_on_swap(PlatformWindow* window) {
    if (!headless_window_visible(window)) {
        headless_counter_advance(1);  // the start-up frame: the first step covers it
        return;
    }
    cap.frame_index++;
    double time = timeline_state()->scene_time;
    cap.last_time = time;
    size_t bytes = size_t(cap.opt.width) * cap.opt.height * 4;
    // A soak keeps no frame: unless it writes a video too, nothing reads the picture back
    // (the read-back, its flip and the clear were a quarter of its main thread at 1080p).
    if (!cap.opt.soak || cap.video_pipe) {
        int32_t w = 0, h = 0;
        platform_client_size(window, &w, &h);
        cap.pixels.assign(size_t(std::max(w, 1)) * std::max(h, 1) * 4, 0);
        headless_read_pixels(window, cap.pixels.data());
        if (cap.pixels.size() != bytes) cap.pixels.resize(bytes, 0);  // a resized window: keep the file size
    }

    if (cap.opt.soak) {
        soak_note(cap.frame_index, cap.frame_index * cap.step);
    } else if (cap.opt.at.empty()) {
        save_frame(cap.pixels.data(), cap.frame_index, time);
    } else {
        while (cap.next_at < cap.opt.at.size() && time >= cap.opt.at[cap.next_at]) {
            double t = cap.opt.at[cap.next_at++];
            if (cap.previous_index >= 0 && nearest_frame_is_earlier(cap.previous_time, t, time))
                save_frame(cap.previous.data(), cap.previous_index, cap.previous_time);
            else
                save_frame(cap.pixels.data(), cap.frame_index, time);
        }
        cap.previous = cap.pixels;
        cap.previous_time = time;
        cap.previous_index = cap.frame_index;
    }
    if (cap.video_pipe && !cap.failed && std::fwrite(cap.pixels.data(), 1, bytes, cap.video_pipe) != bytes)
        note_failure("cannot write the frames to ffmpeg");
    capture_sound(time);

    if (cap.failed && !cap.close_posted) {
        headless_post(PlatformEvent{event_close, false, false, 0, 0, 0, window});
        cap.close_posted = true;
    } else if (!cap.exit_requested && time + 0.5 * cap.step >= cap.opt.seconds) {
        // the exit fade, as a viewer asks for it
        headless_post(PlatformEvent{event_key, true, false, key_escape, 0, 0, window});
        cap.exit_requested = true;
        cap.exit_time = time;
    } else if (cap.exit_requested && !cap.close_posted && cap.opt.escape_at < 0 && time > cap.exit_time + 2.0) {
        headless_post(PlatformEvent{event_close, false, false, 0, 0, 0, window});
        cap.close_posted = true;
    }
    if (cap.frame_index % cap.opt.fps == 0)
        std::fprintf(stderr, "\rkdx_capture: %7.2f s, %d frames", time, cap.frame_index);
    headless_counter_advance(1);
}

bool ffmpeg_available() { return std::system("command -v ffmpeg >/dev/null 2>&1") == 0; }

std::string shell_quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

int dump_assets(const std::string& dir) {
    mkdir(dir.c_str(), 0755);
    uint8_t* song = nullptr;
    uint32_t size = 0;
    if (!asset_unpack("song.mod", &song, &size)) return fail("the built-in song does not unpack");
    std::string error;
    const bool ok = write_file(dir + "/song.mod", song, size, &error);
    mem_free(song);
    if (!ok) return fail(error);
    for (const char* name : {"font.png", "splash.png", "kdx.png"}) {
        uint8_t* pixels = nullptr;
        int32_t w = 0, h = 0;
        if (!image_decode(name, &pixels, &w, &h))
            return fail(std::string("the built-in picture ") + name + " does not decode");
        const bool written = write_png(dir + "/" + name, pixels, w, h, true, 3, &error);
        mem_free(pixels);
        if (!written) return fail(error);
    }
    return 0;
}

int capture_main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--dump-assets") == 0) {
        if (!tool_plain_arguments(argc - 1, argv + 1, 1))
            return usage_error_arguments(argc, argv, 1, {"--dump-assets"});
        return dump_assets(argv[2]);
    }
    std::string usage;
    if (!parse_args(argc, argv, &cap.opt, &usage)) return usage_error(usage);
    const Options& o = cap.opt;
    mkdir(o.out_dir.c_str(), 0755);
    struct stat st;
    if (stat(o.out_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail("cannot create " + o.out_dir);
    std::string error;
    if (!o.video.empty() && !output_possible(o.video, &error)) return fail(error);
    cap.step = 1.0 / o.fps;
    if (o.soak) soak_begin(o.fps);
    if (!o.video.empty()) {
        if (!ffmpeg_available()) {
            std::fprintf(stderr,
                         "kdx_capture: ffmpeg is not installed, no video; frames and sound.wav are still written\n");
        } else {
            cap.video_temp = o.out_dir + "/video_only.mp4";
            char size[32];
            std::snprintf(size, sizeof size, "%dx%d", o.width, o.height);
            std::string cmd = "ffmpeg -y -loglevel error -f rawvideo -pix_fmt rgba -s " + std::string(size) +
                              " -framerate " + std::to_string(o.fps) +
                              " -i - -c:v libx264 -profile:v high -preset veryfast -crf 16 -pix_fmt yuv420p " +
                              shell_quote(cap.video_temp);
            signal(SIGPIPE, SIG_IGN);  // ffmpeg ending early is a failed write, not the end of this process
            cap.video_pipe = popen(cmd.c_str(), "w");
            if (!cap.video_pipe) return fail("cannot start ffmpeg");
        }
    }

    headless_reset();
    headless_screen_set(o.width, o.height);
    headless_frequency_set(o.fps);  // one counter tick per frame: every step is exactly 1/fps
    headless_counter_set(0);
    HeadlessHooks hooks = {capture_on_swap, nullptr};
    headless_hooks_set(&hooks);

    int32_t code = headless_run();
    std::fprintf(stderr, "\rkdx_capture: %7.2f s, %d frames, show exit code %d\n", cap.last_time, cap.frame_index + 1,
                 code);

    // frames asked for beyond the end of the show get the last one
    if (!o.at.empty() && cap.next_at < o.at.size() && cap.previous_index >= 0) {
        for (; cap.next_at < o.at.size(); cap.next_at++)
            save_frame(cap.previous.data(), cap.previous_index, cap.previous_time);
    }

    if (o.soak) return code == 0 && soak_report(cap.step) ? 0 : 1;
    uint32_t rate = paula_output_rate;
    std::vector<int16_t> track;
    if (cap.music_start >= 0) {
        int64_t silence = std::llround(cap.music_start * rate);
        track.assign(size_t(silence) * 2, 0);
        size_t played = size_t(std::min<int64_t>(cap.sound_played, int64_t(cap.sound.size() / 2)));
        track.insert(track.end(), cap.sound.begin(), cap.sound.begin() + played * 2);
    }
    int64_t total = std::llround((cap.frame_index + 1) * cap.step * rate);  // the whole video's length
    if (int64_t(track.size() / 2) < total) track.resize(size_t(total) * 2, 0);
    const std::string wav = o.out_dir + "/sound.wav";
    if (!cap.failed && !write_wav(wav, track.data(), track.size() / 2, rate, &error)) note_failure(error);

    if (cap.video_pipe) {
        const int rc = pclose(cap.video_pipe);
        if (cap.failed) {
            // nothing to mux
        } else if (rc != 0) {
            note_failure("ffmpeg failed encoding the frames");
        } else {
            std::string cmd = "ffmpeg -y -loglevel error -i " + shell_quote(cap.video_temp) + " -i " +
                              shell_quote(wav) + " -c:v copy -c:a aac -b:a 320k -shortest -movflags +faststart " +
                              shell_quote(o.video);
            if (std::system(cmd.c_str()) == 0) {
                std::fprintf(stderr, "kdx_capture: wrote %s\n", o.video.c_str());
            } else {
                std::remove(o.video.c_str());
                note_failure("ffmpeg could not mux " + o.video);
            }
        }
        std::remove(cap.video_temp.c_str());
    }
    if (cap.failed) return 1;
    std::fprintf(stderr, "kdx_capture: %d PNG frame%s and sound.wav in %s\n", cap.written, cap.written == 1 ? "" : "s",
                 o.out_dir.c_str());
    return code == 0 ? 0 : 1;
}

const ToolInfo kdx_capture_info = {
    "kdx_capture",
    "kdx_capture OUT_DIR [--fps N] [--seconds S | --escape-at T] [--at T1,T2,...] [--size WxH] [--video FILE.mp4]\n"
    "kdx_capture OUT_DIR --soak --seconds S\n"
    "kdx_capture --dump-assets DIR",
    "Runs the show headless with a fixed frame step and writes PNG frames, sound.wav and,\n"
    "with ffmpeg installed, a video into OUT_DIR.\n"
    "  --fps N        frames a second, 10 to 1000 (default 60)\n"
    "  --seconds S    show time to capture (default 20 s), then Escape and its fade\n"
    "  --escape-at T  press Escape at show time T and end with the show and its exit code\n"
    "  --at T1,...    only the frames nearest these show times\n"
    "  --size WxH     the window's size (default 640x512)\n"
    "  --video F.mp4  H.264 High, yuv420p, AAC at 320 kbps, with the capture's sound\n"
    "  --soak         keep nothing; judge memory and the show's periods at the end\n"
    "  --dump-assets  write the built-in song and the decoded pictures into DIR\n"};

}  // namespace

int main(int argc, char** argv) { return tool_run(kdx_capture_info, argc, argv, capture_main); }
