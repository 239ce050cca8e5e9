// The sample synthesiser: additive and noise layers with envelopes and one-pole filters,
// mixed, shaped by the recipe's steps and normalised to 8 bits. Every operation and its
// order is part of the song's bytes: songc and the show run this same code, and a change
// here changes the song (tests/song compare it with the module songc writes).
#include "assets/synth.h"
#include "assets/assets.h"
#include "assets/synth_internal.h"

namespace {

constexpr double two_pi = 6.283185307179586;
constexpr double pi = 3.141592653589793;
constexpr int max_harmonics = 64;

double min_of(double a, double b) { return b < a ? b : a; }
double max_of(double a, double b) { return a < b ? b : a; }
int32_t clamp_int(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (hi < v ? hi : v); }

// A count from a recipe's number: 0 to limit, whatever the number (huge, negative, NaN).
int32_t sample_count(double x, int32_t limit) {
    if (!(x > 0)) return 0;
    return x >= double(limit) ? limit : int32_t(x);
}

// 1 / k and the triangle's signed 1 / k^2: a multiplication is several times cheaper than
// a division in the inner loops.
struct HarmonicWeights {
    double inverse[max_harmonics + 1];
    double tri[max_harmonics + 1];
};

void harmonic_weights_fill(HarmonicWeights* w) {
    w->inverse[0] = w->tri[0] = 0;
    for (int k = 1; k <= max_harmonics; ++k) {
        w->inverse[k] = 1.0 / k;
        w->tri[k] = ((k / 2) % 2 ? -1.0 : 1.0) / (k * k);
    }
}

// The harmonics of one sample step: sin and cos of k x angle for k = 1 to n, by turning a
// unit vector rather than computing sin and cos for every k. This keeps a layer's cost a
// few multiplications per harmonic; the values agree with the direct sin and cos to
// about n x 1e-16, far below what survives the 8-bit rounding of the sample.
struct Harmonics {
    double sin_k[max_harmonics + 4];  // filled in fours, up to three past the last asked for
    double cos_k[max_harmonics + 4];
};

void harmonics_fill(Harmonics* h, double angle, int n) {
    // Four interleaved turns (k = j, j + 4, j + 8, ...) keep the processor's pipelines full.
    double s1 = 0, c1 = 0;
    synth_sincos(angle, &s1, &c1);
    const double s2 = 2 * s1 * c1, c2 = c1 * c1 - s1 * s1;
    const double s3 = s2 * c1 + c2 * s1, c3 = c2 * c1 - s2 * s1;
    const double s4 = 2 * s2 * c2, c4 = c2 * c2 - s2 * s2;
    double s[4] = {s1, s2, s3, s4}, c[4] = {c1, c2, c3, c4};
    for (int k = 1; k <= n; k += 4) {
        for (int j = 0; j < 4; ++j) {
            h->sin_k[k + j] = s[j];
            h->cos_k[k + j] = c[j];
            const double next_s = s[j] * c4 + c[j] * s4;
            c[j] = c[j] * c4 - s[j] * s4;
            s[j] = next_s;
        }
    }
}

// What stays the same for every step of a layer.
struct LayerConstants {
    double square_weight[max_harmonics + 1];  // sin(pi k pw) / k
    double square_scale;                      // the divisor that evens out the pulse widths
};

double additive(const SynthLayer& L, const LayerConstants& lc, const HarmonicWeights& w, double ph, int k_max,
                Harmonics* h) {
    double v = 0;
    switch (L.wave) {
    case synth_wave_sine: return synth_sin(two_pi * ph);
    case synth_wave_saw:
        harmonics_fill(h, two_pi * ph, k_max);
        for (int k = 1; k <= k_max; ++k) v += h->sin_k[k] * w.inverse[k];
        return v * (2.0 / pi);
    case synth_wave_square:
        // pulse of duty pw, centred so that its mean is removed
        harmonics_fill(h, two_pi * (ph - L.pw * 0.5), k_max);
        for (int k = 1; k <= k_max; ++k) v += lc.square_weight[k] * h->cos_k[k];
        return v * (4.0 / pi) * 0.5 / lc.square_scale;
    case synth_wave_tri:
        harmonics_fill(h, two_pi * ph, k_max);
        for (int k = 1; k <= k_max; k += 2) v += h->sin_k[k] * w.tri[k];
        return v * (8.0 / (pi * pi));
    default: return 0;
    }
}

// Harmonics that die away faster the higher they are: harmonic k decays with
// decay / (1 + bright (k - 1)), so its envelope is exp(-te / decay) * exp(-te bright / decay)^(k - 1).
double pluck(const SynthLayer& L, const HarmonicWeights& w, double ph, double te, int k_max, Harmonics* h) {
    harmonics_fill(h, two_pi * ph, k_max);
    double v = 0;
    if (L.decay > 0) {
        double env = synth_exp(-te / L.decay);
        const double step = synth_exp(-te * L.bright / L.decay);
        for (int k = 1; k <= k_max; ++k) {
            v += h->sin_k[k] * w.inverse[k] * env;
            env *= step;
        }
    } else {
        // decay 0 or below (nothing a recipe means): the ratio above needs decay > 0
        for (int k = 1; k <= k_max; ++k) {
            double dk = L.decay / (1.0 + L.bright * (k - 1));
            v += h->sin_k[k] / k * synth_exp(-te / dk);
        }
    }
    return v;
}

// One-pole filters; on a loop they run twice round the buffer so the state at the loop
// seam is the steady state and the loop stays click-free. loop_from < 0: no loop;
// otherwise the attack is filtered straight through and the loop [loop_from, n) once
// more in its steady state. in: n doubles of scratch.
void filter_lowpass(double* b, int32_t n, double hz, double rate, int32_t loop_from, double* in) {
    if (hz <= 0 || n == 0) return;
    const double a = 1.0 - synth_exp(-two_pi * hz / rate);
    for (int32_t i = 0; i < n; ++i) in[i] = b[i];
    double y = 0;
    for (int32_t i = 0; i < n; ++i) {
        y += a * (in[i] - y);
        b[i] = y;
    }
    if (loop_from < 0 || loop_from >= n) return;
    for (int p = 0; p < 2; ++p)
        for (int32_t i = loop_from; i < n; ++i) {
            y += a * (in[i] - y);
            if (p == 1) b[i] = y;
        }
}

// low and in: n doubles of scratch each.
void filter_highpass(double* b, int32_t n, double hz, double rate, int32_t loop_from, double* low, double* in) {
    if (hz <= 0 || n == 0) return;
    for (int32_t i = 0; i < n; ++i) low[i] = b[i];
    filter_lowpass(low, n, hz, rate, loop_from, in);
    for (int32_t i = 0; i < n; ++i) b[i] -= low[i];
}

struct Scratch {
    double* mix;
    double* layer;
    double* low;
    double* in;
};

void render_layer(const SynthLayer& L, const SynthRecipe& r, const HarmonicWeights& w, const Scratch& s) {
    const int32_t length = int32_t(r.length);
    const int32_t loop_start = r.loop ? int32_t(r.loop_start) : 0;
    double* b = s.layer;
    for (int32_t i = 0; i < length; ++i) b[i] = 0.0;
    LayerConstants lc;
    lc.square_scale = 1;
    if (L.wave == synth_wave_square) {
        lc.square_weight[0] = 0;
        for (int k = 1; k <= max_harmonics; ++k) lc.square_weight[k] = synth_sin(pi * k * L.pw) / k;
        lc.square_scale = max_of(0.05, synth_sqrt(L.pw * (1 - L.pw)) * 2 * 0.5 + 0.25);
    }
    Harmonics h;
    double ph = L.phase;
    uint32_t noise = L.seed * 2654435761u + 12345u;
    for (int32_t i = 0; i < length; ++i) {
        const double t = i / r.rate;
        if (t < L.start) continue;
        const double tt = t - L.start;
        // inside the loop the envelope stands still, so every pass is the same
        const double te = r.loop ? min_of(tt, max_of(0.0, loop_start / r.rate - L.start)) : tt;
        double f = L.freq;
        if (L.cycles > 0)
            f = L.cycles * r.rate / (length - loop_start);
        else if (L.freq_end >= 0 && L.sweep > 0)
            f = L.freq_end + (L.freq - L.freq_end) * synth_exp(-tt / L.sweep);
        int k_max = f > 0 ? sample_count(0.5 * r.rate / f, 1 << 20) : 1;
        if (L.harmonics > 0 && L.harmonics < k_max) k_max = L.harmonics;
        k_max = clamp_int(k_max, 1, max_harmonics);
        double v = 0;
        if (L.wave == synth_wave_noise) {
            noise = noise * 1664525u + 1013904223u;
            v = ((noise >> 8) & 0xFFFF) / 32768.0 - 1.0;
        } else if (L.wave == synth_wave_pluck) {
            v = pluck(L, w, ph, te, k_max, &h);
        } else {
            v = additive(L, lc, w, ph, k_max, &h);
        }
        double env = 1;
        if (L.attack > 0 && te < L.attack) env = te / L.attack;
        if (L.wave != synth_wave_pluck && L.decay > 0 && te > L.hold) env *= synth_exp(-(te - L.hold) / L.decay);
        b[i] = L.amp * env * v;
        ph += f / r.rate;
        ph -= synth_floor(ph);
    }
    const int32_t loop_from = r.loop ? loop_start : -1;
    filter_lowpass(b, length, L.lowpass, r.rate, loop_from, s.in);
    filter_highpass(b, length, L.highpass, r.rate, loop_from, s.low, s.in);
}

}  // namespace

