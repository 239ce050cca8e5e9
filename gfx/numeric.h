// The shared random generator and the numeric helpers the effects and the
// timeline compute with. Every float-to-integer conversion truncates toward zero.
// Main thread only: the generator has no lock and the audio thread never uses it.
#pragma once
#include <cstdint>

// The generator at the start of a run of the show: run 0 (every native start) is the
// show's own sequence, each later run in the process (the web page's restarts) another.
void rand_reseed(uint32_t run);
uint32_t rand_next();
float rand_range(float a, float b);
float clamp01(float x);
float ease_out_cubic(float x);
float ease_in_out_sine(float x);
float math_floor(float x);
float math_max(float a, float b);
float math_mod(float a, float b);
double math_split(double x, double* integer_part);
double math_sin(float radians);
double math_cos(float radians);
