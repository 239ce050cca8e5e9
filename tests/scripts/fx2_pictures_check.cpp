// Picture checks of the text pages, the sine scroller and the pattern view.
//
//   fx2_pictures_check KDX_CAPTURE WORK_DIR
//
// First the effects are drawn alone into the headless backend's GL context and
// read back (a held page, the pattern view at row progress 0); then the whole
// show is captured with kdx_capture at times worked out from the song (a held
// page, the scroller before and after a sync value 2) and the frames are checked
// by pixel. Exit 0 when every check holds, 1 with one line per failed check.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "fx/pattern_view_internal.h"
#include "fx/starfield_internal.h"
#include "fx/text_pages.h"
#include "fx/text_pages_internal.h"
#include "fx/texts.h"
#include "gfx/gl.h"
#include "gfx/gl_base.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "player/player_internal.h"
#include "show/show.h"
#include "show/timeline_internal.h"
#include "sound/render.h"

namespace {

int failures = 0;
void check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok) failures++;
}

// A canvas picture, 320 x 256 RGB, sampled from a frame at scale 2.
struct Canvas {
    std::vector<uint8_t> rgb = std::vector<uint8_t>(320 * 256 * 3, 0);
    const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * 320 + size_t(x)) * 3]; }
    bool is(int x, int y, int r, int g, int b) const {
        const uint8_t* p = at(x, y);
        return p[0] == r && p[1] == g && p[2] == b;
    }
    int grey(int x, int y) const {
        const uint8_t* p = at(x, y);
        return (p[0] + p[1] + p[2]) / 3;
    }
};

// Scale 2, no bars: canvas pixel (x, y) covers window pixels 2x..2x+1, 2y..2y+1;
// all four must agree or the canvas pixel reads as (1, 2, 3), matching nothing.
Canvas canvas_from_window(const uint8_t* px, int channels) {
    Canvas c;
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 320; x++) {
            uint8_t* d = &c.rgb[(size_t(y) * 320 + size_t(x)) * 3];
            const uint8_t* s = px + (size_t(2 * y) * 640 + size_t(2 * x)) * channels;
            bool same = true;
            for (int dy = 0; dy < 2; dy++)
                for (int dx = 0; dx < 2; dx++)
                    same =
                        same && std::memcmp(s, px + (size_t(2 * y + dy) * 640 + size_t(2 * x + dx)) * channels, 3) == 0;
            if (same) {
                std::memcpy(d, s, 3);
            } else {
                d[0] = 1, d[1] = 2, d[2] = 3;
            }
        }
    return c;
}

bool read_png(const std::string& path, Canvas* out) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
    img.format = PNG_FORMAT_RGB;
    if (img.width != 640 || img.height != 512) {
        png_image_free(&img);
        return false;
    }
    std::vector<uint8_t> px(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, px.data(), 0, nullptr)) return false;
    *out = canvas_from_window(px.data(), 3);
    return true;
}

// The page raster exactly as the build draws it, from the shipped font (after show_setup,
// which loads the texts).
std::vector<uint8_t> page_raster(int page) {
    if (texts.pages == nullptr) return {};
    std::vector<uint8_t> raster(size_t(textpage_width) * textpage_height * 4, 0);
    uint8_t* font = nullptr;
    int32_t w = 0, h = 0;
    if (!image_decode("font.png", &font, &w, &h)) return {};
    bool ok = textpage_raster(texts.pages[page], font, w, raster.data());
    mem_free(font);
    if (!ok) return {};
    return raster;
}

// Raster pixels of one colour (0 black shadow, 255 white glyph) missing from
// their canvas targets. A particle is one GL point at the centre of its target
// pixel, so raster (col, row) lights canvas column col + 16, row row + 112 on any
// driver (page 0 on canvas rows 112 to 207).
int page_mismatches(const Canvas& c, const std::vector<uint8_t>& raster, int colour, int* total) {
    int bad = 0;
    *total = 0;
    for (int row = 0; row < textpage_height; row++)
        for (int col = 0; col < textpage_width; col++) {
            const uint8_t* p = &raster[(size_t(row) * textpage_width + size_t(col)) * 4];
            if (p[3] <= 15 || p[0] != colour) continue;
            (*total)++;
            if (!c.is(col + textpage_origin_x, row + textpage_origin_y, colour, colour, colour)) bad++;
        }
    return bad;
}

