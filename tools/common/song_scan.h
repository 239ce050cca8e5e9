// One pass of the real player's sequencer through a module, without mixing: how long
// the song plays and where each of its sync commands (E8x) sounds. songc asks it for
// the length of its song and for the samples its sync cells touch.
//
// Runs the ticks one by one on the caller's thread through the render loop's own tick
// clock (tick_clock_run, tick_clock_pass), so times are those of the rendered sound.
// Loads the module into the player's one song memory and unloads it again: call it
// while nothing else plays.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One E8x as the player met it.
struct SongSync {
    uint8_t value;            // x
    uint64_t frame;           // output frames (44100 per second) before its tick
    double seconds;           // frame in seconds
    uint16_t order_position;  // where its cell is
    uint8_t row;
    uint8_t channel;    // 0 to 3
    uint8_t sample;     // the channel's sample at that moment, 1 to 31; 0 for none
    bool sample_loops;  // that sample has a loop (E8x smooths the loop's bytes)
};

// A note that this player holds while trackers play it on: the mixer does not advance a
// voice at volume 0, so a note silenced (C00, a slide to 0) while its sample still sounds
// and raised again without a new note goes on from where it stopped.
struct SongResume {
    uint16_t silenced_position;  // where its volume went to 0
    uint8_t silenced_row;
    uint16_t order_position;  // where it sounds again
    uint8_t row;
    uint8_t channel;  // 0 to 3
};

struct SongScan {
    uint64_t frames;  // up to the first row read at an order position entered before
    double seconds;
    bool ended;  // false: still going after the limit
    std::vector<SongSync> syncs;
    std::vector<SongResume> resumes;
};

// Why player_load refuses the image, one line, for an image it has refused: the reason
// at the loader's first failure site the image reaches (assets/module_format.h).
std::string song_refusal(const uint8_t* image, uint32_t size);

// The song's end as the tools find it, one rule for modrender and song_scan: a round
// ends when the song moves to an order position it has entered before in the round
// (the start counts as entering position 0); the song ends with the loops-th round.
// The caller looks as often as it likes, on the thread that renders: modrender every
// 1024 frames (as a device taking buffers of that size), song_scan after every tick.
struct SongEnd {
    bool entered[128];
    uint32_t entries;  // player_position_entries() at the last look
    int rounds;
    int loops;
};
void song_end_begin(SongEnd* end, int loops);  // after player_restart
// Whether the song has ended since the last look: the sequencer has moved, and the
// position it stands at (the last one entered) was entered before in this round for
// the loops-th time.
bool song_end_look(SongEnd* end);

// passes: how many times the song may come back to an order position it has entered
// (1: the song's length; the end is the first row read there, so the last row before
// it plays in full); max_seconds bounds a song that never comes back. False with a reason when the player does not take
// the module.
bool song_scan(const uint8_t* image, uint32_t size, int passes, double max_seconds, SongScan* out, std::string* error);
