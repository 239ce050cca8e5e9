// The synthesiser's own elementary functions against the C library over the ranges the
// recipes use (the song's bytes depend on them: an error of a few ulps never moves an
// 8-bit sample, a wrong quadrant or a lost sign does), and the recipe form's round trip
// and refusals.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "assets/synth.h"
#include "assets/synth_internal.h"

namespace {

// Distance from a to the reference b, counted in steps between b's magnitude and the next double
// above it. Near 1 a step is 2^-52, so 1 + 2^-51 is 2 ulps from 1. Equal values return early,
// which also covers zeros of either sign.
double ulps_apart(double a, double b) {
    if (a == b) return 0;
    return std::fabs(a - b) / (std::nextafter(std::fabs(b), INFINITY) - std::fabs(b));
}

TEST(SynthMath, WithinUlpsOfTheLibraryOverTheRecipesRanges) {
    // The lambdas pick the double overload of each library function and convert to plain function
    // pointers because they capture nothing. The last number is the largest error allowed, in
    // ulps.
    const struct {
        const char* what;
        double (*mine)(double);
        double (*library)(double);
        double lo, hi, ulps;
    } cases[] = {
        {"sin of a phase", synth_sin, [](double x) { return std::sin(x); }, -7, 7, 2},
        {"sin of a square's weight", synth_sin, [](double x) { return std::sin(x); }, 0, 202, 2},
        {"sin far out", synth_sin, [](double x) { return std::sin(x); }, -7e6, 7e6, 3},
        {"cos of a phase", synth_cos, [](double x) { return std::cos(x); }, -7, 7, 2},
        {"cos far out", synth_cos, [](double x) { return std::cos(x); }, -7e6, 7e6, 3},
        {"exp of an envelope", synth_exp, [](double x) { return std::exp(x); }, -60, 1, 2},
        {"exp at the ends", synth_exp, [](double x) { return std::exp(x); }, -708, 709, 2},
        {"tanh of a drive", synth_tanh, [](double x) { return std::tanh(x); }, -4, 4, 5},
        {"tanh near 0", synth_tanh, [](double x) { return std::tanh(x); }, -0.6, 0.6, 5},
    };
    // The fixed seed gives the same draws on every run with the same library, so a failure can be
    // repeated. The cases share the generator, so adding or moving one changes the draws of those
    // after it.
    std::mt19937_64 random(7);
    for (const auto& c : cases) {
        std::uniform_real_distribution<double> pick(c.lo, c.hi);
        double worst = 0;
        for (int i = 0; i < 200000; ++i) {
            const double x = pick(random);
            worst = std::max(worst, ulps_apart(c.mine(x), c.library(x)));
        }
        EXPECT_LE(worst, c.ulps) << c.what;
    }
    // the harmonics take both from one reduction: the same bits as each alone
    std::uniform_real_distribution<double> angle(-20, 20);
    // The first four rounds use these: both zeros, a tiny angle and a huge one, which the random
    // range would not give.
    const double special[] = {0.0, -0.0, 1e-9, 1e300};
    for (int i = 0; i < 100000; ++i) {
        const double x = i < 4 ? special[i] : angle(random);
        double s = 0, c = 0;
        synth_sincos(x, &s, &c);
        // Comparing bits also tells -0.0 from 0.0, which a comparison of doubles treats as equal.
        ASSERT_EQ(std::bit_cast<uint64_t>(s), std::bit_cast<uint64_t>(synth_sin(x))) << x;
        ASSERT_EQ(std::bit_cast<uint64_t>(c), std::bit_cast<uint64_t>(synth_cos(x))) << x;
    }
}

TEST(SynthMath, EdgesAndSpecialValues) {
    const double inf = INFINITY, nan = NAN;
    EXPECT_EQ(synth_sin(0.0), 0.0);
    EXPECT_TRUE(std::signbit(synth_sin(-0.0)));
    EXPECT_EQ(synth_cos(0.0), 1.0);
    EXPECT_TRUE(std::isnan(synth_sin(inf)) && std::isnan(synth_cos(nan)));
    EXPECT_EQ(synth_exp(0.0), 1.0);
    // e^-746 is under half the smallest subnormal and rounds to 0, while e^710 is above the
    // largest double.
    EXPECT_EQ(synth_exp(-746.0), 0.0);
    EXPECT_EQ(synth_exp(-inf), 0.0);
    EXPECT_EQ(synth_exp(710.0), inf);
    EXPECT_EQ(synth_exp(-740.0), std::exp(-740.0));  // a subnormal
    EXPECT_TRUE(std::isnan(synth_exp(nan)));
    // 1 - tanh(30) is about 2e-26, far below the spacing of doubles near 1. For 1e-300 the
    // difference between tanh(x) and x is just as invisible.
    EXPECT_EQ(synth_tanh(30.0), 1.0);
    EXPECT_EQ(synth_tanh(-inf), -1.0);
    EXPECT_EQ(synth_tanh(1e-300), 1e-300);
    EXPECT_TRUE(std::isnan(synth_tanh(nan)));
    // -0.5 and -1 catch a truncation towards zero or a step too far down. 1e300 is whole but fits
    // no integer type, and the last input lies half a unit inside 2^52, beyond which doubles have
    // no fraction.
    const double floors[][2] = {{-0.5, -1}, {0.5, 0},       {-1, -1},
                                {3, 3},     {1e300, 1e300}, {-4503599627370495.5, -4503599627370496}};
    for (const auto& f : floors) EXPECT_EQ(synth_floor(f[0]), f[1]) << f[0];
    EXPECT_TRUE(std::signbit(synth_floor(-0.0)));
    // the C library's (int)lround on x86-64, which the song's bytes were first made with
    const double rounds[] = {2.5, -2.5, 0.49999999999999994, -0.5, 126.5, -128.4, 1e10, nan, inf, -inf, 1e19};
    // Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3. The value just under 0.5 must
    // give 0, though adding 0.5 to it rounds to 1. With a 64-bit long, 1e10 keeps its low 32 bits,
    // 1410065408.
    for (double x : rounds) EXPECT_EQ(synth_round(x), (int)std::lround(x)) << x;
}

// A recipe of every wave and step: its encoding is what the recipe form carries, and
// the recipe form gives back the module with the rendered bytes.
TEST(SynthRecipes, TheFormGivesBackTheModule) {
    std::vector<SynthLayer> layers(6);
    // The index runs over every wave, so a wave added beyond six needs more layers here and a
    // larger count in the recipe.
    for (int w = 0; w < synth_wave_count; ++w) {
        layers[w].wave = uint8_t(w);
        layers[w].freq = 110.0 * (w + 1);
        layers[w].decay = 0.05;
        layers[w].seed = (w + 1) * 7919u;
    }
    layers[2].pw = 0.3;
    layers[4].seed = 5;  // not the default: carried
    layers[5].harmonics = 9;
    const SynthStep steps[] = {{synth_step_drive, 1.5},
                               {synth_step_lowpass, 3000},
                               {synth_step_highpass, 80},
                               {synth_step_fadein, 0.001},
                               {synth_step_fadeout, 0.01}};
    // The recipe is given plain pointers with counts: 6 and 5 must match the two arrays, and both
    // have to stay in place while it is in use.
    const SynthRecipe recipe = {8287.0, 0.9, 600, false, 0, 6, layers.data(), 5, steps};
    std::vector<int8_t> rendered(600);
    ASSERT_TRUE(synth_render(recipe, rendered.data()));
    EXPECT_EQ(rendered[0], 0);
    EXPECT_EQ(rendered[1], 0);
    int peak = 0;
    // Widened to int first, since the magnitude of -128 does not fit in an int8_t.
    for (int8_t b : rendered) peak = std::max(peak, std::abs(int(b)));
    EXPECT_EQ(peak, 114);  // 0.9 of 127

    // a module of one pattern: sample 1 raw (4 bytes), sample 3 the recipe
    std::vector<uint8_t> module(1084 + 1024, 0), form;
    // One entry in the order list, which names pattern 0.
    module[950] = 1;
    module[1080] = 'M', module[1081] = '.', module[1082] = 'K', module[1083] = '.';
    // Sample headers are 30 bytes each from byte 20, with the length at byte 22 as a big-endian
    // count of 16-bit words: 2 words are the 4 raw bytes. The third header starts at 20 + 60, and
    // its 300 words are stored as 1 and 44.
    module[20 + 23] = 2;
    module[20 + 60 + 22] = 600 / 2 >> 8, module[20 + 60 + 23] = 600 / 2 & 255;
    // The form opens with the same header and pattern as the module. After them comes one item for
    // each sample that has data, a kind byte and then its content; the empty samples add nothing.
    form = module;
    form.push_back(synth_item_raw);
    for (int8_t b : {1, -2, 3, -4}) {
        module.push_back(uint8_t(b));
        form.push_back(uint8_t(b));
    }
    form.push_back(synth_item_recipe);
    // Where the recipe starts, just after its kind byte; the length is altered here further down.
    const size_t at = form.size();
    // With a null target the encoder only returns the size. The space has to exist before the
    // second call writes, and growing the vector may move it, so the pointer is taken afterwards.
    form.resize(at + synth_recipe_encode(recipe, nullptr));
    synth_recipe_encode(recipe, form.data() + at);
    for (int8_t b : rendered) module.push_back(uint8_t(b));

    uint8_t* out = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(synth_song_decode(form.data(), uint32_t(form.size()), &out, &size)) << asset_failure_reason();
    EXPECT_EQ(std::vector<uint8_t>(out, out + size), module);
    mem_free(out);

    std::vector<uint8_t> cut(form.begin(), form.end() - 1), longer = form, unknown = form, other_length = form;
    longer.push_back(0);
    // The first item's kind byte, directly after the only pattern.
    unknown[1084 + 1024] = 7;
    // 600 is 0x258 with its low byte first, so replacing 0x58 by 0x5A makes it 0x25A.
    other_length[at] = 0x5A;  // the recipe says 602 bytes, its header 600
    // 65 layers on the longest sample: more synthesis than a song may ask for, refused unrendered
    const std::vector<SynthLayer> many(65);
    const SynthRecipe costly = {8287.0, 0.9, 65534, false, 0, 65, many.data(), 0, nullptr};
    std::vector<uint8_t> too_much(module.begin(), module.begin() + 1084 + 1024);
    // Sample 1 is emptied so that the recipe is the first item. Sample 3's header then says 0x7FFF
    // words, the recipe's 65,534 bytes, so that the lengths agree and only the amount of work,
    // 4,259,710 layer steps, is left to refuse.
    too_much[20 + 22] = 0, too_much[20 + 23] = 0;
    too_much[20 + 60 + 22] = 0x7F, too_much[20 + 60 + 23] = 0xFF;
    too_much.push_back(synth_item_recipe);
    too_much.resize(too_much.size() + synth_recipe_encode(costly, nullptr));
    synth_recipe_encode(costly, too_much.data() + 1084 + 1024 + 1);
    const struct {
        const char* what;
        std::vector<uint8_t> form;
        const char* reason;
    } refused[] = {
        {"cut off", cut, "cut off"},
        {"a byte after the last sample", longer, "bytes after the last sample"},
        {"an item that is neither bytes nor a recipe", unknown, "neither bytes nor a recipe"},
        {"a recipe at another length than its header", other_length, "does not match its sample header"},
        {"no header", std::vector<uint8_t>(form.begin(), form.begin() + 1000), "shorter than a module's header"},
        {"65 x 65,534 steps of synthesis", too_much, "more synthesis than a song may ask for"}};
    for (const auto& c : refused) {
        // Both outputs start with values that a refusal has to replace by null and 0.
        out = reinterpret_cast<uint8_t*>(1);
        size = 9;
        EXPECT_FALSE(synth_song_decode(c.form.data(), uint32_t(c.form.size()), &out, &size)) << c.what;
        EXPECT_NE(std::string(asset_failure_reason()).find(c.reason), std::string::npos)
            << c.what << ": " << asset_failure_reason();
        EXPECT_EQ(out, nullptr) << c.what;
        EXPECT_EQ(size, 0u) << c.what;
    }
}

}  // namespace