PlatformWindow* window = nullptr;

Canvas present_and_read() {
    canvas_present();
    std::vector<uint8_t> px(640 * 512 * 4);
    headless_read_pixels(window, px.data());
    return canvas_from_window(px.data(), 4);
}

void clear_canvas() {
    canvas_begin();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

bool load_song() {
    uint8_t* song = nullptr;
    uint32_t size = 0;
    if (!asset_unpack("song.mod", &song, &size)) return false;
    bool ok = player_load(song, size);
    mem_free(song);
    return ok;
}

// Lit canvas rows (some pixel brighter than grey 20) of a picture.
std::vector<int> lit_rows(const Canvas& c) {
    std::vector<int> rows;
    for (int y = 0; y < 256; y++) {
        bool lit = false;
        for (int x = 0; x < 320 && !lit; x++) lit = c.grey(x, y) > 20;
        if (lit) rows.push_back(y);
    }
    return rows;
}

void direct_checks() {
    headless_reset();
    if (!(window = platform_window_create("KDXReplayWindow", "kdx_intro", 640, 512)) || !show_setup(window)) {
        check(false, "headless GL context and show_setup");
        return;
    }

    // a page held in full: every glyph pixel white and every shadow pixel black at its target
    std::vector<uint8_t> raster = page_raster(0);
    check(!raster.empty(), "page 0 rasterises");
    if (!raster.empty()) {
        clear_canvas();
        glClearColor(0.2f, 0.2f, 0.2f, 1);  // grey, so the black shadow shows
        glClear(GL_COLOR_BUFFER_BIT);
        particles_draw_page(&text_pages.page_sets[0], true, 1.0f);
        Canvas c = present_and_read();
        int white = 0, black = 0;
        int bad_white = page_mismatches(c, raster, 255, &white);
        int bad_black = page_mismatches(c, raster, 0, &black);
        int stray = 0;
        for (int y = 0; y < 256; y++)
            for (int x = 0; x < 320; x++)
                if (!c.is(x, y, 51, 51, 51) && !c.is(x, y, 255, 255, 255) && !c.is(x, y, 0, 0, 0)) stray++;
        int drawn = 0;
        for (int y = 0; y < 256; y++)
            for (int x = 0; x < 320; x++) drawn += !c.is(x, y, 51, 51, 51);
        check(bad_white == 0 && bad_black == 0 && stray == 0 && drawn == white + black,
              "held page 0 drawn alone: " + std::to_string(white) + " white and " + std::to_string(black) +
                  " black points on their targets (" + std::to_string(bad_white) + ", " + std::to_string(bad_black) +
                  " off, " + std::to_string(drawn - white - black) + " extra)");

        // arriving at progress 0 draws nothing; leaving at progress 0 draws the page at rest
        clear_canvas();
        particles_draw_page(&text_pages.page_sets[0], true, 0.0f);
        Canvas none = present_and_read();
        check(lit_rows(none).empty(), "page arriving at progress 0 draws nothing");
    }

    // a star straight ahead projects onto the canvas centre, a pixel corner: it lights
    // pixel (160, 128) and nothing else
    {
        Star saved[star_count];
        std::memcpy(saved, starfield.stars, sizeof saved);
        for (Star& s : starfield.stars) s = Star{0.0f, 0.0f, starfield.camera_z, 1.0f};  // too near: not drawn
        starfield.stars[0] = Star{0.0f, 0.0f, starfield.camera_z + 20.0f, 1.0f};
        clear_canvas();
        starfield_draw();
        Canvas c = present_and_read();
        int lit = 0;
        for (int y = 0; y < 256; y++)
            for (int x = 0; x < 320; x++) lit += c.grey(x, y) > 0;
        check(lit == 1 && c.grey(160, 128) > 0, "a star at the canvas centre lights pixel (160, 128) alone");
        std::memcpy(starfield.stars, saved, sizeof saved);
    }

    // the pattern view at row progress 0 with an empty history
    if (!load_song()) {
        check(false, "the built-in song loads");
        return;
    }
    player_restart();
    player_tick();  // row 0 read: published row 1, tick counter 0
    player.tick_clock.frames_until_tick.store(int32_t(player.tempo.current_whole.load()));  // f = 0, so p = 0
    PlayCursor cur;
    player_cursor(&cur);
    check(cur.row == 0 && cur.row_progress == 0.0f, "cursor at row 0 with progress 0");
    pattern_view_reset();
    clear_canvas();
    pattern_view_draw(1.0f);
    Canvas pv = present_and_read();
    std::vector<int> rows = lit_rows(pv);
    int first = rows.empty() ? -1 : rows.front();
    bool gap = false;  // the current row and the next are apart by a dark row
    for (size_t i = 1; i < rows.size(); i++) gap = gap || (rows[i] > rows[i - 1] + 1 && rows[i - 1] < 242);
    check(first >= 227 && first <= 229 && gap, "pattern view at p = 0: current row from canvas y " +
                                                   std::to_string(first) + " (about 228), next row below it");
    int brightest = 0, left = 320, right = -1;
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 320; x++) {
            int g = pv.grey(x, y);
            if (g > brightest) brightest = g;
            if (y >= 228 && y <= 240 && g > 20) {
                if (x < left) left = x;
                if (x > right) right = x;
            }
        }
    check(brightest >= 60 && brightest <= 68,
          "pattern view current row at alpha 0.25 (grey " + std::to_string(brightest) + ")");
    check(left <= 2 && right >= 317,
          "current row spans the canvas width (x " + std::to_string(left) + " to " + std::to_string(right) + ")");

    // one row later the old row joins the history above it
    for (int i = 0; i < 6; i++) player_tick();
    player.tick_clock.frames_until_tick.store(int32_t(player.tempo.current_whole.load()));
    clear_canvas();
    pattern_view_draw(1.0f);
    Canvas pv2 = present_and_read();
    std::vector<int> rows2 = lit_rows(pv2);
    check(!rows2.empty() && rows2.front() >= 212 && rows2.front() <= 217,
          "a played row moves into the history above (from y " + std::to_string(rows2.empty() ? -1 : rows2.front()) +
              ")");

    // A held moment 24 rows in (progress 0), the trail full. Through the fade-in at the
    // timeline's own alpha the view brightens at each step and its text pixels only
    // grow, up to every glyph texel at 7 s (a texel is drawn when it reaches the depth
    // buffer, which is what the alpha test decides). 5.6 s is the first frame at 60 Hz
    // bright enough to reach a grey level (0.25 x 0.0095 x 255 = 0.6).
    for (int row = 2; row <= 24; row++) {
        for (int i = 0; i < 6; i++) player_tick();
        player.tick_clock.frames_until_tick.store(int32_t(player.tempo.current_whole.load()));
        pattern_view_draw(1.0f);
    }
    auto draw_view = [](float alpha, int* covered) {
        clear_canvas();
        pattern_view_draw(alpha);
        std::vector<uint16_t> depth(320 * 256);
        glReadPixels(0, 0, 320, 256, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, depth.data());
        *covered = 0;
        for (uint16_t d : depth) *covered += d != 0xFFFF;
        Canvas c = present_and_read();
        long sum = 0;
        for (int y = 0; y < 256; y++)
            for (int x = 0; x < 320; x++) sum += c.grey(x, y);
        return sum;
    };
    int full = 0;
    draw_view(1.0f, &full);
    long previous_sum = 0;
    int previous_covered = 1;
    for (float t : {5.6f, 5.8f, 6.2f, 6.6f, 7.0f}) {
        timeline.scene_time = t;
        int covered = 0;
        long sum = draw_view(timeline_ease(5.5f, 1.5f), &covered);
        char line[160];
        std::snprintf(line, sizeof line, "pattern view fading in at %.2f s: %d of %d text pixels drawn, brightness %ld",
                      double(t), covered, full, sum);
        check(covered >= previous_covered && sum > previous_sum && (t < 7.0f || covered == full), line);
        previous_sum = sum;
        previous_covered = covered;
    }

    // each history line drawn alone on top of the rest: the 19 with a fade above 0 show
    pattern_view_draw(1.0f);
    PatternViewState held = pattern_view;
    auto draw_history = [&](int only) {
        for (int k = 0; k < pattern_history_lines; k++)
            pattern_view.history[k].valid = held.history[k].valid && k == only;
        int covered = 0;
        return draw_view(1.0f, &covered);
    };
    const long without = draw_history(-1);
    for (int k = 0; k < 20; k++) {
        const bool drawn = draw_history(k) > without;
        check(held.history[k].valid && drawn == (k < 19),
              "history line " + std::to_string(k) + (k < 19 ? " shows" : " (fade 0) stays out"));
    }
    pattern_view = held;
    timeline.scene_time = 0.0f;
    player_unload();
}

