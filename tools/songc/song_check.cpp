// The module checks behind songc --check, kdx_remix and the maker page (see song_check.h).
#include "song_check.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

#include "tools/common/song_scan.h"

std::string song_sync_warning(const SongSync& s) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "E8%X at position %u row %u channel %d sits on looping sample %d: its smoothing rewrites the loop as "
                  "it plays",
                  s.value, s.order_position, s.row, s.channel + 1, s.sample);
    return line;
}

bool song_check(const uint8_t* module, size_t size, SongCheck* out) {
    *out = SongCheck();
    SongScan scan;
    std::string error;
    const uint32_t size32 = static_cast<uint32_t>(size);
    if (size > UINT32_MAX) {
        out->refusal = "not a module the player takes: more than 4 GiB";
        return false;
    }
    if (!song_scan(module, size32, 1, 20.0 * 60.0, &scan, &error)) {
        out->refusal = error;
        return false;
    }
    out->seconds = scan.seconds;
    out->syncs = scan.syncs.size();
    bool pulse = false, flash = false;
    std::map<std::pair<int, int>, const SongSync*> on_loops;  // first sync per (channel, sample)
    for (const SongSync& s : scan.syncs) {
        pulse = pulse || s.value == 1;
        flash = flash || s.value == 2;
        if (s.sample_loops) on_loops.emplace(std::make_pair(s.channel, s.sample), &s);
    }
    if (!pulse) out->warnings.push_back("no E81 plays: the logo never pulses");
    if (!flash) out->warnings.push_back("no E82 plays: the scroller never flashes");
    for (const auto& [key, s] : on_loops) out->warnings.push_back(song_sync_warning(*s));
    // the first note per channel that this player holds at volume 0
    int held[4] = {};
    for (const SongResume& r : scan.resumes) ++held[r.channel];
    for (int c = 0; c < 4; ++c) {
        if (held[c] == 0) continue;
        const SongResume& r = *std::find_if(scan.resumes.begin(), scan.resumes.end(),
                                            [c](const SongResume& x) { return x.channel == c; });
        char line[320];
        std::snprintf(line, sizeof line,
                      "position %u row %u channel %d raises a note silenced at position %u row %u: this player holds "
                      "a note at volume 0 where it stopped while trackers let it run on, so it comes back from "
                      "another place in its sample%s",
                      r.order_position, r.row, c + 1, r.silenced_position, r.silenced_row,
                      held[c] > 1 ? (" (" + std::to_string(held[c]) + " times on this channel)").c_str() : "");
        out->warnings.push_back(line);
    }
    return true;
}