bool synth_render(const SynthRecipe& r, int8_t* out) {
    const int32_t length = int32_t(r.length);
    const int32_t loop_from = r.loop ? int32_t(r.loop_start) : -1;
    double* block = static_cast<double*>(mem_alloc(sizeof(double) * 4 * r.length));
    if (block == nullptr) return false;
    const Scratch s = {block, block + length, block + 2 * length, block + 3 * length};
    HarmonicWeights w;
    harmonic_weights_fill(&w);
    double* mix = s.mix;
    for (int32_t i = 0; i < length; ++i) mix[i] = 0.0;
    for (uint32_t l = 0; l < r.layer_count; ++l) {
        render_layer(r.layers[l], r, w, s);
        for (int32_t i = 0; i < length; ++i) mix[i] += s.layer[i];
    }
    for (uint32_t p = 0; p < r.step_count; ++p) {
        const double v = r.steps[p].value;
        switch (r.steps[p].kind) {
        case synth_step_drive: {
            const double n = synth_tanh(v);
            for (int32_t i = 0; i < length; ++i) mix[i] = synth_tanh(mix[i] * v) / n;
            break;
        }
        case synth_step_lowpass: filter_lowpass(mix, length, v, r.rate, loop_from, s.in); break;
        case synth_step_highpass: filter_highpass(mix, length, v, r.rate, loop_from, s.low, s.in); break;
        case synth_step_fadeout: {
            const int32_t n = sample_count(v * r.rate, length);
            for (int32_t i = 0; i < n; ++i) mix[length - 1 - i] *= double(i) / n;
            break;
        }
        case synth_step_fadein: {
            const int32_t n = sample_count(v * r.rate, length);
            for (int32_t i = 0; i < n; ++i) mix[i] *= double(i) / n;
            break;
        }
        default: break;
        }
    }
    double peak = 0;
    for (int32_t i = 0; i < length; ++i) peak = max_of(peak, synth_fabs(mix[i]));
    const double scale = peak > 0 ? r.peak * 127.0 / peak : 0;
    for (int32_t i = 0; i < length; ++i) out[i] = int8_t(clamp_int(synth_round(mix[i] * scale), -128, 127));
    // A one-shot rests on its first word once it has played, and E8x rewrites that
    // word: two zero bytes keep both silent.
    if (!r.loop)
        for (int32_t i = 0; i < 2 && i < length; ++i) out[i] = 0;
    mem_free(block);
    return true;
}
