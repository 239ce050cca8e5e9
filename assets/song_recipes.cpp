// The recipe form of a song (see synth.h): songc writes it with synth_recipe_encode,
// asset_unpack turns it back into the module at start-up with synth_song_decode.
// Numbers are little-endian; doubles travel as their bits, so the recipe is exact.

#include "assets/asset_fail.h"
#include "assets/assets.h"
#include "assets/module_format.h"
#include "assets/synth.h"

namespace {

// A layer's doubles in the order of its encoding; bit i of the layer's mask says that
// field i differs from the default, bit 15 that the seed does.
double SynthLayer::*const layer_fields[] = {
    &SynthLayer::freq,   &SynthLayer::freq_end, &SynthLayer::sweep,   &SynthLayer::cycles,   &SynthLayer::amp,
    &SynthLayer::attack, &SynthLayer::hold,     &SynthLayer::decay,   &SynthLayer::pw,       &SynthLayer::phase,
    &SynthLayer::start,  &SynthLayer::bright,   &SynthLayer::lowpass, &SynthLayer::highpass,
};
// There are 14 fields, so mask bits 0 to 13 stand for doubles and bit 14 for nothing. The table's
// order is the stored order: moving a row changes what existing forms mean.
constexpr int layer_field_count = sizeof layer_fields / sizeof layer_fields[0];
constexpr uint16_t seed_bit = 0x8000;

// The seed songc gives layer index (from 0) of a recipe, left out of the encoding.
uint32_t default_seed(uint32_t index) { return (index + 1) * 7919u; }

// Running the encoder with a null out gives the size to allocate for a second run that writes.
struct Writer {
    uint8_t* out;  // null: count only
    uint32_t size;
};

// Writes the low n bytes of v, lowest first; size advances even when nothing is stored.
void put_bytes(Writer* w, uint64_t v, int n) {
    for (int i = 0; i < n; ++i)
        if (w->out) w->out[w->size + i] = uint8_t(v >> (8 * i));
    w->size += n;
}
void put_double(Writer* w, double v) { put_bytes(w, __builtin_bit_cast(uint64_t, v), 8); }

// A cursor with a sticky failure: once ok is false it stays false, so callers may read several
// fields and test it once.
struct Reader {
    const uint8_t* at;
    uint32_t left;
    bool ok;
};

// A short read yields 0 and drops the remaining bytes, so every later read fails too instead of
// picking up from the middle of a field.
uint64_t take_bytes(Reader* r, int n) {
    if (r->left < uint32_t(n)) {
        r->ok = false;
        r->left = 0;
        return 0;
    }
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint64_t(r->at[i]) << (8 * i);
    r->at += n;
    r->left -= n;
    return v;
}
double take_double(Reader* r) { return __builtin_bit_cast(double, take_bytes(r, 8)); }

// The module's own words are big-endian, unlike the numbers of the recipes.
uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

// The smallest encodings, for bounding counts by the bytes left before allocating.
constexpr uint32_t min_layer_bytes = 4, min_step_bytes = 9;

// Reads one recipe of length bytes and renders it into out; steps_left bounds the
// synthesis (and is reduced by what this recipe asks for).
bool recipe_render(Reader* rd, uint32_t length, int64_t* steps_left, int8_t* out) {
    SynthRecipe r;
    r.length = uint32_t(take_bytes(rd, 4));
    r.loop = take_bytes(rd, 1) != 0;
    r.loop_start = uint32_t(take_bytes(rd, 4));
    r.rate = take_double(rd);
    r.peak = take_double(rd);
    r.layer_count = uint32_t(take_bytes(rd, 4));
    r.step_count = uint32_t(take_bytes(rd, 4));
    if (!rd->ok) return asset_fail("song recipes: a recipe is cut off");
    // length is the space the sample header reserves in the module, so a recipe of another length
    // cannot fill it exactly. loop_start counts only when the recipe loops.
    if (r.length != length || (r.loop && r.loop_start >= length))
        return asset_fail("song recipes: a recipe's length or loop does not match its sample header");
    // A layer takes at least 4 bytes (wave, harmonics, mask) and a step exactly 9 (kind, value).
    // With 36 bytes left, at most 9 layers or 4 steps pass, so a damaged count cannot ask for a
    // huge allocation.
    if (r.layer_count > rd->left / min_layer_bytes || r.step_count > rd->left / min_step_bytes)
        return asset_fail("song recipes: a recipe is cut off");
    // The 64-bit product cannot overflow, as length is at most 2 * 65535. For example, 1000 bytes
    // with 3 layers and 2 steps cost 5000, taken from a budget that all recipes of the song share.
    const int64_t cost = int64_t(length) * (int64_t(r.layer_count) + r.step_count);
    if (cost > *steps_left) return asset_fail("song recipes: more synthesis than a song may ask for");
    *steps_left -= cost;
    // The extra element keeps the request above zero when the count is 0, so null means only that
    // memory ran out.
    SynthLayer* layers = static_cast<SynthLayer*>(mem_alloc(sizeof(SynthLayer) * (r.layer_count + 1)));
    SynthStep* steps = static_cast<SynthStep*>(mem_alloc(sizeof(SynthStep) * (r.step_count + 1)));
    bool known = true;  // every wave and step one the synthesiser has
    for (uint32_t i = 0; layers != nullptr && i < r.layer_count; ++i) {
        // A fresh layer starts with the defaults, and only the fields named by the mask are
        // overwritten. This must match the defaults the encoder compares with.
        SynthLayer L;
        L.wave = uint8_t(take_bytes(rd, 1));
        L.harmonics = uint8_t(take_bytes(rd, 1));
        const uint16_t mask = uint16_t(take_bytes(rd, 2));
        for (int f = 0; f < layer_field_count; ++f)
            if (mask & (1u << f)) L.*layer_fields[f] = take_double(rd);
        L.seed = (mask & seed_bit) ? uint32_t(take_bytes(rd, 4)) : default_seed(i);
        // Bad values are only noted here, and reading goes on; synth_render is not called unless
        // known is still true at the end. Bit 14 is refused because no field belongs to it.
        known = known && L.wave < synth_wave_count && L.harmonics <= 64 && (mask & 0x4000) == 0;
        layers[i] = L;
    }
    for (uint32_t i = 0; steps != nullptr && i < r.step_count; ++i) {
        steps[i].kind = uint8_t(take_bytes(rd, 1));
        steps[i].value = take_double(rd);
        known = known && steps[i].kind < synth_step_count;
    }
    r.layers = layers;
    r.steps = steps;
    bool ok = false;
    // The memory test has to come first: with layers null the loop above read nothing, so the
    // steps were taken from the wrong place and the other two verdicts mean nothing.
    if (layers == nullptr || steps == nullptr)
        ok = asset_fail("song recipes: no memory for a recipe");
    else if (!rd->ok)
        ok = asset_fail("song recipes: a recipe is cut off");
    else if (!known)
        ok = asset_fail("song recipes: a layer or step of no kind the synthesiser has");
    else
        ok = synth_render(r, out) || asset_fail("song recipes: no memory for the synthesis");
    // Both blocks are freed on every outcome; mem_free ignores null.
    mem_free(layers);
    mem_free(steps);
    return ok;
}

}  // namespace

