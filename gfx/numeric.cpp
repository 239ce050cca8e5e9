// The shared random generator and the numeric helpers. Main thread only.
// Every float-to-integer conversion truncates toward zero (a C++ cast does).
#include <cmath>

#include "gfx/gfx_internal.h"
#include "gfx/numeric.h"

static constexpr uint32_t rand_first_seed = 0x13579BDF;
NumericState numeric = {rand_first_seed};

void rand_reseed(uint32_t run) { numeric.rand_seed = rand_first_seed ^ (run * 0x9E3779B9u); }

uint32_t rand_next() {
    numeric.rand_seed = numeric.rand_seed * 1664525u + 1013904223u;
    return numeric.rand_seed;
}

float rand_range(float a, float b) {
    uint32_t s = rand_next();
    // the state is rounded to single precision first, so u can reach 1
    float u = float(s) * 2.3283064365386963e-10f;
    // one rounding to single precision, of the whole expression
    return float(double(a) + (double(b) - double(a)) * double(u));
}

float clamp01(float x) {
    if (x < 0.0f) return 0.0f;
    if (x > 1.0f) return 1.0f;
    return x;
}

float ease_out_cubic(float x) {
    float t = 1.0f - clamp01(x);
    return 1.0f - t * t * t;
}

float ease_in_out_sine(float x) {
    float angle = clamp01(x) * 3.1415927f;
    return float(0.5 - 0.5 * std::cos(double(angle)));
}

float math_floor(float x) {
    int32_t i = int32_t(x);
    float f = float(i);
    return f > x ? f - 1.0f : f;
}

float math_max(float a, float b) { return b < a ? a : b; }

float math_mod(float a, float b) {
    if (b == 0.0f) return 0.0f;
    float q = a / b;
    return a - b * math_floor(q);
}

double math_split(double x, double* integer_part) {
    double i = double(int32_t(x));
    if (integer_part) *integer_part = i;
    return x - i;
}

double math_sin(float radians) { return std::sin(double(radians)); }
double math_cos(float radians) { return std::cos(double(radians)); }
