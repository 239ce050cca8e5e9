// The one builder of four-channel module images for tests, fuzz seeds and benchmarks:
// describe the samples, the order list and a few cells, then take image(). Fields
// default to a valid one-pattern "M.K." song with empty samples; tests that need a
// malformed image build a valid one and then edit or cut the bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "assets/module_format.h"

namespace modfix {

struct Sample {
    std::vector<int8_t> data;  // even size
    uint8_t finetune = 0;
    uint8_t volume = 64;
    uint16_t loop_start_words = 0;
    uint16_t loop_length_words = 1;
    int length_words = -1;  // the header's length; -1: data.size() / 2
};

struct Module {
    std::string title = "builder";
    uint8_t song_length = 1;
    uint8_t restart = 0;
    std::vector<uint8_t> orders{0};
    int patterns = 1;  // at least this many patterns; more when the orders or cells name them
    char tag[5] = "M.K.";
    Sample samples[31];
    std::vector<uint8_t> cells = std::vector<uint8_t>(module_pattern_bytes * 100, 0);

    // Cell of pattern, row, channel: sample 0 to 31, 12-bit period, command, parameter.
    Module& cell(int pattern, int row, int channel, int sample, int period, int command = 0, int parameter = 0) {
        return raw(pattern, row, channel, static_cast<uint8_t>((sample & 0xF0) | ((period >> 8) & 0x0F)),
                   static_cast<uint8_t>(period & 0xFF), static_cast<uint8_t>(((sample & 0x0F) << 4) | (command & 0x0F)),
                   static_cast<uint8_t>(parameter));
    }

    // A cell's four bytes as they stand in the image.
    Module& raw(int pattern, int row, int channel, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
        uint8_t* c = &cells[module_cell_at(pattern, row, channel) - module_patterns_at];
        c[0] = b0;
        c[1] = b1;
        c[2] = b2;
        c[3] = b3;
        if (pattern + 1 > patterns) patterns = pattern + 1;
        return *this;
    }

    // Plays patterns 0 to count - 1 once each, in order.
    Module& in_order(int count) {
        orders.clear();
        for (int p = 0; p < count; ++p) orders.push_back(static_cast<uint8_t>(p));
        song_length = static_cast<uint8_t>(count);
        return *this;
    }

    std::vector<uint8_t> image() const {
        int highest = 0;
        for (uint8_t o : orders) highest = o > highest ? o : highest;
        int count = highest + 1 > patterns ? highest + 1 : patterns;
        if (count > 100) count = 100;  // the most a loader accepts; orders above refuse anyway
        std::vector<uint8_t> m(module_patterns_at, 0);
        std::memcpy(&m[0], title.data(), title.size() < module_title_bytes ? title.size() : module_title_bytes);
        auto word = [](uint8_t* at, uint16_t value) {
            at[0] = static_cast<uint8_t>(value >> 8);
            at[1] = static_cast<uint8_t>(value);
        };
        for (uint32_t i = 0; i < module_samples; ++i) {
            const Sample& s = samples[i];
            uint8_t* h = &m[module_sample_header_at(i)];
            word(h + module_sample_length_at,
                 static_cast<uint16_t>(s.length_words >= 0 ? s.length_words : s.data.size() / 2));
            h[module_sample_finetune_at] = s.finetune;
            h[module_sample_volume_at] = s.volume;
            word(h + module_sample_loop_start_at, s.loop_start_words);
            word(h + module_sample_loop_length_at, s.loop_length_words);
        }
        m[module_song_length_at] = song_length;
        m[module_restart_at] = restart;
        for (size_t p = 0; p < orders.size() && p < module_order_entries; ++p) m[module_orders_at + p] = orders[p];
        std::memcpy(&m[module_signature_at], tag, 4);
        m.insert(m.end(), cells.begin(), cells.begin() + module_pattern_bytes * count);
        for (const Sample& s : samples) m.insert(m.end(), s.data.begin(), s.data.end());
        return m;
    }

    std::string image_string() const {
        const std::vector<uint8_t> m = image();
        return std::string(m.begin(), m.end());
    }
};

// Sample data with distinct bytes.
inline std::vector<int8_t> ramp(size_t bytes) {
    std::vector<int8_t> d(bytes);
    for (size_t i = 0; i < bytes; ++i) d[i] = static_cast<int8_t>(i * 7);
    return d;
}

}  // namespace modfix
