// The mixer: resamples the four voices of the register file (nearest sample) and
// paints them into interleaved 16-bit stereo frames, voices 0 and 3 left, 1 and 2
// right. Called by the render loop (audio_render) on the audio thread, or on the
// thread that renders before streaming starts; never on two threads at once.
#pragma once
#include <cstdint>

constexpr int32_t mixer_chunk_frames = 4096;  // the most frames one mixer_render paints

// Advances every playing voice by frames frames (clamped to mixer_chunk_frames) and
// writes that many frames, left then right, to out; 0 or less does nothing.
void mixer_render(int16_t* out, int32_t frames);