// Show times of the sync values 2, as the capture delivers them: the sound is
// rendered in 1024-frame blocks from the music start at scene time 4.0.
std::vector<double> scroll_sync_times(double until) {
    std::vector<double> times;
    if (!load_song()) return times;
    player_restart();
    tick_clock_reset();
    std::vector<int16_t> block(2048);
    uint8_t v;
    while (sync_queue_take(&v, sync_played_all)) {}
    for (int64_t frames = 0; frames < int64_t((until - 4.0) * 44100);) {
        audio_render(block.data(), 1024);
        frames += 1024;
        while (sync_queue_take(&v, sync_played_all))
            if (v == 2) times.push_back(4.0 + double(frames) / 44100.0);
    }
    player_unload();
    return times;
}

// Bright pixels (every channel 200 or more) outside the logo and the page area.
int bright_outside(const Canvas& c) {
    int n = 0;
    for (int y = 34; y < 222; y++)
        for (int x = 0; x < 320; x++) {
            if (y >= 40 && y < 110 && x >= 40 && x < 280) continue;   // logo with its pulse
            if (y >= 112 && y < 208 && x >= 16 && x < 304) continue;  // text pages
            const uint8_t* p = c.at(x, y);
            n += p[0] >= 200 && p[1] >= 200 && p[2] >= 200;
        }
    return n;
}

