// Channel conversions between files and host worlds.
#include "pixels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace lumora::render;

namespace {

// One rescale check: v on a scale whose white is from, and the value expected on a scale whose
// white is to.
struct RescaleCase {
    uint32_t v, from, to, want;
};

class Rescale : public testing::TestWithParam<RescaleCase> {};

// Each case expects v * to / from rounded to nearest with halves going up, and values above from
// clamped to to. For example, 32768 * 32768 / 65535 = 16384.25 gives 16384.
TEST_P(Rescale, RoundsHalfUp) {
    const RescaleCase& c = GetParam();
    EXPECT_EQ(rescale(c.v, c.from, c.to), c.want);
}

INSTANTIATE_TEST_SUITE_P(Pixels, Rescale,
                         testing::Values(RescaleCase{0, 65535, 32768, 0},
                                         RescaleCase{65535, 65535, 32768, 32768},
                                         RescaleCase{32768, 65535, 32768, 16384},  // 16384.25
                                         RescaleCase{1, 65535, 32768, 1},          // 0.50001
                                         RescaleCase{32768, 32768, 65535, 65535},
                                         RescaleCase{16384, 32768, 65535, 32768},  // 32767.5
                                         RescaleCase{1, 32768, 65535, 2},          // 1.99997
                                         RescaleCase{40000, 32768, 65535, 65535},  // above white saturates
                                         RescaleCase{32768, 32768, 255, 255},
                                         RescaleCase{64, 32768, 255, 0},  // 0.498
                                         RescaleCase{65, 32768, 255, 1}, RescaleCase{255, 255, 32768, 32768},
                                         RescaleCase{1, 255, 32768, 129}));  // 128.5

// quantize puts a 0..1 float on 0..max. NaN of either sign and negatives give 0, while infinities
// and huge values saturate at max. 0.5 rounds half up, so 127.5 gives 128 = (255 + 1) / 2.
TEST(Pixels, FloatToIntegerIsDefinedEverywhere) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (uint32_t max : {255u, 32768u, 65535u}) {
        EXPECT_EQ(quantize(nan, max), 0u);
        EXPECT_EQ(quantize(-nan, max), 0u);
        EXPECT_EQ(quantize(inf, max), max);
        EXPECT_EQ(quantize(-inf, max), 0u);
        EXPECT_EQ(quantize(-0.25f, max), 0u);
        EXPECT_EQ(quantize(3e38f, max), max);
        EXPECT_EQ(quantize(1.0f, max), max);
        EXPECT_EQ(quantize(0.5f, max), (max + 1) / 2);
    }
    EXPECT_EQ(floatToFile8(nan), 0);
    EXPECT_EQ(floatToFile16(inf), 65535);
}

// Every 16-bit file value read as a float (both ways a reader may divide)
// reaches the host as round(v * 32768 / 65535), and every host value leaves
// as round(v * 65535 / 32768).
TEST(Pixels, SixteenBitConversionsAreExact) {
    for (uint32_t v = 0; v <= 65535; ++v) {
        // Integer round half up of v * 32768 / 65535: doubling both sides adds the half exactly.
        // For example, v = 65535 gives 32768.5, floored to 32768.
        const uint32_t want = static_cast<uint32_t>((static_cast<uint64_t>(v) * 65536 + 65535) / 131070);
        // The double quotient and the float reciprocal product differ in their last bits; both
        // must reach the same host value.
        EXPECT_EQ(toHostChannel(static_cast<float>(v / 65535.0), kFile16Max, kHost16Max), want) << v;
        ASSERT_EQ(toHostChannel(static_cast<float>(v) * (1.0f / 65535.0f), kFile16Max, kHost16Max), want)
            << v;
        ASSERT_EQ(file16ToHost16(static_cast<uint16_t>(v)), want) << v;
    }
    for (uint32_t h = 0; h <= 32768; ++h) {
        // Same form for round(h * 65535 / 32768): h = 16384 gives 32767.5 + 0.5, so 32768.
        const uint32_t want = static_cast<uint32_t>((static_cast<uint64_t>(h) * 131070 + 32768) / 65536);
        ASSERT_EQ(host16ToFile16(static_cast<uint16_t>(h)), want) << h;
        // a host value survives the way out and back in
        ASSERT_EQ(file16ToHost16(host16ToFile16(static_cast<uint16_t>(h))), h) << h;
    }
}

TEST(Pixels, EightBitConversionsAreExact) {
    for (uint32_t v = 0; v <= 255; ++v) {
        EXPECT_EQ(toHostChannel(static_cast<float>(v) / 255.0f, kFile8Max, kFile8Max), v);
        EXPECT_EQ(toHostChannel(static_cast<float>(v) / 255.0f, kFile8Max, kHost16Max),
                  rescale(v, 255, 32768));
        // 255 * 257 = 65535, so 0..255 spreads exactly over the 16-bit range.
        EXPECT_EQ(host8ToFile16(static_cast<uint8_t>(v)), v * 257);
        EXPECT_EQ(floatToFile8(host8ToFloat(static_cast<uint8_t>(v))), v);
    }
    // a float file goes straight to the host grid
    EXPECT_EQ(toHostChannel(0.5f, 0, kHost16Max), 16384u);
    EXPECT_EQ(toHostChannel(2.0f, 0, kFile8Max), 255u);
}

}  // namespace
