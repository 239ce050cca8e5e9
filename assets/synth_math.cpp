// The synthesiser's elementary functions: argument reduction and Taylor polynomials in
// IEEE double arithmetic only, so that the samples come out the same on every platform
// (no x87, no C library, no fused multiply-adds: built with -ffp-contract=off). Each is
// within about an ulp of the exact value over the ranges the recipes use; arguments
// outside them give a deterministic value. Called by synth.cpp.

#include "assets/synth_internal.h"

namespace {

constexpr double two_over_pi = 0.6366197723675814;
// pi / 2 as three parts; the first two hold 30 bits each, so k times them is exact for
// |k| below 2^23 (arguments up to about 1.3e7, far above any recipe's)
constexpr double pio2_1 = 1.570796325802803;
constexpr double pio2_2 = 9.920935791635221e-10;
constexpr double pio2_3 = 5.170182981794105e-19;
// ln 2 as two parts; the first holds 32 bits, so k times it is exact for every k exp meets
constexpr double ln2_hi = 0.6931471803691238;
constexpr double ln2_lo = 1.9082149292705877e-10;
constexpr double inv_ln2 = 1.4426950408889634;

// 1 / n!, correctly rounded
constexpr double f2 = 0.5, f3 = 0.16666666666666666, f4 = 0.041666666666666664, f5 = 0.008333333333333333,
                 f6 = 0.001388888888888889, f7 = 0.0001984126984126984, f8 = 2.48015873015873e-05,
                 f9 = 2.7557319223985893e-06, f10 = 2.755731922398589e-07, f11 = 2.505210838544172e-08,
                 f12 = 2.08767569878681e-09, f13 = 1.6059043836821613e-10, f14 = 1.1470745597729725e-11,
                 f15 = 7.647163731819816e-13, f16 = 4.779477332387385e-14, f17 = 2.8114572543455206e-15,
                 f18 = 1.5619206968586225e-16;

// sin r and cos r for |r| up to a little over pi / 4; the series' first left-out term is
// below 1e-19 there.
double sin_kernel(double r) {
    const double s = r * r;
    double p = f17;
    p = p * s - f15;
    p = p * s + f13;
    p = p * s - f11;
    p = p * s + f9;
    p = p * s - f7;
    p = p * s + f5;
    p = p * s - f3;
    return r + (r * s) * p;
}

double cos_kernel(double r) {
    const double s = r * r;
    double q = -f18;
    q = q * s + f16;
    q = q * s - f14;
    q = q * s + f12;
    q = q * s - f10;
    q = q * s + f8;
    q = q * s - f6;
    q = q * s + f4;
    // 1 - s/2 with the rounding error of that subtraction carried into the small part
    const double half = 0.5 * s;
    const double w = 1.0 - half;
    return w + (((1.0 - w) - half) + (s * s) * q);
}

// x = k pi/2 + r, |r| <= about pi/4; the quadrant is k mod 4.
double reduce(double x, int* quadrant) {
    const double k = synth_floor(x * two_over_pi + 0.5);
    *quadrant = int(int64_t(k) & 3);
    return ((x - k * pio2_1) - k * pio2_2) - k * pio2_3;
}

// 2^n for n from -1022 to 1023, from its bits
double power_of_two(int n) { return __builtin_bit_cast(double, uint64_t(n + 1023) << 52); }

// e^a - 1 for |a| below 0.55 (the series' first left-out term is below 1e-21 of it)
double expm1_small(double a) {
    double p = f18;
    p = p * a + f17;
    p = p * a + f16;
    p = p * a + f15;
    p = p * a + f14;
    p = p * a + f13;
    p = p * a + f12;
    p = p * a + f11;
    p = p * a + f10;
    p = p * a + f9;
    p = p * a + f8;
    p = p * a + f7;
    p = p * a + f6;
    p = p * a + f5;
    p = p * a + f4;
    p = p * a + f3;
    p = p * a + f2;
    return a + (a * a) * p;
}

// Arguments beyond this give 0 (NaN for NaN and infinities): the quadrant would not fit
// the integer that holds it.
constexpr double trig_limit = 1e18;

}  // namespace

