// The device stream: feeds audio_render to the default sound device, 44100 Hz,
// 2 channels, 16-bit, four buffers of 1024 frames refilled on the device's thread as
// each one plays. Only the shell (and tools that play through a device) call this.
#pragma once
#include <cstdint>

bool audio_open();   // main thread, right after player_restart at the music start
void audio_close();  // main thread; harmless when never opened; no render runs after it
// Main thread: stream frames the device has played since audio_open (0 while closed),
// the clock against which the timeline takes the sync values.
int64_t audio_frames_played();
// Main thread: fades the sound to silence after the mixer (the player plays on untouched),
// a straight line from the first frame not yet mixed to silence once the device has
// played `seconds` more than it has now (what it already holds plays as it was mixed);
// silence from then on. Only the first call while open counts; nothing while closed.
void audio_fade_out(float seconds);
