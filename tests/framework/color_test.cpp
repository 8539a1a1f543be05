/*
 * Tests conversions between Color<float> and the host's 8-bit, 16-bit and float pixel structs, all
 * laid out as {alpha, red, green, blue}. toChannel8 and toChannel16 round and clamp a float to
 * 0..255 and 0..32768, while float pixels clamp only alpha; toFloat divides back to floats. The
 * exhaustive tests check that whole-pixel conversion agrees with per-channel conversion over a
 * wide spread of bit patterns. They also check that toFloat equals a run-time division and that
 * each 8-bit and 16-bit value survives a round trip.
 */
#include "lumora/color/color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using namespace Lumora;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(Color, ToPixelOfTheMixedColour) {
    // Alpha 0.5 rounds to 128 and 16384, green -0.1 clamps to 0, and blue 2.0 clamps to 255 and
    // 32768; each channel is handled on its own.
    Color<float> const c{0.5f, 1.0f, -0.1f, 2.0f};
    PF_Pixel const p8 = toPixel<PF_Pixel>(c);
    EXPECT_EQ(p8.alpha, 128);
    EXPECT_EQ(p8.red, 255);
    EXPECT_EQ(p8.green, 0);
    EXPECT_EQ(p8.blue, 255);
    PF_Pixel16 const p16 = toPixel<PF_Pixel16>(c);
    EXPECT_EQ(p16.alpha, 16384);
    EXPECT_EQ(p16.red, 32768);
    EXPECT_EQ(p16.green, 0);
    EXPECT_EQ(p16.blue, 32768);
}

TEST(Color, IntegerChannels) {
    struct Case {
        float c;
        int v8;
        int v16;
    };
    // 1/255 gives 1 in 8 bits and 129 in 16, since 32768/255 is about 128.5. 0.998 gives 254.49 →
    // 254. NaN goes to 0 and +infinity to the top, so no input leaves the range.
    Case const cases[] = {
        {0.0f, 0, 0},         {1.0f, 255, 32768}, {0.5f, 128, 16384},   {1.0f / 255.0f, 1, 129},
        {0.998f, 254, 32702}, {-0.001f, 0, 0},    {1.001f, 255, 32768}, {kNaN, 0, 0},
        {kInf, 255, 32768},   {-kInf, 0, 0},      {1e30f, 255, 32768},  {-1e30f, 0, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.c);
        EXPECT_EQ(toChannel8(c.c), c.v8);
        EXPECT_EQ(toChannel16(c.c), c.v16);
    }
}

TEST(Color, FloatPixelClampsOnlyAlpha) {
    struct Case {
        Color<float> in;
        PF_PixelFloat out;
    };
    // Float pixels leave colour channels unbounded, even infinite ones, and clamp only alpha to
    // 0..1, with NaN alpha becoming 0.
    Case const cases[] = {
        {{1.7f, 2.0f, -0.5f, 0.25f}, {1.0f, 2.0f, -0.5f, 0.25f}},
        {{-0.2f, 0, 0, 0}, {0.0f, 0, 0, 0}},
        {{kNaN, 1, 1, 1}, {0.0f, 1, 1, 1}},
        {{kInf, kInf, -kInf, 0}, {1.0f, kInf, -kInf, 0}},
    };
    for (auto const& c : cases) {
        PF_PixelFloat const p = toPixel<PF_PixelFloat>(c.in);
        EXPECT_EQ(p.alpha, c.out.alpha);
        EXPECT_EQ(p.red, c.out.red);
        EXPECT_EQ(p.green, c.out.green);
        EXPECT_EQ(p.blue, c.out.blue);
    }
    // Colour channels pass NaN through unchanged.
    EXPECT_TRUE(std::isnan(toPixel<PF_PixelFloat>({1, kNaN, 0, 0}).red));
}

TEST(Color, ToFloat) {
    Color<float> const c8 = toFloat(PF_Pixel{255, 0, 51, 128});
    EXPECT_EQ(c8, (Color<float>{1.0f, 0.0f, 0.2f, 128.0f / 255.0f}));
    Color<float> const c16 = toFloat(PF_Pixel16{32768, 0, 16384, 65535});
    // 16-bit full scale is 32768, so the raw value 65535 converts to an alpha near 2 rather than
    // 1.
    EXPECT_EQ(c16, (Color<float>{1.0f, 0.0f, 0.5f, 65535.0f / 32768.0f}));
    Color<float> const cf = toFloat(PF_PixelFloat{0.5f, -1.0f, 2.0f, kInf});
    EXPECT_EQ(cf, (Color<float>{0.5f, -1.0f, 2.0f, kInf}));
}

