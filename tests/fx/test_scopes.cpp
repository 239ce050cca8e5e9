// Scopes: layout, vertices through the sample window, wrapping, skipped voices.
#include <gtest/gtest.h>

#include <cstdint>

#include "fx/scopes.h"
#include "voicechip/paula.h"

namespace {

TEST(Scopes, CentreLines) {
    struct Case {
        float top, bottom, y_top, y_bottom;
    };
    // Each centre line lies 15 below the edge it belongs to: 224 + 15 = 239 and -32 + 15 = -17.
    const Case cases[] = {
        {0.0f, 224.0f, 15.0f, 239.0f}, {-32.0f, 256.0f, -17.0f, 271.0f}, {-16.0f, 240.0f, -1.0f, 255.0f}};
    for (const Case& c : cases) {
        EXPECT_EQ(scope_centre_y(0, c.top, c.bottom), c.y_top);
        EXPECT_EQ(scope_centre_y(1, c.top, c.bottom), c.y_top);
        EXPECT_EQ(scope_centre_y(2, c.top, c.bottom), c.y_bottom);
        EXPECT_EQ(scope_centre_y(3, c.top, c.bottom), c.y_bottom);
    }
}

TEST(Scopes, VerticesWrapInsideAShortBlock) {
    int8_t block[100];
    for (int k = 0; k < 100; k++) block[k] = int8_t(k - 50);
    // The block is 100 samples long and reading starts at 90, so the window has to wrap almost at
    // once.
    VoiceScope scope = {true, block, 100, 90, 428, 64};
    float v[scope_points][2];
    for (uint32_t voice = 0; voice < 4; voice++) {
        ASSERT_TRUE(scope_vertices(voice, &scope, 0.0f, 224.0f, v));
        // Odd voices take the right half and voices 2 and 3 the lower line.
        float left = voice & 1 ? 162.0f : 6.0f, centre = voice < 2 ? 15.0f : 239.0f;
        for (int j = 0; j < scope_points; j++) {
            int index = (90 + j) % 100;  // runs past the end twice: 90..99, 0..99, 0..41
            EXPECT_EQ(v[j][0], left + float(j));
            // One pixel per sample across, and 8.1 pixels for a full swing of 128. The first
            // vertex of voice 0 reads index 90, which holds 40, and lies at 15 + 40 / 128 * 8.1,
            // about 17.53.
            EXPECT_FLOAT_EQ(v[j][1], centre + float(index - 50) / 128.0f * 8.1f) << voice << " " << j;
        }
        // The last point is 151 pixels from the first, so a left scope ends at 157, short of the
        // right one's start at 162.
        EXPECT_EQ(v[scope_points - 1][0], left + 151.0f);
    }
}

TEST(Scopes, ExtremesAndStart) {
    int8_t block[4] = {127, -128, 0, 64};
    VoiceScope scope = {true, block, 4, 0, 428, 64};
    float v[scope_points][2];
    ASSERT_TRUE(scope_vertices(0, &scope, 0.0f, 224.0f, v));
    EXPECT_NEAR(v[0][1], 15.0f + 8.0367188f, 1e-5);  // +127 lies below the centre line
    EXPECT_NEAR(v[1][1], 15.0f - 8.1f, 1e-5);        // -128 above it
    EXPECT_EQ(v[2][1], 15.0f);
    // Vertex 4 is one past the end of the four samples and reads the first again.
    EXPECT_EQ(v[4][1], v[0][1]);
    // 4001 modulo 4 is 1, so the trace starts on the -128.
    scope.position = 4 * 1000 + 1;  // a position is taken modulo the block
    ASSERT_TRUE(scope_vertices(0, &scope, 0.0f, 224.0f, v));
    EXPECT_NEAR(v[0][1], 15.0f - 8.1f, 1e-5);
}

TEST(Scopes, SilentVoicesDrawNothing) {
    int8_t block[8] = {};
    float v[scope_points][2];
    // Each case breaks one condition and keeps the others valid, so each must be enough alone to
    // refuse the voice. A length of 0 leaves no sample to wrap to.
    const VoiceScope cases[] = {
        {false, block, 8, 0, 428, 64},  // not active (DMA off or volume 0)
        {true, nullptr, 8, 0, 428, 64},
        {true, block, 0, 0, 428, 64},
    };
    for (const VoiceScope& c : cases) EXPECT_FALSE(scope_vertices(0, &c, 0.0f, 224.0f, v));
    // A missing scope is refused like a silent voice, so a caller must draw only after a true
    // result.
    EXPECT_FALSE(scope_vertices(0, nullptr, 0.0f, 224.0f, v));
}

}  // namespace
