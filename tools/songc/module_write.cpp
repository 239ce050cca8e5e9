// songc's writer: a parsed song as a module image, or in the recipe form the show stores
// (assets/synth.h).
#include <algorithm>

#include "assets/module_format.h"
#include "assets/synth.h"
#include "songc.h"

namespace {

// The module up to the end of its patterns: what the module and the recipe form share.
std::vector<uint8_t> module_head(const SongcSong& song) {
    int highest = 0;
    for (int e : song.order) highest = std::max(highest, e);
    for (int e : song.unplayed) highest = std::max(highest, e);
    std::vector<uint8_t> m(module_patterns_at, 0);
    for (size_t i = 0; i < song.title.size() && i < module_title_bytes; ++i) m[i] = (uint8_t)song.title[i];
    auto put16 = [&](size_t at, uint32_t v) {
        m[at] = (uint8_t)(v >> 8);
        m[at + 1] = (uint8_t)v;
    };
    for (uint32_t i = 0; i < module_samples; ++i) {
        const SongcSample& s = song.samples[i];
        const size_t h = module_sample_header_at(i);
        for (size_t k = 0; k < s.name.size() && k < module_sample_name_bytes; ++k) m[h + k] = (uint8_t)s.name[k];
        put16(h + module_sample_length_at, (uint32_t)s.data.size() / 2);
        m[h + module_sample_finetune_at] = (uint8_t)(s.finetune & 0x0F);
        m[h + module_sample_volume_at] = (uint8_t)(s.defined ? s.volume : 0);
        if (s.raw) {
            m[h + module_sample_finetune_at] = s.finetune_byte;
            m[h + module_sample_volume_at] = s.volume_byte;
            put16(h + module_sample_loop_start_at, s.loop_start_words);
            put16(h + module_sample_loop_length_at, s.loop_length_words);
        } else if (s.loop_length > 0) {
            put16(h + module_sample_loop_start_at, s.loop_start / 2);
            put16(h + module_sample_loop_length_at, s.loop_length / 2);
        } else {
            put16(h + module_sample_loop_start_at, 0);
            put16(h + module_sample_loop_length_at, 1);
        }
    }
    m[module_song_length_at] = (uint8_t)song.order.size();
    m[module_restart_at] = (uint8_t)song.restart;
    for (size_t i = 0; i < song.order.size(); ++i) m[module_orders_at + i] = (uint8_t)song.order[i];
    for (size_t i = 0; i < song.unplayed.size() && song.order.size() + i < module_order_entries; ++i)
        m[module_orders_at + song.order.size() + i] = (uint8_t)song.unplayed[i];
    for (size_t i = 0; i < 4; ++i)
        m[module_signature_at + i] = i < song.signature.size() ? (uint8_t)song.signature[i] : ' ';
    for (int p = 0; p <= highest; ++p) {
        const SongcPattern& pat = song.patterns[p];
        for (const SongcCell& c : pat.cells) {
            m.push_back((uint8_t)((c.sample & 0xF0) | ((c.period >> 8) & 0x0F)));
            m.push_back((uint8_t)c.period);
            m.push_back((uint8_t)(((c.sample & 0x0F) << 4) | (c.command & 0x0F)));
            m.push_back(c.parameter);
        }
    }
    return m;
}

}  // namespace

std::vector<uint8_t> songc_write(const SongcSong& song) {
    std::vector<uint8_t> m = module_head(song);
    for (const SongcSample& s : song.samples)
        for (int8_t b : s.data) m.push_back((uint8_t)b);
    return m;
}

std::vector<uint8_t> songc_write_recipes(const SongcSong& song) {
    std::vector<uint8_t> m = module_head(song);
    for (const SongcSample& s : song.samples) {
        if (s.data.empty()) continue;
        if (s.recipe.empty()) {
            m.push_back(synth_item_raw);
            for (int8_t b : s.data) m.push_back((uint8_t)b);
        } else {
            m.push_back(synth_item_recipe);
            m.insert(m.end(), s.recipe.begin(), s.recipe.end());
        }
    }
    return m;
}

bool songc_compile(const std::string& text, const std::string& file, std::vector<uint8_t>* image, std::string* error) {
    SongcSong* song = new SongcSong();
    bool ok = songc_parse(text, file, song, error);
    if (ok && image) *image = songc_write(*song);
    delete song;
    return ok;
}