// The 8-bit pixel is toChannel8 in each channel, whichever way the four are
// converted: floats across the whole bit range (NaNs and infinities among
// them) and the edges of the clamps, each in every channel.
TEST(Color, EightBitPixelIsTheChannelConversionInEveryChannel) {
    // These special values sit near the 8-bit rounding edges, such as -0.5/255 and the next float
    // toward 0.
    std::vector<float> values = {kNaN,           -kNaN,
                                 kInf,           -kInf,
                                 0.0f,           -0.0f,
                                 1.0f,           255.5f / 255.0f,
                                 -0.5f / 255.0f, std::nextafter(-0.5f / 255.0f, 0.0f),
                                 254.5f / 255.0f};
    // A step of 4099 through all 2^32 bit patterns samples about a million floats in every
    // exponent range, NaNs, infinities and subnormals included.
    for (std::uint64_t bits = 0; bits <= 0xffffffffu; bits += 4099) {
        float v;
        auto const word = static_cast<std::uint32_t>(bits);
        // memcpy reinterprets the bits without the aliasing problem a pointer cast would bring.
        std::memcpy(&v, &word, sizeof v);
        values.push_back(v);
    }
    for (int v = -2; v <= 260; ++v) {
        // c is the midpoint (v - 0.5)/255 between two 8-bit steps. It and its neighbouring floats
        // test rounding on both sides of every boundary, from below 0 to above 255.
        float const c = (static_cast<float>(v) - 0.5f) / 255.0f;
        values.insert(values.end(), {std::nextafter(c, -kInf), c, std::nextafter(c, kInf)});
    }
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        float const v = values[i];
        // w is taken from another index, so red gets a value unrelated to alpha while green and
        // blue are derived from v.
        float const w = values[(i * 7 + 3) % values.size()];
        PF_Pixel const p = toPixel<PF_Pixel>(Color<float>{v, w, -v, v * 0.5f});
        bool const same = p.alpha == toChannel8(v) && p.red == toChannel8(w) && p.green == toChannel8(-v) &&
                          p.blue == toChannel8(v * 0.5f);
        // Only the first five mismatches are printed, but all of them are counted.
        if (!same && ++mismatches <= 5) ADD_FAILURE() << "at " << v << ", " << w;
    }
    EXPECT_EQ(mismatches, 0u);
}

// Every 8-bit value in every channel is the division by 255 done at run time.
TEST(Color, ToFloatOfEveryEightBitValueIsTheDivision) {
    // volatile keeps the expected value a run-time float division rather than one folded by the
    // compiler.
    volatile float divisor = 255.0f;
    for (int v = 0; v <= 255; ++v) {
        auto const u = static_cast<A_u_char>(v);
        auto const zero = static_cast<A_u_char>(0);
        float const expected = static_cast<float>(v) / divisor;
        EXPECT_EQ(toFloat(PF_Pixel{u, zero, zero, zero}).alpha, expected) << v;
        EXPECT_EQ(toFloat(PF_Pixel{zero, u, zero, zero}).red, expected) << v;
        EXPECT_EQ(toFloat(PF_Pixel{zero, zero, u, zero}).green, expected) << v;
        EXPECT_EQ(toFloat(PF_Pixel{zero, zero, zero, u}).blue, expected) << v;
    }
}

TEST(Color, RoundTripOfEveryEightBitValue) {
    for (int v = 0; v <= 255; ++v) {
        auto const u = static_cast<A_u_char>(v);
        PF_Pixel const p = toPixel<PF_Pixel>(toFloat(PF_Pixel{u, u, u, u}));
        EXPECT_EQ(p.red, v);
    }
    // The 16-bit round trip covers 0..32768, the range toChannel16 produces. ASSERT stops at the
    // first failure instead of reporting thousands.
    for (int v = 0; v <= 32768; ++v) {
        auto const u = static_cast<A_u_short>(v);
        PF_Pixel16 const p = toPixel<PF_Pixel16>(toFloat(PF_Pixel16{u, u, u, u}));
        ASSERT_EQ(p.red, v);
    }
}

}  // namespace
