// The delta form of a tracker's module: whatever its mask names, it decodes to the module
// byte for byte, samples cut off at the image's end included.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "assets/assets.h"
#include "assets/module_delta.h"
#include "common/module_builder.h"

namespace {

// The form the build writes: the mask, then the module with those samples as differences.
std::vector<uint8_t> delta_form(const std::vector<uint8_t>& module, uint32_t mask) {
    std::vector<uint8_t> coded = module;
    module_delta_samples(module.data(), uint32_t(module.size()), [&](uint32_t i, uint32_t at, uint32_t bytes) {
        if ((mask >> i & 1) == 0) return;
        for (uint32_t k = 1; k < bytes; ++k) coded[at + k] = uint8_t(module[at + k] - module[at + k - 1]);
    });
    std::vector<uint8_t> form(4 + coded.size());
    for (int b = 0; b < 4; ++b) form[size_t(b)] = uint8_t(mask >> (8 * b));
    std::copy(coded.begin(), coded.end(), form.begin() + 4);
    return form;
}

TEST(ModuleDelta, EveryMaskDecodesToTheModule) {
    modfix::Module m;
    m.orders = {0, 2, 1};
    m.song_length = 3;
    for (int k = 0; k < 300; ++k) m.samples[0].data.push_back(int8_t(k * 3));              // a ramp
    for (int k = 0; k < 200; ++k) m.samples[1].data.push_back(int8_t(k * k * 7919 >> 3));  // noise
    m.samples[4].data.assign(64, -5);
    m.samples[30].data.assign(100, 9);
    const std::vector<uint8_t> whole = m.image();
    std::vector<uint8_t> cut = whole;
    cut.resize(whole.size() - 150);  // sample 31 cut off, sample 5 in part
    for (const std::vector<uint8_t>* module : std::vector<const std::vector<uint8_t>*>{&whole, &cut}) {
        for (uint32_t mask : {0u, 1u, 2u, 0x11u, 0x40000000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
            std::vector<uint8_t> form = delta_form(*module, mask);
            if (mask & 1) {
                EXPECT_NE(form[4 + 1084 + 3 * 1024 + 5], (*module)[1084 + 3 * 1024 + 5]) << mask;
            }
            uint32_t size = 0;
            ASSERT_TRUE(module_delta_decode(form.data(), uint32_t(form.size()), &size)) << mask;
            ASSERT_EQ(size, module->size()) << mask;
            form.resize(size);
            EXPECT_EQ(form, *module) << "mask " << mask << ", " << module->size() << " bytes";
        }
    }
    // shorter than a module: nothing to change; shorter than the mask: refused
    std::vector<uint8_t> short_form = {1, 0, 0, 0, 7, 8, 9};
    uint32_t size = 0;
    ASSERT_TRUE(module_delta_decode(short_form.data(), uint32_t(short_form.size()), &size));
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(std::vector<uint8_t>(short_form.begin(), short_form.begin() + 3), (std::vector<uint8_t>{7, 8, 9}));
    EXPECT_FALSE(module_delta_decode(short_form.data(), 3, &size));
}

}  // namespace
