// The checks of a tracker's module taken as the show's song, from bytes: the one verdict
// that the build (songc --check), kdx_remix and the maker page give, in the same words.
// No file I/O; the module plays through the real player's sequencer (song_scan), so call
// it while nothing else plays.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SongCheck {
    std::string refusal;                // why the player does not take it, one line; empty when it does
    std::vector<std::string> warnings;  // what would work badly in the show, one line each
    double seconds = 0;                 // one pass, as the player plays it
    size_t syncs = 0;                   // sync commands (E8x) met in that pass
};

struct SongSync;
// The warning for a sync command that sits on a looping sample.
std::string song_sync_warning(const SongSync& sync);

// Taken exactly when out->refusal is empty; the lines carry no file name (callers put
// theirs in front). False when the module is refused.
bool song_check(const uint8_t* module, size_t size, SongCheck* out);
