// A tiny M.K. module builder and a register-write recorder for the note, command and
// effect tests: build an image in a few lines, load it, restart, then tick and look
// at what the player wrote to the voice chip.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "player/player.h"
#include "voicechip/paula.h"

namespace modfix {

struct Sample {
    std::vector<int8_t> data;  // even size
    uint8_t finetune = 0;
    uint8_t volume = 64;
    uint16_t loop_start_words = 0;
    uint16_t loop_length_words = 1;
};

struct Module {
    uint8_t song_length = 1;
    std::vector<uint8_t> orders{0};
    int patterns = 1;
    Sample samples[31];
    std::vector<uint8_t> cells = std::vector<uint8_t>(1024 * 100, 0);

    // Cell of pattern, row, channel: sample 0 to 31, 12-bit period, command, parameter.
    Module& cell(int pattern, int row, int channel, int sample, int period, int command = 0, int parameter = 0) {
        uint8_t* c = &cells[pattern * 1024 + row * 16 + channel * 4];
        c[0] = (uint8_t)((sample & 0xF0) | ((period >> 8) & 0x0F));
        c[1] = (uint8_t)(period & 0xFF);
        c[2] = (uint8_t)(((sample & 0x0F) << 4) | (command & 0x0F));
        c[3] = (uint8_t)parameter;
        if (pattern + 1 > patterns) patterns = pattern + 1;
        return *this;
    }

    std::vector<uint8_t> image() const {
        int highest = 0;
        for (uint8_t o : orders) highest = o > highest ? o : highest;
        const int count = highest + 1 > patterns ? highest + 1 : patterns;
        std::vector<uint8_t> m(1084, 0);
        std::memcpy(&m[0], "builder", 7);
        for (int i = 0; i < 31; ++i) {
            const Sample& s = samples[i];
            uint8_t* h = &m[20 + 30 * i];
            const uint16_t words = (uint16_t)(s.data.size() / 2);
            h[22] = (uint8_t)(words >> 8);
            h[23] = (uint8_t)words;
            h[24] = s.finetune;
            h[25] = s.volume;
            h[26] = (uint8_t)(s.loop_start_words >> 8);
            h[27] = (uint8_t)s.loop_start_words;
            h[28] = (uint8_t)(s.loop_length_words >> 8);
            h[29] = (uint8_t)s.loop_length_words;
        }
        m[950] = song_length;
        for (size_t p = 0; p < orders.size(); ++p) m[952 + p] = orders[p];
        std::memcpy(&m[1080], "M.K.", 4);
        m.insert(m.end(), cells.begin(), cells.begin() + 1024 * count);
        for (const Sample& s : samples) m.insert(m.end(), s.data.begin(), s.data.end());
        return m;
    }
};

// Sample data with distinct bytes.
inline std::vector<int8_t> ramp(size_t bytes) {
    std::vector<int8_t> d(bytes);
    for (size_t i = 0; i < bytes; ++i) d[i] = (int8_t)(i * 7);
    return d;
}

struct Write {
    uint32_t address;
    uint16_t value;
    const int8_t* pointer;
    bool operator==(const Write&) const = default;
};

inline std::vector<Write>& recorded() {
    static std::vector<Write> w;
    return w;
}
inline void record(uint32_t address, uint16_t value, const int8_t* pointer) {
    recorded().push_back({address, value, pointer});
}

inline bool load(const Module& m) {
    const std::vector<uint8_t> img = m.image();
    if (!player_load(img.data(), (uint32_t)img.size())) return false;
    player_restart();
    return true;
}

// Runs one tick and returns the register writes it made.
inline std::vector<Write> tick() {
    recorded().clear();
    paula_write_hook = record;
    player_tick();
    paula_write_hook = nullptr;
    return recorded();
}

// The writes of each of n ticks.
inline std::vector<std::vector<Write>> ticks(int n) {
    std::vector<std::vector<Write>> out;
    for (int i = 0; i < n; ++i) out.push_back(tick());
    return out;
}

// Last value written to address in one tick, or -1 when none.
inline int last(const std::vector<Write>& w, uint32_t address) {
    int v = -1;
    for (const Write& x : w)
        if (x.address == address && !x.pointer) v = x.value;
    return v;
}

// Last value written to address in each tick.
inline std::vector<int> lasts(const std::vector<std::vector<Write>>& t, uint32_t address) {
    std::vector<int> out;
    for (const auto& w : t) out.push_back(last(w, address));
    return out;
}

inline int count(const std::vector<Write>& w, uint32_t address, uint16_t value) {
    int n = 0;
    for (const Write& x : w) n += x.address == address && x.value == value && !x.pointer;
    return n;
}

// A row is read on a tick exactly when DMACON is set after the four fetches (in
// fixtures without retrigger commands).
inline bool row_read(const std::vector<Write>& w) {
    for (const Write& x : w)
        if (x.address == paula_dmacon && (x.value & 0x8000)) return true;
    return false;
}

struct Fixture : ::testing::Test {
    void TearDown() override {
        paula_write_hook = nullptr;
        player_unload();
    }
};

}  // namespace modfix
