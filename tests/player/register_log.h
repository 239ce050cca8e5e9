// A register-write recorder for the note, command and effect tests: build an image
// with the shared module builder, load it, restart, then tick and look at what the
// player wrote to the voice chip.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/module_builder.h"
#include "player/player_internal.h"
#include "voicechip/paula_internal.h"

namespace modfix {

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
    paula_hooks.write = record;
    player_tick();
    paula_hooks.write = nullptr;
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
        paula_hooks.write = nullptr;
        player_unload();
    }
};

}  // namespace modfix