std::string frame_near(const std::string& dir, double t) {
    DIR* d = opendir(dir.c_str());
    std::string best;
    double best_diff = 1e9;
    if (!d) return best;
    while (dirent* e = readdir(d)) {
        const char* p = std::strstr(e->d_name, "_t");
        if (std::strncmp(e->d_name, "frame_", 6) != 0 || !p) continue;
        double ft = std::atof(p + 2);
        if (std::fabs(ft - t) < best_diff) {
            best_diff = std::fabs(ft - t);
            best = dir + "/" + e->d_name;
        }
    }
    closedir(d);
    return best;
}

void show_checks(const std::string& capture, const std::string& dir) {
    std::vector<double> syncs = scroll_sync_times(40.0);
    check(!syncs.empty(), "the song sends sync value 2 within its first 36 s (" + std::to_string(syncs.size()) + ")");
    // the first flash with the scroller running and no other flash in the 1.5 s before it
    double flash = -1;
    for (size_t i = 0; i < syncs.size() && flash < 0; i++)
        if (syncs[i] >= 8.5 && (i == 0 || syncs[i] - syncs[i - 1] > 1.5)) flash = syncs[i];
    check(flash > 0, "a lone sync value 2 after 8.5 s");
    double hold = 16.5;
    double after = flash + 0.1, before = flash - 0.6;
    char times[128];
    std::snprintf(times, sizeof times, "%.3f,%.3f,%.3f", hold, before, after);
    std::string cmd = "'" + capture + "' '" + dir + "' --fps 60 --at " + times + " > '" + dir + "/capture.log' 2>&1";
    std::string mk = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
    if (std::system(mk.c_str()) != 0 || std::system(cmd.c_str()) != 0) {
        check(false, "kdx_capture ran: " + cmd);
        return;
    }

    Canvas c;
    std::string f = frame_near(dir, hold);
    if (!read_png(f, &c)) {
        check(false, "frame at 16.5 s read: " + f);
    } else {
        std::vector<uint8_t> raster = page_raster(0);
        int white = 0, black = 0;
        int bad_white = page_mismatches(c, raster, 255, &white);
        int bad_black = page_mismatches(c, raster, 0, &black);
        check(bad_white == 0 && bad_black == 0, "show at 16.5 s: page 0 held, " + std::to_string(white - bad_white) +
                                                    "/" + std::to_string(white) + " white and " +
                                                    std::to_string(black - bad_black) + "/" + std::to_string(black) +
                                                    " black pixels at their targets");
    }
    Canvas cb, ca;
    std::string fb = frame_near(dir, before), fa = frame_near(dir, after);
    if (!read_png(fb, &cb) || !read_png(fa, &ca)) {
        check(false, "scroller frames read: " + fb + ", " + fa);
        return;
    }
    int nb = bright_outside(cb), na = bright_outside(ca);
    char line[160];
    std::snprintf(line, sizeof line, "scroller flash after E82 at %.3f s: %d bright pixels at %.2f s, %d at %.2f s",
                  flash, nb, before, na, after);
    check(na > 200 && na > 4 * nb, line);
}