// Writes the fields in exactly the order recipe_render takes them, so the two must change
// together. Returns the bytes written, or the bytes needed when out is null; out must have room
// for all of them, as nothing here checks it.
uint32_t synth_recipe_encode(const SynthRecipe& r, uint8_t* out) {
    Writer w = {out, 0};
    put_bytes(&w, r.length, 4);
    put_bytes(&w, r.loop ? 1 : 0, 1);
    put_bytes(&w, r.loop_start, 4);
    put_double(&w, r.rate);
    put_double(&w, r.peak);
    put_bytes(&w, r.layer_count, 4);
    put_bytes(&w, r.step_count, 4);
    const SynthLayer defaults;
    for (uint32_t i = 0; i < r.layer_count; ++i) {
        const SynthLayer& L = r.layers[i];
        uint16_t mask = L.seed != default_seed(i) ? seed_bit : 0;
        // Comparing bits rather than values keeps -0.0 apart from 0.0 and lets a NaN through
        // unchanged. If only freq and amp differ, the mask is 0x0011 and the layer takes 4 + 16 =
        // 20 bytes.
        for (int f = 0; f < layer_field_count; ++f)
            if (__builtin_bit_cast(uint64_t, L.*layer_fields[f]) !=
                __builtin_bit_cast(uint64_t, defaults.*layer_fields[f]))
                mask |= uint16_t(1u << f);
        put_bytes(&w, L.wave, 1);
        put_bytes(&w, L.harmonics, 1);
        put_bytes(&w, mask, 2);
        for (int f = 0; f < layer_field_count; ++f)
            if (mask & (1u << f)) put_double(&w, L.*layer_fields[f]);
        // The seed follows the doubles, and only when it is not the one its index gives: 7919 for
        // layer 0, 15838 for layer 1.
        if (mask & seed_bit) put_bytes(&w, L.seed, 4);
    }
    for (uint32_t i = 0; i < r.step_count; ++i) {
        put_bytes(&w, r.steps[i].kind, 1);
        put_double(&w, r.steps[i].value);
    }
    return w.size;
}

