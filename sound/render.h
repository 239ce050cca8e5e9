// The render loop: the song as sound. Runs the player's ticks as the tick clock falls
// due and has the mixer paint the voices between them, 44100 interleaved 16-bit stereo
// frames per second. It needs no platform: tools render with it directly, and the
// device stream (sound/stream.h) feeds it to the sound card.
//
// Called on the audio device's thread (through the stream), or on the main thread by
// tools and before streaming starts; never on two threads at once.
#pragma once
#include <cstdint>

// Writes exactly frames frames (left then right); 0 or less does nothing.
void audio_render(int16_t* out, int32_t frames);
// Runs the ticks that audio_render would run over frames frames, without mixing: the
// song's course (sequencer, tempo, sync queue) moves on exactly as it would, the voices
// do not. modrender finds the song's length with it before rendering; same thread rule
// as audio_render.
void audio_skip(int32_t frames);