// Escape at 3 s at 10 frames a second: the capture ends with the show, exit code 0.
// The fade starts with the next frame (3.1 s) and its last frame, at fade 0.8 s
// (3.9 s), is the first fully black one.
void exit_checks(const std::string& capture, const std::string& dir) {
    std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "' && '" + capture + "' '" + dir +
                      "' --fps 10 --size 640x512 --escape-at 3 > '" + dir + "/capture.log' 2>&1";
    int rc = std::system(cmd.c_str());
    check(rc == 0, "kdx_capture --escape-at 3 ends with the show's exit code 0 (" + std::to_string(rc) + ")");
    std::vector<std::pair<double, std::string>> frames;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const char* p = std::strstr(e->d_name, "_t");
            if (std::strncmp(e->d_name, "frame_", 6) == 0 && p)
                frames.push_back({std::atof(p + 2), dir + "/" + e->d_name});
        }
        closedir(d);
    }
    std::sort(frames.begin(), frames.end());
    Canvas last, before;
    bool read = frames.size() >= 2 && read_png(frames.back().second, &last) &&
                read_png(frames[frames.size() - 2].second, &before);
    auto black = [](const Canvas& c) {
        for (uint8_t v : c.rgb)
            if (v) return false;
        return true;
    };
    char line[160];
    std::snprintf(line, sizeof line, "exit at 3 s, 10 fps: %zu frames, the last at %.2f s black, the one before not",
                  frames.size(), frames.empty() ? -1.0 : frames.back().first);
    check(read && frames.size() == 40 && std::fabs(frames.back().first - 3.9) < 1e-3 && black(last) && !black(before),
          line);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fx2_pictures_check KDX_CAPTURE WORK_DIR\n");
        return 2;
    }
    direct_checks();
    show_checks(argv[1], argv[2]);
    exit_checks(argv[1], std::string(argv[2]) + "/exit");
    std::printf("%s\n", failures ? "fx2 pictures: FAILED" : "fx2 pictures: all checks hold");
    return failures ? 1 : 0;
}