// Called at start-up through asset_unpack for a song stored as recipes (main thread).
bool synth_song_decode(const uint8_t* form, uint32_t form_size, uint8_t** module, uint32_t* module_size) {
    if (module == nullptr || module_size == nullptr) return asset_fail("song recipes: no place for the module");
    *module = nullptr;
    *module_size = 0;
    if (form == nullptr || form_size < module_patterns_at)
        return asset_fail("song recipes: shorter than a module's header");
    uint32_t highest = 0;
    for (uint32_t p = 0; p < module_order_entries; ++p) {
        const uint32_t entry = form[module_orders_at + p];
        highest = entry > highest ? entry : highest;
    }
    // Tested before head is computed, which keeps head at or below 1084 + 100 * 1024 = 103484.
    if (highest > module_highest_pattern) return asset_fail("song recipes: an order entry above 99");
    const uint32_t head = module_patterns_at + (highest + 1) * module_pattern_bytes;
    if (form_size < head) return asset_fail("song recipes: the patterns are cut off");
    // Adds up the lengths from all 31 sample headers. Each is at most 131070 bytes, so the total
    // stays far inside 32 bits.
    uint32_t size = head;
    for (uint32_t i = 0; i < module_samples; ++i)
        size += 2 * be16(form + module_sample_header_at(i) + module_sample_length_at);
    uint8_t* out = static_cast<uint8_t*>(mem_alloc(size));
    if (out == nullptr) return asset_fail("song recipes: no memory for the module");
    mem_copy(out, form, head);
    // The items start right after the patterns, and the reader moves through them in sample order.
    Reader rd = {form + head, form_size - head, true};
    int64_t steps_left = synth_max_steps;
    uint32_t at = head;
    bool ok = true;
    for (uint32_t i = 0; ok && i < module_samples; ++i) {
        const uint32_t n = 2 * be16(form + module_sample_header_at(i) + module_sample_length_at);
        // An empty sample has no item, not even a tag byte, so reading one here would put all
        // later samples out of step.
        if (n == 0) continue;
        const uint64_t item = take_bytes(&rd, 1);
        if (!rd.ok) {
            ok = asset_fail("song recipes: a sample is missing");
        } else if (item == synth_item_raw) {
            // The length is tested before the copy, since mem_copy itself checks no bounds.
            ok = rd.left >= n || asset_fail("song recipes: a sample's bytes are cut off");
            if (ok) {
                mem_copy(out + at, rd.at, n);
                rd.at += n;
                rd.left -= n;
            }
        } else if (item == synth_item_recipe) {
            ok = recipe_render(&rd, n, &steps_left, reinterpret_cast<int8_t*>(out + at));
        } else {
            ok = asset_fail("song recipes: a sample that is neither bytes nor a recipe");
        }
        // Samples lie back to back, so this keeps at in step with the sum that gave size, and
        // every byte of the block is filled by the end.
        at += n;
    }
    // Leftover bytes mean that the form and its sample headers disagree, so the whole song is
    // refused.
    if (ok && rd.left != 0) ok = asset_fail("song recipes: bytes after the last sample");
    if (!ok) {
        mem_free(out);
        return false;
    }
    *module = out;
    *module_size = size;
    return true;
}
