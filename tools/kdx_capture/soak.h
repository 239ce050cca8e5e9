// kdx_capture --soak: what the soak watches after each presented frame, and its verdict.
// Memory is read from the process (allocations, the C heap, resident pages); the
// periods from what the show exports for watchers: the page the text cycle shows
// (particles_current_page), the backdrop's colour slot (backdrop_slot) and the
// scroller's position and the effect clock (timeline_state). Main thread, inside the
// capture's frame hook.
#pragma once
#include <cstdint>

// Before the show starts: the memory series every 120 s of frames; says the warm-up.
void soak_begin(int frames_per_second);
// After each presented frame: frame counts from 0, frame_time is frame x the step.
void soak_note(int32_t frame, double frame_time);
// At the end: one line per check on stderr; false when one is off.
bool soak_report(double step);
