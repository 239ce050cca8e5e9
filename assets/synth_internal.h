// The synthesiser's own elementary functions (synth_math.cpp), seen by its tests.
// Built only from IEEE double additions, multiplications and divisions in a fixed
// order, so that they give the same bits on every platform; within about an ulp of the
// exact values (the tests hold them to bounds over the ranges the recipes use).
#pragma once
#include <cstdint>

double synth_sin(double x);
double synth_cos(double x);
void synth_sincos(double x, double* sin_x, double* cos_x);  // the two above, with one reduction
double synth_exp(double x);
double synth_tanh(double x);
// What (int)lround(x) gives with the C library on x86-64: halves away from zero, and 0
// for NaN, infinities and magnitudes of 2^63 or more (its INT64_MIN, cut to 32 bits).
int32_t synth_round(double x);
inline double synth_fabs(double x) { return __builtin_fabs(x); }
inline double synth_floor(double x) {
    if (!(synth_fabs(x) < 4503599627370496.0)) return x;  // 2^52 and above: whole already (or NaN, infinite)
    const double t = double(int64_t(x));                  // toward zero, exact
    if (t == x) return x;                                 // keeps the sign of a zero
    return t > x ? t - 1.0 : t;
}
// One IEEE instruction on every target (sqrtsd, f64.sqrt) with -fno-math-errno.
inline double synth_sqrt(double x) { return __builtin_sqrt(x); }
