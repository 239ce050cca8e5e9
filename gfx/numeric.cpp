// placeholder: compiles and links until the real piece lands
#include "gfx/numeric.h"

uint32_t rand_seed = 0x13579BDF;
uint32_t rand_next() { return rand_seed; }
float rand_range(float a, float) { return a; }
float clamp01(float x) { return x; }
float ease_out_cubic(float x) { return x; }
float ease_in_out_sine(float x) { return x; }
float math_floor(float x) { return x; }
float math_max(float a, float) { return a; }
float math_mod(float a, float) { return a; }
double math_split(double x, double*) { return x; }
double math_sin(float) { return 0; }
double math_cos(float) { return 0; }
