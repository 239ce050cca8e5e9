// The sample synthesiser: a song source's sample recipes made into the 8-bit sample bytes
// of the module, and the song in the form the show stores it (the module without its
// sample bytes, plus the recipes that make them).
//
// songc renders its samples here at build time and writes the recipe form; the show
// renders the same samples at start-up through asset_unpack. The bytes are the same on
// every platform: only additions, multiplications, divisions and square roots of IEEE
// doubles in a fixed order (no contraction into fused multiply-adds), and the sine,
// cosine, exponential and tanh of synth_math.cpp instead of a C library's.
#pragma once
#include <cstdint>

enum SynthWave : uint8_t {
    synth_wave_sine,
    synth_wave_saw,
    synth_wave_square,
    synth_wave_tri,
    synth_wave_noise,
    synth_wave_pluck,
    synth_wave_count
};

// The steps applied to the mix of the layers, in the recipe's order.
enum SynthStepKind : uint8_t {
    synth_step_drive,     // tanh(x value) / tanh(value)
    synth_step_lowpass,   // one pole at value Hz
    synth_step_highpass,  // the input less its one-pole lowpass at value Hz
    synth_step_fadeout,   // the last value seconds fall linearly to 0
    synth_step_fadein,    // the first value seconds rise linearly from 0
    synth_step_count
};

// One layer of a recipe; the values a layer line leaves out are these defaults.
struct SynthLayer {
    uint8_t wave = synth_wave_sine;
    uint8_t harmonics = 0;  // 0: as many as the rate allows, at most 64
    uint32_t seed = 1;      // the noise's; songc gives layer n (from 1) n x 7919
    double freq = 0;        // Hz
    double freq_end = -1;   // >= 0 with sweep > 0: freq glides to it
    double sweep = 0;       // the glide's time constant, seconds
    double cycles = 0;      // > 0: whole cycles in the loop (or the sample), instead of freq
    double amp = 1;
    double attack = 0, hold = 0, decay = 0;  // seconds
    double pw = 0.5;                         // the square's pulse width, 0.01 to 0.99
    double phase = 0;                        // cycles
    double start = 0;                        // seconds of silence before the layer
    double bright = 1;                       // pluck: how much faster higher harmonics die
    double lowpass = 0, highpass = 0;        // Hz, on the layer alone; 0: none
};

struct SynthStep {
    uint8_t kind;
    double value;
};

struct SynthRecipe {
    double rate;          // synthesis rate in Hz: the rate at which the recipe's note plays
    double peak;          // the mix is scaled so that its largest value is peak x 127
    uint32_t length;      // bytes, even, 2 to 65534
    bool loop;            // the bytes from loop_start to the end loop
    uint32_t loop_start;  // bytes; envelopes stand still from here on
    uint32_t layer_count;
    const SynthLayer* layers;
    uint32_t step_count;
    const SynthStep* steps;
};

// The most synthesis a song may ask for, summed over its samples: length times (layers
// plus steps). It keeps any song's synthesis near a second (the show's song uses about
// 160,000); 4 layers on 16 samples of the full 65,534 bytes still fit.
constexpr int64_t synth_max_steps = int64_t(1) << 22;

// Renders the recipe into out[0 .. length). A one-shot starts with two zero bytes: it
// rests on its first word once played, and E8x rewrites that word. False when the
// working memory (four doubles a byte) cannot be allocated. Main thread, at start-up,
// or in the tools.
bool synth_render(const SynthRecipe& recipe, int8_t* out);

// The recipe form of a song, written by songc and read at start-up:
//   the module image up to the end of its last pattern, its sample headers as the
//   whole module has them; then, for every sample whose header length is not 0, in
//   order, one byte synth_item_raw followed by its bytes as they are, or
//   synth_item_recipe followed by synth_recipe_encode's bytes.
enum : uint8_t { synth_item_raw = 0, synth_item_recipe = 1 };

// Writes the recipe's encoding to out (null: only counts) and returns its size.
uint32_t synth_recipe_encode(const SynthRecipe& recipe, uint8_t* out);

// The module a recipe-form song stands for, synthesised into a new block the caller
// frees with mem_free: exactly the bytes songc writes for the same source. False, with
// nothing allocated, on a block that is not a whole recipe form (cut off, bytes left
// over, a recipe at another length than its header's, above synth_max_steps in all).
bool synth_song_decode(const uint8_t* form, uint32_t form_size, uint8_t** module, uint32_t* module_size);