int32_t synth_round(double x) {
    const double a = synth_fabs(x);
    if (!(a < 9223372036854775808.0)) return 0;
    int64_t n = int64_t(a);
    if (a - double(n) >= 0.5) ++n;
    if (x < 0) n = -n;
    return int32_t(uint32_t(uint64_t(n)));
}

double synth_sin(double x) {
    if (!(synth_fabs(x) < trig_limit)) return 0.0 * x;
    if (synth_fabs(x) < 1.5e-8) return x;  // x^3 / 6 is below half an ulp of x
    int quadrant = 0;
    const double r = reduce(x, &quadrant);
    switch (quadrant) {
    case 0: return sin_kernel(r);
    case 1: return cos_kernel(r);
    case 2: return -sin_kernel(r);
    default: return -cos_kernel(r);
    }
}

void synth_sincos(double x, double* sin_x, double* cos_x) {
    if (!(synth_fabs(x) < trig_limit)) {
        *sin_x = *cos_x = 0.0 * x;
        return;
    }
    if (synth_fabs(x) < 1.5e-8) {
        *sin_x = x;
        *cos_x = cos_kernel(x);
        return;
    }
    int quadrant = 0;
    const double r = reduce(x, &quadrant);
    const double s = sin_kernel(r), c = cos_kernel(r);
    switch (quadrant) {
    case 0: *sin_x = s, *cos_x = c; break;
    case 1: *sin_x = c, *cos_x = -s; break;
    case 2: *sin_x = -s, *cos_x = -c; break;
    default: *sin_x = -c, *cos_x = s; break;
    }
}

double synth_cos(double x) {
    if (!(synth_fabs(x) < trig_limit)) return 0.0 * x;
    int quadrant = 0;
    const double r = reduce(x, &quadrant);
    switch (quadrant) {
    case 0: return cos_kernel(r);
    case 1: return -sin_kernel(r);
    case 2: return -cos_kernel(r);
    default: return sin_kernel(r);
    }
}

double synth_exp(double x) {
    if (x != x) return x;
    if (x > 709.782712893384) return __builtin_huge_val();  // above ln of the largest double
    if (x < -745.1332191019412) return 0.0;                 // below ln of half the smallest subnormal
    const double k = synth_floor(x * inv_ln2 + 0.5);
    const double r = (x - k * ln2_hi) - k * ln2_lo;
    // e^r = 1 + r + r^2 (1/2! + r (1/3! + ...)) for |r| <= ln 2 / 2, where the first
    // left-out term, r^14 / 14!, is below 1e-17; in Estrin's order, whose short chains of
    // dependent operations take a third of the time of Horner's
    const double r2 = r * r, r4 = r2 * r2;
    const double p01 = (f2 + f3 * r) + (f4 + f5 * r) * r2, p23 = (f6 + f7 * r) + (f8 + f9 * r) * r2;
    const double p45 = (f10 + f11 * r) + (f12 + f13 * r) * r2;
    const double p = (p01 + p23 * r4) + p45 * (r4 * r4);
    const double e = 1.0 + (r + r2 * p);
    const int n = int(k);
    if (n > 1023) return e * power_of_two(1023) * power_of_two(n - 1023);
    if (n < -1022) return e * power_of_two(n + 600) * power_of_two(-600);
    return e * power_of_two(n);
}

double synth_tanh(double x) {
    if (x != x) return x;
    const double a = synth_fabs(x);
    double t = 1.0;  // from 22 on, 1 - 2 / (e^2a + 1) rounds to 1
    if (a < 0.55) {
        const double m = expm1_small(a);
        const double u = m * (m + 2.0);  // e^2a - 1
        t = u / (u + 2.0);
    } else if (a < 22.0) {
        t = 1.0 - 2.0 / (synth_exp(2.0 * a) + 1.0);
    }
    return x < 0 ? -t : t;
}
