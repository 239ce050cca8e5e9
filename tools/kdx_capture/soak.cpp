// The soak of kdx_capture: memory flat after the warm-up, the show's periods on time.
// See soak.h.
#include "tools/kdx_capture/soak.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "assets/assets.h"
#include "fx/backdrop.h"
#include "fx/particles.h"
#include "show/timeline.h"

namespace {

// What the soak watches, frame by frame (times are frame counts times the step).
struct Soak {
    uint32_t first_allocations = 0, last_allocations = 0;
    long first_rss_kb = 0, warm_rss_kb = 0, max_rss_kb = 0, min_rss_kb = 0;
    long warm_heap_kb = 0, max_heap_kb = 0;
    double warm_time = 420;
    std::vector<long> rss_series;   // every 120 s of frames: resident KB
    std::vector<long> heap_series;  // and the C heap in use (the GL driver's too), KB
    int series_every = 7200;
    int last_page = -1, page_changes = 0;
    double first_page_change = -1, last_page_change = -1;
    double last_scroll_x = 320;
    int scroll_wraps = 0;
    double first_wrap = -1, last_wrap = -1;
    int last_slot = -1, slot_changes = 0;
    double first_slot_change = -1, last_slot_change = -1;
};
Soak soak;  // the one record of the soak

long resident_kb() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * 4;
}

// Mean period between the first and the last of count events, in seconds.
double soak_period(double first, double last, int count) { return count > 1 ? (last - first) / (count - 1) : 0; }

}  // namespace

void soak_begin(int frames_per_second) {
    soak.series_every = frames_per_second * 120;
    std::fprintf(stderr, "kdx_capture: soak: heap and resident memory are judged after a warm-up of %.0f s\n",
                 soak.warm_time);
}

void soak_note(int32_t frame, double frame_time) {
    if (frame == 0) {
        soak.first_allocations = mem_alloc_count();
        soak.first_rss_kb = soak.max_rss_kb = resident_kb();
    }
    soak.last_allocations = mem_alloc_count();
    // The GL driver builds its caches and the C heap settles as each effect and state
    // first draws; after the warm-up (a fixed 420 s of show time: the driver's heap settles
    // near 360 s) nothing may grow.
    if (frame % 600 == 0) {
        const struct mallinfo2 info = mallinfo2();
        const long heap = long((info.uordblks + info.hblkhd) / 1024), rss = resident_kb();
        if (soak.warm_rss_kb == 0 && frame_time >= soak.warm_time) {
            soak.warm_rss_kb = soak.max_rss_kb = soak.min_rss_kb = rss;
            soak.warm_heap_kb = soak.max_heap_kb = heap;
        } else if (soak.warm_rss_kb != 0) {
            soak.max_rss_kb = std::max(soak.max_rss_kb, rss);
            soak.min_rss_kb = std::min(soak.min_rss_kb, rss);
            soak.max_heap_kb = std::max(soak.max_heap_kb, heap);
        }
        if (frame % soak.series_every == 0) {
            soak.rss_series.push_back(rss);
            soak.heap_series.push_back(heap);
        }
    }
    auto mark = [&](double* first, double* last, int* count) {
        if (*first < 0) *first = frame_time;
        *last = frame_time;
        ++*count;
    };
    if (particles_current_page() != soak.last_page) {
        if (soak.last_page >= 0) mark(&soak.first_page_change, &soak.last_page_change, &soak.page_changes);
        soak.last_page = particles_current_page();
    }
    if (timeline_state()->scroll_x > soak.last_scroll_x) mark(&soak.first_wrap, &soak.last_wrap, &soak.scroll_wraps);
    soak.last_scroll_x = timeline_state()->scroll_x;
    if (backdrop_slot() != soak.last_slot) {
        if (soak.last_slot >= 0) mark(&soak.first_slot_change, &soak.last_slot_change, &soak.slot_changes);
        soak.last_slot = backdrop_slot();
    }
}

bool soak_report(double step) {
    bool ok = true;
    char line[160];
    auto check = [&](const char* what, bool good) {
        std::fprintf(stderr, "kdx_capture: soak %-16s %s %s\n", what, good ? "ok " : "OFF", line);
        ok = ok && good;
    };
    const double pages = soak_period(soak.first_page_change, soak.last_page_change, soak.page_changes);
    const double scroll = soak_period(soak.first_wrap, soak.last_wrap, soak.scroll_wraps);
    const double slots = soak_period(soak.first_slot_change, soak.last_slot_change, soak.slot_changes);
    const uint32_t later = soak.last_allocations - soak.first_allocations;
    std::snprintf(line, sizeof line, "%u at the first frame, %u after it", soak.first_allocations, later);
    check("allocations", later == 0);
    if (soak.warm_rss_kb == 0) {
        std::fprintf(stderr,
                     "kdx_capture: soak heap, resident  not judged: the soak ended before its warm-up of %.0f s\n",
                     soak.warm_time);
    } else {
        std::snprintf(line, sizeof line, "heap in use %ld KB after the warm-up of %.0f s, at most %ld KB later",
                      soak.warm_heap_kb, soak.warm_time, soak.max_heap_kb);
        check("heap", soak.max_heap_kb - soak.warm_heap_kb < 64);
        std::snprintf(line, sizeof line, "%ld KB after the first frame, %ld KB at %.0f s, %ld to %ld KB later",
                      soak.first_rss_kb, soak.warm_rss_kb, soak.warm_time, soak.min_rss_kb, soak.max_rss_kb);
        check("resident memory", soak.max_rss_kb - soak.warm_rss_kb < 2048);
    }
    std::fprintf(stderr, "kdx_capture: soak every 120 s, resident KB:");
    for (long kb : soak.rss_series) std::fprintf(stderr, " %ld", kb);
    std::fprintf(stderr, "\nkdx_capture: soak every 120 s, heap in use KB:");
    for (long kb : soak.heap_series) std::fprintf(stderr, " %ld", kb);
    std::fprintf(stderr, "\n");
    // each state change of a page drops up to one frame: a page takes 17.08 s plus 0 to 3 frames
    std::snprintf(line, sizeof line, "%.4f s per page over %d pages (17.08 s + up to 3 frames)", pages,
                  soak.page_changes);
    check("page cycle", soak.page_changes > 4 && pages >= 17.08 - 1e-3 && pages <= 17.08 + 3 * step + 1e-3);
    std::snprintf(line, sizeof line, "%.4f s per pass over %d passes (71.04 s)", scroll, soak.scroll_wraps);
    check("scroller", soak.scroll_wraps > 2 && std::fabs(scroll - 71.04) <= 2 * step);
    // the backdrop works out its colour slot in float from the (exact) effect clock
    std::snprintf(line, sizeof line, "%.4f s per colour over %d colours (7 s of the effect clock, %.3f s at the end)",
                  slots, soak.slot_changes, double(timeline_state()->effect_time));
    check("backdrop", soak.slot_changes > 6 && std::fabs(slots - 7.0) <= 0.01 * 7.0);
    return ok;
}
