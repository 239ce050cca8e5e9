// The module checks behind songc --check, kdx_remix and the maker page (see song_check.h).
#include "song_check.h"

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
    const uint32_t size32 = size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
    if (module == nullptr || size > UINT32_MAX || !song_scan(module, size32, 1, 20.0 * 60.0, &scan, &error)) {
        out->refusal = error.empty() ? "not a module the player takes: more than 4 GiB" : error;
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
    return true;
}
